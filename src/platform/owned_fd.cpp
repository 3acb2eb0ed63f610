/*
 * Replaces the held descriptor and closes the old one unless both are equal.
 */
#include "platform/owned_fd.h"

#include <unistd.h>

namespace lumbra::platform {

void OwnedFd::Reset(int fd) {
  const int old = std::exchange(fd_, fd < 0 ? -1 : fd);
  if (old >= 0 && old != fd_) close(old);
}

}  // namespace lumbra::platform
