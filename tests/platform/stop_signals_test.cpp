// The program's stop signals, each case in a forked child that installs
// them: the signal is remembered, every wait that a stop must end ends (also
// one that begins after the signal), a second signal exits at once and
// removes the files being written, workers never take the signal, and a
// closed pipe is a failed write.
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <string>

#include "platform/clock.h"
#include "platform/console.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/staged_file.h"
#include "platform/stop_signals.h"
#include "platform/thread.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

using namespace platform;

// Runs fn in a child with the stop signals installed. A wait that does not
// end is cut off by the alarm: the child then dies and the test fails.
RunResult InChild(const std::function<int()>& fn) {
  return RunInChild([&] {
    alarm(60);
    InstallStopSignals();
    return fn();
  });
}

// Each wait, begun after the signal came: nothing to read, nothing
// signalled, no key, a long sleep.
int WaitsThatEnd() {
  int ends[2];
  if (pipe(ends) != 0) return 90;
  char b;
  if (FileRead(ends[0], &b, 1) != -1 || errno != EINTR) return 91;
  if (ConsoleWait(ends[0]) != -1) return 92;
  const int event = EventCreate();
  if (EventWaitOrStop(event, 600000) != 0) return 93;
  SleepMs(600000);
  if (WaitReadable(-1, -1) != kStopped) return 94;
  return 0;
}

TEST(StopSignals, ASignalIsRememberedAndEndsEveryWaitEvenOneBegunAfterIt) {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    SCOPED_TRACE(sig);
    const RunResult r = InChild([sig] {
      if (StopSignal() != 0) return 80;
      raise(sig);
      if (StopSignal() != sig) return 81;
      return WaitsThatEnd();
    });
    EXPECT_EQ(r.exit_code, 0);
  }
}

// The signal comes while the main thread waits, sent by a worker, which
// itself never takes it.
TEST(StopSignals, ASignalEndsAWaitInProgress) {
  const RunResult r = InChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    Thread* t = ThreadStart(
        [](void*) {
          sigset_t mask;
          pthread_sigmask(SIG_BLOCK, nullptr, &mask);
          if (!sigismember(&mask, SIGINT) || !sigismember(&mask, SIGTERM) ||
              !sigismember(&mask, SIGHUP))
            return 1;
          SleepMs(50);
          kill(getpid(), SIGTERM);
          return 0;
        },
        nullptr);
    char b;
    const long got = FileRead(ends[0], &b, 1);
    if (ThreadJoin(t) != 0) return 91;
    return got == -1 && StopSignal() == SIGTERM ? 0 : 92;
  });
  EXPECT_EQ(r.exit_code, 0);
}

TEST(StopSignals, ASecondSignalExitsAtOnceAndRemovesTheFilesBeingWritten) {
  TempDir dir;
  const std::string name = dir.path() + "/-Scan000.tif";
  const RunResult r = InChild([&] {
    StagedFile file;
    if (!file.Open(name.c_str(), StagedFile::Hold::kReserve)) return 90;
    if (ListDir(dir.path()).size() != 2) return 91;
    raise(SIGTERM);
    raise(SIGINT);
    return 92;  // not reached
  });
  EXPECT_EQ(r.exit_code, 128 + SIGINT);
  EXPECT_TRUE(ListDir(dir.path()).empty());
}

TEST(StopSignals, AClosedPipeIsAFailedWrite) {
  const RunResult r = InChild([] {
    int ends[2];
    if (pipe(ends) != 0) return 90;
    close(ends[0]);
    return FileWrite(ends[1], "x", 1) == -1 && errno == EPIPE ? 0 : 91;
  });
  EXPECT_EQ(r.exit_code, 0);
}

}  // namespace
}  // namespace lumbra::test
