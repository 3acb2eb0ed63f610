#include "messages/keys.h"

#include "messages/messages.h"
#include "messages/settings.h"
#include "platform/console.h"
#include "platform/file.h"
#include "platform/stop_signals.h"

namespace lumbra {

std::atomic<int32_t> abort_flag{0};

namespace {
std::atomic<bool> esc_pressed{false};

void AbortByEsc() {
  esc_pressed.store(true, std::memory_order_relaxed);
  abort_flag.store(kAbortRequested, std::memory_order_relaxed);
}
}  // namespace

bool EscPressed() {
  return esc_pressed.load(std::memory_order_relaxed) &&
         abort_flag.load(std::memory_order_relaxed) == kAbortRequested;
}

void ClearAbort() {
  esc_pressed.store(false, std::memory_order_relaxed);
  abort_flag.store(0, std::memory_order_relaxed);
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
  if (PollKey() == 27) AbortByEsc();
  // A stop signal is an abort that no word clears: the program ends.
  int32_t flag = abort_flag.load(std::memory_order_relaxed);
  if (flag == 0 && platform::StopSignal() != 0) {
    flag = kAbortRequested;
    abort_flag.store(flag, std::memory_order_relaxed);
  }
  if (flag == kAbortRequested) EndInPlaceLine();
  return flag != 0;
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
  if (*BoundMessageSettings().step && PromptKey("--- ") == 27) AbortByEsc();
  return CheckAbort();
}

}  // namespace lumbra
