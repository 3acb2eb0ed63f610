// Messages, the abort flag, key polling, step prompts and progress reports.
#pragma once
#include <atomic>
#include <cstdint>

#include "job/globals.h"

namespace lumbra {

// The three handles (file descriptors; -1 is null).
extern int input_handle;
extern int console_input;
extern int output_handle;

// 0 go on; 255 abort requested; 254 fatal read error. Written by the host's
// abort from any thread, so every access is atomic.
constexpr int32_t kAbortRequested = 255;
constexpr int32_t kAbortReadError = 254;
extern std::atomic<int32_t> abort_flag;

// The host's progress function; g.progress.callback says whether it is set.
using ProgressCallback = void (*)(void* progress);
extern ProgressCallback progress_function;

void WriteMessage(const char* text);
// Formats into the one 256-byte message buffer (cut to fit) and writes it.
void Message(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The in-place progress lines: only while g.show_progress is set.
void ProgressMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));

int PollKey();
bool CheckAbort();
int WaitKey();
int PromptKey(const char* prompt);
bool StepPoint();

void ProgressBegin(const char* title);
void ProgressText(const char* text);
void ProgressValue(int value);
void ProgressEnd();

// Start-up: the handles from the standard ones and the terminal.
void InitHandles();

}  // namespace lumbra
