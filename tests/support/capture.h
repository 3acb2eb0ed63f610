// Test helpers: capture what the program writes, through its output handle
// (messages) or on the process's standard output (trace, transport lines),
// into an in-memory file, and read it back.
#pragma once
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

#include "messages/messages.h"
#include "messages/notices.h"

namespace lumbra::test {

// Everything in the in-memory file fd; it starts empty again afterwards.
inline std::string TakeWritten(int fd) {
  std::string out;
  char buf[4096];
  ssize_t n;
  lseek(fd, 0, SEEK_SET);
  while ((n = read(fd, buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
  if (ftruncate(fd, 0) != 0) out += "<truncate failed>";
  lseek(fd, 0, SEEK_SET);
  return out;
}

// Points the output handle at the capture for as long as it lives.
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

  std::string Take() { return TakeWritten(fd_); }

 private:
  int fd_;
  int saved_;
};

// Points the notice handle at the capture for as long as it lives, from a
// clean record of failures; both are as before for a host afterwards.
class NoticeCapture {
 public:
  NoticeCapture() : fd_(memfd_create("lumbra-notices", MFD_CLOEXEC)) {
    SetNoticeHandle(fd_);
    ClearFailure();
  }
  ~NoticeCapture() {
    SetNoticeHandle(-1);
    ClearFailure();
    close(fd_);
  }
  NoticeCapture(const NoticeCapture&) = delete;
  NoticeCapture& operator=(const NoticeCapture&) = delete;

  std::string Take() { return TakeWritten(fd_); }

 private:
  int fd_;
};

// Sends standard output to the capture for as long as it lives.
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

  std::string Take() {
    std::fflush(stdout);
    return TakeWritten(fd_);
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
