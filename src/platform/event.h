// Manual-reset events on eventfd: the descriptor is the event handle, so it
// fits a 32-bit slot of the host-visible record.
#pragma once

namespace lumbra::platform {

int EventCreate();              // -1 on failure
void EventSignal(int event);    // stays signalled until reset
void EventReset(int event);
// Waits up to timeout_ms real milliseconds (-1: no limit); 1 signalled, 0 timed out, -1 error.
int EventWait(int event, int timeout_ms);
// The same for a waiter that polls for an abort after each wait: a stop
// signal ends the wait too (0, as if it had timed out).
int EventWaitOrStop(int event, int timeout_ms);
void EventClose(int event);

}  // namespace lumbra::platform
