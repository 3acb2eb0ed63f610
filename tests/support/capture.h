// Test helper: points the program's output handle at an in-memory file and
// reads back what was written.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <string>

#include "frontend/console.h"

namespace lumbra::test {

class OutputCapture {
 public:
  OutputCapture() : fd_(memfd_create("lumbra-output", MFD_CLOEXEC)), saved_(output_handle) {
    output_handle = fd_;
  }
  ~OutputCapture() {
    output_handle = saved_;
    close(fd_);
  }
  OutputCapture(const OutputCapture&) = delete;
  OutputCapture& operator=(const OutputCapture&) = delete;

  // Everything written so far; the capture starts empty again afterwards.
  std::string Take() {
    std::string out;
    char buf[4096];
    ssize_t n;
    lseek(fd_, 0, SEEK_SET);
    while ((n = read(fd_, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    if (ftruncate(fd_, 0) != 0) out += "<truncate failed>";
    lseek(fd_, 0, SEEK_SET);
    return out;
  }

 private:
  int fd_;
  int saved_;
};

}  // namespace lumbra::test
