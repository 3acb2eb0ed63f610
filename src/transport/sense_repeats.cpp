#include "transport/sense_repeats.h"

#include <mutex>
#include <string>

#include "messages/diagnostics.h"

namespace lumbra {

namespace {

// The scan reader's thread exchanges too; its sense lines meet the same state.
std::mutex mutex;
bool folding = false;  // chosen by the program
bool polling = false;
std::string last;   // the line that began the run; empty: no run
unsigned repeats = 0;  // its copies left out since

void EndRunLocked() {
  if (repeats > 0) DiagnosticLine("sense repeated %u time%s\n", repeats, repeats == 1 ? "" : "s");
  last.clear();
  repeats = 0;
}

}  // namespace

void FoldSenseRepeats(bool on) {
  std::lock_guard<std::mutex> lock(mutex);
  folding = on;
}

void BeginSensePoll() {
  std::lock_guard<std::mutex> lock(mutex);
  EndRunLocked();
  polling = folding;
}

void EndSensePoll() {
  std::lock_guard<std::mutex> lock(mutex);
  EndRunLocked();
  polling = false;
}

void PrintSenseLine(const char* line) {
  std::lock_guard<std::mutex> lock(mutex);
  if (polling && !last.empty() && last == line) {
    ++repeats;
    return;
  }
  EndRunLocked();
  DiagnosticText(line);
  if (polling) last = line;
}

void EndSenseRun() {
  std::lock_guard<std::mutex> lock(mutex);
  EndRunLocked();
}

}  // namespace lumbra
