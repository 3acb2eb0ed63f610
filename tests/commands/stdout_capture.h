// Test helper: sends the process's standard output (the trace, the sense
// lines) into an in-memory file for as long as it lives.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

namespace lumbra::test {

class StdoutCapture {
 public:
  StdoutCapture() : fd_(memfd_create("lumbra-stdout", MFD_CLOEXEC)) {
    std::fflush(stdout);
    saved_ = dup(STDOUT_FILENO);
    dup2(fd_, STDOUT_FILENO);
  }
  ~StdoutCapture() {
    std::fflush(stdout);
    dup2(saved_, STDOUT_FILENO);
    close(saved_);
    close(fd_);
  }
  StdoutCapture(const StdoutCapture&) = delete;
  StdoutCapture& operator=(const StdoutCapture&) = delete;

  // Everything written so far; the capture starts empty again afterwards.
  std::string Take() {
    std::fflush(stdout);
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

// What fn writes to standard output. The capture ends before the caller
// checks the text, so that the test's own failure messages are seen.
inline std::string CaptureStdout(const std::function<void()>& fn) {
  StdoutCapture capture;
  fn();
  return capture.Take();
}

}  // namespace lumbra::test
