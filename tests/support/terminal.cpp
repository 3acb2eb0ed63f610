/*
 * Runs the built program on a pseudo-terminal that is its controlling terminal and drives it from
 * the master side. Start forks a child that gives each of its standard streams the slave side and
 * execs the program, while this process keeps the master. WaitScreen and WaitExit poll the master
 * and append what arrives to screen_. Ended reaps the child without blocking and sets pid_ to 0,
 * so the destructor neither kills nor waits for it again. Start must come first: every other
 * method uses its descriptors and pid.
 */
#include "support/terminal.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>

#include "support/files.h"
#include "support/run.h"
#include "support/watch.h"

namespace lumbra::test {

TerminalRun::~TerminalRun() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  for (int fd : {master_, slave_})
    if (fd >= 0) close(fd);
}

bool TerminalRun::Start(const std::vector<std::string>& args, const std::vector<std::string>& env,
                        const std::string& dir) {
  if (openpty(&master_, &slave_, nullptr, nullptr, nullptr) != 0) return false;
  // Non-blocking, so the read loop in Read stops once the terminal holds nothing more.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  const std::string program = BuildPath("lumbra");
  pid_ = fork();
  if (pid_ < 0) return false;
  if (pid_ == 0) {
    // setsid must come first: only a session leader without a terminal can take the slave as its
    // controlling one.
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    for (int fd : {0, 1, 2}) dup2(slave_, fd);
    close(slave_);
    close(master_);
    // Exit 126 for an unreachable folder and 127 for a failed exec, so WaitExit tells them apart.
    if (chdir(dir.c_str()) != 0) _exit(126);
    signal(SIGPIPE, SIG_DFL);
    UseNoScanner();
    // putenv keeps the pointer, not a copy; the strings of env stay in the child's memory until
    // execv.
    for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> argv{const_cast<char*>("lumbra")};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  return true;
}

bool TerminalRun::WaitScreen(const std::string& text, size_t from, double limit_s) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(limit_s * TestSlowdown() * 1000));
  // A program that shows nothing new for a few seconds is stuck, showing the
  // same line over and over: the test fails then, not at its timeout.
  Watch watch(ReportingRun());
  watch.Follow(pid_);
  while (screen_.size() < from || screen_.find(text, from) == std::string::npos) {
    if (std::chrono::steady_clock::now() > end || Ended()) return false;
    if (watch.Expired()) {
      ADD_FAILURE() << "the program " << watch.Why() << " before showing '" << text << "'";
      return false;
    }
    // Only the bytes this Read added go to the watch, so it judges repeats by fresh lines.
    const size_t seen = screen_.size();
    Read(50);
    watch.Saw(screen_.data() + seen, screen_.size() - seen);
  }
  return true;
}

void TerminalRun::Type(const std::string& keys) {
  ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
}

void TerminalRun::Signal(int sig) { ASSERT_EQ(kill(pid_, sig), 0); }

void TerminalRun::HoldOutput() { ASSERT_EQ(tcflow(slave_, TCOOFF), 0); }
void TerminalRun::ReleaseOutput() { ASSERT_EQ(tcflow(slave_, TCOON), 0); }

int TerminalRun::WaitExit(double limit_s) {
  const auto end = std::chrono::steady_clock::now() +
                   std::chrono::milliseconds(static_cast<int>(limit_s * TestSlowdown() * 1000));
  while (!Ended() && std::chrono::steady_clock::now() < end) Read(50);
  if (!Ended()) return -1;
  // After the exit, this collects what is still in the terminal, without waiting.
  Read(0);
  return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
}

bool TerminalRun::Ended() {
  // status_ keeps the reaped status for WaitExit.
  if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
  return pid_ == 0;
}

void TerminalRun::Read(int wait_ms) {
  pollfd p{master_, POLLIN, 0};
  if (poll(&p, 1, wait_ms) <= 0) return;
  char buf[4096];
  ssize_t n;
  while ((n = read(master_, buf, sizeof buf)) > 0) screen_.append(buf, static_cast<size_t>(n));
}

}  // namespace lumbra::test
