// Threads with an exit status, started one priority step above normal where
// the system allows it (best effort).
#pragma once

namespace lumbra::platform {

struct Thread;  // opaque

// Starts fn(arg) on a new thread, with SIGINT, SIGTERM and SIGHUP blocked
// there; null on failure.
Thread* ThreadStart(int (*fn)(void*), void* arg);
// Waits for the thread to end, frees it and returns fn's result.
int ThreadJoin(Thread* thread);

}  // namespace lumbra::platform
