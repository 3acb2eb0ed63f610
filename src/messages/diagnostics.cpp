#include "messages/diagnostics.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>

namespace lumbra {

namespace {

// Set once by a host before its first job; atomic because the reader thread
// reads it too.
std::atomic<DiagnosticSink> sink{nullptr};

}  // namespace

void SetDiagnosticSink(DiagnosticSink s) { sink.store(s, std::memory_order_relaxed); }

void DiagnosticText(const char* text) {
  if (DiagnosticSink s = sink.load(std::memory_order_relaxed))
    s(text);
  else
    std::fputs(text, stdout);
}

void DiagnosticLine(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  if (n >= 0) DiagnosticText(text);
}

void FlushDiagnostics() {
  if (!sink.load(std::memory_order_relaxed)) std::fflush(stdout);
}

}  // namespace lumbra
