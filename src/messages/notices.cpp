/*
 * Formats each notice in a local buffer and writes it as one line to the notice handle, and drops
 * it while that handle is null. One atomic flag records that an operation failed. NoteFailure sets
 * it, and so do FailureNotice, FileFailure and FileWriteFailure, even when no notice is shown.
 * Write failures are also counted apart.
 */
#include "messages/notices.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/file.h"

namespace lumbra {

namespace {
int notice_handle = platform::kNullHandle;
std::atomic<bool> failure{false};
std::atomic<unsigned> write_failures{0};

void NoticeList(const char* format, va_list args) {
  if (notice_handle == platform::kNullHandle) return;
  // Its own buffer: a notice may be made while a message is being formatted.
  char text[1024];
  int n = std::vsnprintf(text, sizeof text - 1, format, args);
  if (n < 0) return;
  // n is the untrimmed length, so it is capped at 1022, the most vsnprintf stored in the 1023
  // bytes it was given. The line end then takes byte 1022: a 2000-character notice is written as
  // 1022 characters plus the line end, 1023 bytes.
  size_t len = std::min(static_cast<size_t>(n), sizeof text - 2);
  text[len++] = '\n';
  (void)platform::FileWrite(notice_handle, text, len);
}

}  // namespace

void SetNoticeHandle(int handle) { notice_handle = handle; }

bool NoticesShown() { return notice_handle != platform::kNullHandle; }

void Notice(const char* format, ...) {
  va_list args;
  va_start(args, format);
  NoticeList(format, args);
  va_end(args);
}

void FailureNotice(const char* format, ...) {
  NoteFailure();
  va_list args;
  va_start(args, format);
  NoticeList(format, args);
  va_end(args);
}

void FileFailure(const char* action, const char* what, const char* path, int error) {
  NoteFailure();
  // The failure is already noted here, so it counts even when nobody sees the notice.
  if (!NoticesShown()) return;
  Notice("cannot %s %s %s: %s", action, what, platform::FullPath(path).c_str(), ErrorText(error));
}

void FileWriteFailure(const char* what, const char* path, int error) {
  write_failures.fetch_add(1, std::memory_order_relaxed);
  FileFailure("write", what, path, error);
}

unsigned FileWriteFailures() { return write_failures.load(std::memory_order_relaxed); }

const char* ErrorText(int error) { return error ? std::strerror(error) : "reason unknown"; }

void NoteFailure() { failure.store(true, std::memory_order_relaxed); }
bool FailureNoted() { return failure.load(std::memory_order_relaxed); }
void ClearFailure() { failure.store(false, std::memory_order_relaxed); }

}  // namespace lumbra
