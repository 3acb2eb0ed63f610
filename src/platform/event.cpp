/*
 * Wraps an eventfd as an event: EventSignal adds to its counter, EventReset drains it, and the
 * waits poll it for readability.
 */
#include "platform/event.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/stop_signals.h"

namespace lumbra::platform {

int EventCreate() { return eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK); }

void EventSignal(int event) {
  if (event < 0) return;
  uint64_t one = 1;
  (void)!write(event, &one, sizeof one);
}

void EventReset(int event) {
  if (event < 0) return;
  uint64_t value = 0;
  (void)!read(event, &value, sizeof value);  // non-blocking: drains the counter
}

int EventWait(int event, int timeout_ms) {
  if (event < 0) return -1;
  pollfd p{event, POLLIN, 0};
  for (;;) {
    int r = poll(&p, 1, timeout_ms);
    // POLLERR or POLLHUP without POLLIN counts as an error.
    if (r > 0) return (p.revents & POLLIN) ? 1 : -1;
    if (r == 0) return 0;
    // Only an interrupted poll is retried, with the full timeout again.
    if (errno != EINTR) return -1;
  }
}

int EventWaitOrStop(int event, int timeout_ms) {
  if (event < 0) return -1;
  // timeout_ms is widened before multiplying, so 5000 ms gives 5000000000 ns without int overflow.
  const int r = WaitReadable(event, static_cast<int64_t>(timeout_ms) * 1000000);
  return r == kStopped ? 0 : r;
}

void EventClose(int event) {
  if (event >= 0) close(event);
}

}  // namespace lumbra::platform
