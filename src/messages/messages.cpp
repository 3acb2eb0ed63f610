#include "messages/messages.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "messages/settings.h"
#include "platform/console.h"
#include "platform/file.h"

namespace lumbra {

int input_handle = platform::kStdInput;
int console_input = platform::kNullHandle;
int output_handle = platform::kStdOutput;

namespace {
char message[256];
// The terminal InitHandles opened for the Esc key, while it is ours to close.
int own_console = platform::kNullHandle;

void FormatAndWrite(const char* format, va_list args) {
  // vsnprintf cuts what does not fit, so no name a host writes can overflow.
  const int n = std::vsnprintf(message, sizeof message, format, args);
  if (n >= static_cast<int>(sizeof message)) {
    // A cut message keeps its own line end, so that the next message does
    // not run on in the same line.
    const size_t f = std::strlen(format);
    size_t keep = 0;  // "\r\n", "\r" or "\n" at the end of the format
    while (keep < 2 && keep < f && (format[f - 1 - keep] == '\r' || format[f - 1 - keep] == '\n')) ++keep;
    std::memcpy(message + sizeof message - 1 - keep, format + f - keep, keep);
  }
  WriteMessage(message);
}
}  // namespace

void InitHandles() {
  SetHandles(platform::kStdInput, platform::kNullHandle, platform::kStdOutput);
  own_console = console_input = platform::ConsoleOpen();
}

void SetHandles(int input, int console, int output) {
  // A host that sets its own console (or none) has no use for the terminal
  // the library opened when it was loaded: it is closed rather than leaked.
  if (own_console != platform::kNullHandle && console != own_console) {
    platform::FileClose(own_console);
    own_console = platform::kNullHandle;
  }
  input_handle = input;
  console_input = console;
  output_handle = output;
}

// The library sets the handles when it is loaded, before any main runs.
__attribute__((constructor)) static void InitHandlesAtLoad() { InitHandles(); }

void WriteMessage(const char* text) {
  if (output_handle == platform::kNullHandle || !text) return;
  (void)platform::FileWrite(output_handle, text, std::strlen(text));
}

void Message(const char* format, ...) {
  va_list args;
  va_start(args, format);
  FormatAndWrite(format, args);
  va_end(args);
}

void ProgressMessage(const char* format, ...) {
  if (!*BoundMessageSettings().show_progress) return;
  va_list args;
  va_start(args, format);
  FormatAndWrite(format, args);
  va_end(args);
}

}  // namespace lumbra
