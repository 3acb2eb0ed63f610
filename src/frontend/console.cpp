#include "frontend/console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/console.h"
#include "platform/file.h"

namespace lumbra {

int input_handle = platform::kStdInput;
int console_input = platform::kNullHandle;
int output_handle = platform::kStdOutput;
std::atomic<int32_t> abort_flag{0};
ProgressCallback progress_function = nullptr;

namespace {
char message[256];
// A percentage was reported since the operation began. The end value needs
// it: a stage text after the last percentage ("** File ... created") has
// already put -1 into the record.
bool percent_reported = false;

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
  input_handle = platform::kStdInput;
  console_input = platform::ConsoleOpen();
  output_handle = platform::kStdOutput;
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
  if (!g.show_progress) return;
  va_list args;
  va_start(args, format);
  FormatAndWrite(format, args);
  va_end(args);
}

int PollKey() {
  while (console_input != platform::kNullHandle) {
    if (platform::ConsolePending(console_input) != 1) return 0;
    int ch = 0;
    if (platform::ConsoleReadKey(console_input, &ch) != 1) return 0;
    return ch;  // every byte the terminal delivers is a key going down
  }
  return 0;
}

bool CheckAbort() {
  if (PollKey() == 27) abort_flag.store(kAbortRequested, std::memory_order_relaxed);
  return abort_flag.load(std::memory_order_relaxed) != 0;
}

// Without a console there is no key to wait for; rather than hang for ever,
// the wait ends as if Esc had been pressed, which ends the operation.
int WaitKey() {
  for (;;) {
    if (platform::ConsoleWait(console_input) != 1) return 27;
    int ch = 0;
    int r = platform::ConsoleReadKey(console_input, &ch);
    if (r < 0) return 27;
    if (r == 1 && ch != 0) return ch;
  }
}

int PromptKey(const char* prompt) {
  WriteMessage(prompt);
  int key = WaitKey();
  WriteMessage("\r\n");
  return key;
}

bool StepPoint() {
  if (g.step && PromptKey("--- ") == 27) abort_flag.store(kAbortRequested, std::memory_order_relaxed);
  return CheckAbort();
}

void ProgressValue(int value) {
  if (value >= 0 && value <= 100) percent_reported = true;
  if (value == g.progress.value) return;
  g.progress.value = value;
  if (g.progress.callback && progress_function) progress_function(&g.progress);
}

void ProgressText(const char* text) {
  // Cut to the field: the value and callback slots after it stay intact.
  CopyField(g.progress.text, sizeof g.progress.text, text);
  g.progress.value = -2;
  ProgressValue(-1);
}

void ProgressBegin(const char* title) {
  percent_reported = false;
  CopyField(g.progress.title, sizeof g.progress.title, title);
  ProgressText("");
}

void ProgressEnd() { ProgressValue(percent_reported || g.progress.value >= 0 ? 101 : 102); }

}  // namespace lumbra
