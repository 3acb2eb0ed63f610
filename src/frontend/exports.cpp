// The small exports of the host interface: handles, the record, the progress
// callback and the abort request.
#include "job/globals.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"

using namespace lumbra;

extern "C" LUMBRA_EXPORT void LUM_GetHandles(int* input, int* console, int* output) {
  if (input) *input = input_handle;
  if (console) *console = console_input;
  if (output) *output = output_handle;
}

extern "C" LUMBRA_EXPORT void LUM_SetHandles(int input, int console, int output) {
  SetHandles(input, console, output);
}

extern "C" LUMBRA_EXPORT void* LUM_GlobalsLoc(void) { return &g; }

extern "C" LUMBRA_EXPORT void* LUM_SetCallback(LumbraProgressCallback callback) {
  progress_function = callback;
  g.progress.callback = callback ? 1u : 0u;
  return &g;
}

// A host may ask from any thread, or from a signal handler, while the
// operation polls: the request must be one plain store, never a lock.
static_assert(std::atomic<int32_t>::is_always_lock_free);

extern "C" LUMBRA_EXPORT void LUM_SetAbort(void) {
  abort_flag.store(kAbortRequested, std::memory_order_relaxed);
}
