/*
 * Tests for the platform layer: manual-reset events and threads, a clock whose speed comes from an
 * environment variable, shared libraries, file descriptors with one owner, starting a program
 * without waiting for it, and small file and handle queries. The clock cases run in a child
 * process through RunInChild, so that the variable they set never reaches the other tests. The
 * process tests share a fresh temporary folder, which is made in SetUp and removed in TearDown.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <utility>

#include "platform/clock.h"
#include "platform/dynlib.h"
#include "platform/event.h"
#include "platform/file.h"
#include "platform/owned_fd.h"
#include "platform/process.h"
#include "platform/thread.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

using namespace platform;

// Real monotonic time in milliseconds, apart from the scaled clock: 2 s and 500000 ns give 2000.5.
double RealMs() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

TEST(Event, SignalWaitReset) {
  int e = EventCreate();
  ASSERT_GE(e, 0);
  // With timeout 0 the wait returns at once: 0 if not signalled, 1 if signalled, and -1 for a
  // handle that is not an event.
  EXPECT_EQ(EventWait(e, 0), 0);
  EventSignal(e);
  EXPECT_EQ(EventWait(e, 0), 1);
  EXPECT_EQ(EventWait(e, 0), 1);  // manual reset: stays signalled
  EventReset(e);
  EXPECT_EQ(EventWait(e, 10), 0);
  EventClose(e);
  EXPECT_EQ(EventWait(-1, 0), -1);
}

TEST(Event, WakesAWaiterOnAnotherThread) {
  int e = EventCreate();
  // The worker gets the address of e, which stays valid because ThreadJoin is called before the
  // test returns; the join hands back the worker's 7.
  auto* t = ThreadStart(
      [](void* p) {
        EventSignal(*static_cast<int*>(p));
        return 7;
      },
      &e);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(EventWait(e, -1), 1);
  EXPECT_EQ(ThreadJoin(t), 7);
  EventClose(e);
}

// The scaled clock, checked in a child whose environment sets the scale:
// sleeping 2000 ms at scale 100 lasts at least 20 real ms, and the tick
// count moves on by at least 2000.
TEST(Clock, ScaleSpeedsUpTicksAndSleeps) {
  const RunResult child = RunInChild([] {
    setenv("LUMBRA_TIME_SCALE", "100", 1);
    if (TimeScale() != 100.0) return 1;
    double real0 = RealMs();
    uint32_t tick0 = TickCount();
    SleepMs(2000);
    uint32_t ticks = TickCount() - tick0;
    double real = RealMs() - real0;
    // 2000 ms at scale 100 is 20 real ms. Exit code 1 means the scale was not read, 2 means the
    // timing failed.
    return ticks >= 2000 && real >= 20.0 ? 0 : 2;
  });
  EXPECT_EQ(child.exit_code, 0);
}

TEST(Clock, BadScalesCountAsOne) {
  // Zero, a negative, text, a number with trailing text and an empty string, each tested in its
  // own child.
  for (const char* value : {"0", "-3", "abc", "5x", ""}) {
    const RunResult child = RunInChild([value] {
      setenv("LUMBRA_TIME_SCALE", value, 1);
      return TimeScale() == 1.0 ? 0 : 1;
    });
    EXPECT_EQ(child.exit_code, 0) << value;
  }
}

TEST(Library, LoadsAndLooksUpByName) {
  Library lib = LibraryLoad("libm.so.6");
  ASSERT_TRUE(lib);
  auto cosine = reinterpret_cast<double (*)(double)>(lib.Symbol("cos"));
  ASSERT_NE(cosine, nullptr);
  EXPECT_DOUBLE_EQ(cosine(0.0), 1.0);
  EXPECT_EQ(lib.Symbol("no_such_function_here"), nullptr);
  // Reset unloads the library, after which lookups give null.
  lib.Reset();
  EXPECT_FALSE(lib);
  EXPECT_EQ(lib.Symbol("cos"), nullptr);
  EXPECT_FALSE(LibraryLoad("libnothing-at-all.so"));
  EXPECT_NE(std::string(LibraryError()), "");
}

TEST(Library, OneOwnerAtATime) {
  Library first = LibraryLoad("libm.so.6");
  ASSERT_TRUE(first);
  // A move leaves the source empty, so only one handle ever unloads the library.
  Library second = std::move(first);
  EXPECT_FALSE(first);
  EXPECT_NE(second.Symbol("cos"), nullptr);
  first = std::move(second);
  EXPECT_FALSE(second);
  EXPECT_NE(first.Symbol("cos"), nullptr);
}

// F_GETFD fails with -1 on a descriptor that is not open.
bool IsOpen(int fd) { return fcntl(fd, F_GETFD) != -1; }

TEST(OwnedFd, ClosesWhenItsOwnerGoes) {
  // A duplicate of standard output can be closed without touching standard output itself.
  int fd = dup(1);
  ASSERT_GE(fd, 0);
  {
    OwnedFd owned(fd);
    EXPECT_EQ(owned.Get(), fd);
    EXPECT_TRUE(owned);
  }
  EXPECT_FALSE(IsOpen(fd));
  // Any negative descriptor is stored as -1 and tests false.
  EXPECT_FALSE(OwnedFd(-5));
  EXPECT_EQ(OwnedFd(-5).Get(), -1);
}

TEST(OwnedFd, MovesResetsAndReleases) {
  OwnedFd a(dup(1));
  const int fd = a.Get();
  OwnedFd b = std::move(a);
  EXPECT_EQ(a.Get(), -1);
  EXPECT_EQ(b.Get(), fd);
  EXPECT_TRUE(IsOpen(fd));

  OwnedFd c(dup(1));
  const int other = c.Get();
  c = std::move(b);  // the descriptor c held is closed, b's moves over
  EXPECT_FALSE(IsOpen(other));
  EXPECT_EQ(c.Get(), fd);

  c.Reset(c.Get());  // taking the same descriptor again keeps it open
  EXPECT_TRUE(IsOpen(fd));
  const int released = c.Release();
  EXPECT_EQ(released, fd);
  EXPECT_FALSE(c);
  EXPECT_TRUE(IsOpen(fd));
  c.Reset(released);
  c.Reset();
  EXPECT_FALSE(IsOpen(fd));
}

class ProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/lumbra-proc-XXXXXX";
    // mkdtemp fills in the template in place; the path is copied into dir_ before tmpl goes out of
    // scope.
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(ProcessTest, StartsAProgramFromPathWithoutWaitingOrZombies) {
  std::string marker = dir_ + "/done";
  std::string script = dir_ + "/writer";
  FILE* f = std::fopen(script.c_str(), "w");
  // The 0.2 s sleep makes the file appear only after ProcessStartDetached has returned. The script
  // writes "$1 $2" into the file named by $3.
  std::fprintf(f, "#!/bin/sh\nsleep 0.2\necho \"$1 $2\" > \"$3\"\n");
  std::fclose(f);
  chmod(script.c_str(), 0755);
  // The folder is put in front of PATH, so the bare name "writer" is found there.
  std::string path = dir_ + ":" + std::getenv("PATH");
  setenv("PATH", path.c_str(), 1);
  const char* argv[] = {"writer", "a", "b", marker.c_str(), nullptr};
  EXPECT_EQ(ProcessStartDetached(argv), 0);
  // Not waited for: the file appears later.
  ASSERT_TRUE(WaitExists(marker, 10)) << "the program never wrote " << marker;
  // No child of ours is left to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
}

TEST_F(ProcessTest, MissingProgramIsReported) {
  const char* argv[] = {"lumbra-no-such-program", nullptr};
  EXPECT_EQ(ProcessStartDetached(argv), -1);
  const char* empty[] = {nullptr};
  EXPECT_EQ(ProcessStartDetached(empty), -1);
}

TEST_F(ProcessTest, FilesAndHandles) {
  std::string p = dir_ + "/f";
  EXPECT_FALSE(FileExists(p.c_str()));
  EXPECT_EQ(FileOpenRead(p.c_str()), -1);
  EXPECT_EQ(FileOpenRead(dir_.c_str()), -1);  // a directory is no command file
  std::string link = dir_ + "/dangling";
  // The link's target never exists, yet FileExists reports the name as taken.
  ASSERT_EQ(symlink((dir_ + "/nowhere").c_str(), link.c_str()), 0);
  EXPECT_TRUE(FileExists(link.c_str()));  // the name is taken
  EXPECT_FALSE(HandleIsOpen(-1));
  EXPECT_FALSE(HandleIsOpen(9999));
  EXPECT_TRUE(HandleIsOpen(1));
  char cwd[256];
  EXPECT_EQ(CurrentDirectory(cwd, sizeof cwd), 0);
  EXPECT_EQ(std::string(cwd), std::filesystem::current_path().string());
}

}  // namespace
}  // namespace lumbra::test
