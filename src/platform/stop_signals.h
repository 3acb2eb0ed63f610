// The program's stop signals. SIGINT, SIGTERM and SIGHUP ask the running
// operation to end as the Esc key does: the handler only remembers the
// signal and wakes the waits that a stop must end; the abort poll does the
// rest, so the operation ends with its own end sequence. Only the program
// installs the handlers: a host that loads the library keeps its own signal
// dispositions, and for it no stop ever comes from here.
#pragma once
#include <cstdint>

namespace lumbra::platform {

// Installs the handlers of SIGINT, SIGTERM and SIGHUP, and ignores SIGPIPE,
// so that a pipe whose reader has gone is a failed write rather than the
// silent end of the program. A second stop signal does not wait for the end
// sequence: it removes the files still being written (see StagedFile),
// restores the terminal and exits at once with 128 + its number.
void InstallStopSignals();

// The number of the first stop signal, or 0 while none came.
int StopSignal();

// Waits until fd (when not -1) can be read, for at most timeout_ns real
// nanoseconds (-1: no limit). A stop signal ends the wait, also one that
// came before it began. 1 readable (or hung up: the read will tell), 0 timed
// out, kStopped, -1 error.
constexpr int kStopped = 2;
int WaitReadable(int fd, int64_t timeout_ns);

}  // namespace lumbra::platform
