#include "transport/exchange.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"

namespace lumbra {
namespace {

struct ChildOutcome {
  std::string out;
  int status;
};

// Runs fn in a child whose standard output is a pipe; returns what it wrote
// and how it ended.
template <typename Fn>
ChildOutcome RunInChild(Fn fn) {
  int pipe_fds[2];
  EXPECT_EQ(pipe(pipe_fds), 0);
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid == 0) {
    close(pipe_fds[0]);
    dup2(pipe_fds[1], STDOUT_FILENO);
    close(pipe_fds[1]);
    fn();
    _exit(99);  // fn was expected to end the process
  }
  close(pipe_fds[1]);
  ChildOutcome outcome{"", -1};
  char buf[256];
  ssize_t n;
  while ((n = read(pipe_fds[0], buf, sizeof buf)) > 0) outcome.out.append(buf, static_cast<size_t>(n));
  close(pipe_fds[0]);
  waitpid(pid, &outcome.status, 0);
  return outcome;
}

TEST(Exchange, StartsWithNoTransportAndNoCloseHook) {
  EXPECT_EQ(ExecScsi, &NoTransport);
  EXPECT_EQ(CloseTransport, nullptr);
}

TEST(Exchange, ACommandBeforeAnyTransportEndsTheProcess) {
  ChildOutcome child = RunInChild([] {
    debug = 0;
    TestUnitReady();
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 1);
  EXPECT_EQ(child.out, "No transport for lumbra SCSI I/O\n");
}

TEST(Exchange, NoTransportIgnoresItsArguments) {
  ChildOutcome child = RunInChild([] {
    uint8_t data[4] = {};
    NoTransport(nullptr, 99, 8, data, -5);
  });
  ASSERT_TRUE(WIFEXITED(child.status));
  EXPECT_EQ(WEXITSTATUS(child.status), 1);
  EXPECT_EQ(child.out, "No transport for lumbra SCSI I/O\n");
}

}  // namespace
}  // namespace lumbra
