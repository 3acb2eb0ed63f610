// The operator's keys and the abort request: Esc ends an operation at its
// next poll, step mode waits for a key at every step point.
#pragma once
#include <atomic>
#include <cstdint>

namespace lumbra {

// 0 go on; 255 abort requested; 254 fatal read error. Written by the host's
// abort from any thread, so every access is atomic.
constexpr int32_t kAbortRequested = 255;
constexpr int32_t kAbortReadError = 254;
extern std::atomic<int32_t> abort_flag;

// Whether the pending abort came from the Esc key (at a poll or a step
// prompt), for the report of what stopped; cleared with the flag.
bool EscPressed();
// Clears the abort flag, and what it remembered of Esc.
void ClearAbort();

// The key waiting on the console, or 0 when none.
int PollKey();
// Polls for Esc; whether an abort is pending (also one that a stop signal
// of the program asked for).
bool CheckAbort();
// Waits for a key; without a console, at once as if Esc had been pressed.
int WaitKey();
int PromptKey(const char* prompt);
// In step mode, waits for a key (Esc aborts); then the abort poll.
bool StepPoint();

}  // namespace lumbra
