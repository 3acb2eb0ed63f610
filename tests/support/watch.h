// Test helper: bounds on waiting for a child process. The program on the
// virtual scanner at the fast clock shows progress all the time; when it
// shows nothing new for a few seconds it is stuck (a poll that never ends,
// a lamp that never lights) and the test says so at once, with what it saw,
// instead of leaving the child to CTest's timeout.
#pragma once
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <sys/types.h>
#include <thread>
#include <utility>

namespace lumbra::test {

// The longest stretch in which a child shows nothing new (0: no such bound,
// for children that may work silently), and the longest wait in all. Both
// in seconds of this build: sanitized builds get more.
struct WaitLimits {
  double still_s;
  double total_s;
};

// A run that reports as it goes: the program and the example hosts.
WaitLimits ReportingRun();
// A run that may work silently until it ends: compilers, tools, a function
// in a forked child.
WaitLimits SilentRun();

// How many times slower this build runs than the normal one (3 under
// AddressSanitizer, 6 under ThreadSanitizer).
double TestSlowdown();

// Calls stop, and then again every tenth of a second, when it is not
// destroyed within limit_s of its start or of the last Progress: for a test
// whose operation runs in this process and may wait for ever (a lamp that
// never lights waits for the operator). The test fails then, saying what,
// instead of waiting for CTest's timeout. An operation that reports
// progress is slow, not stuck, however loaded the machine.
class Watchdog {
 public:
  Watchdog(double limit_s, std::string what, std::function<void()> stop);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;

  // The operation did something new: the limit begins again. Any thread.
  void Progress();

 private:
  std::mutex mutex_;
  std::condition_variable done_cv_;
  bool done_ = false;
  unsigned progress_ = 0;
  std::thread thread_;
};

// One wait on a child's output.
class Watch {
 public:
  explicit Watch(WaitLimits limits);
  // Output as it arrives. A line (ended by CR or LF) is new unless it came
  // within the last second: a stuck child loops, and shows the same lines
  // many times a second, while one that repeats its work (the same scan
  // twice) takes longer than that for each round. Where a child's buffered
  // and unbuffered writes meet in one pipe, a line can come torn: the end of
  // a line, or the start of one with a whole line after it. Neither is new
  // when that line came within the second.
  // stream: 0 for standard output, 1 for standard error; each is read in
  // lines of its own.
  void Saw(const char* data, size_t size, int stream = 0);
  void Saw(const std::string& text) { Saw(text.data(), text.size()); }
  // The child whose output this is. A child that shows nothing new but
  // works (it used processor time since the last look, or it runs or waits
  // for the disk right now) is slow, not stuck: a loaded machine, a picture
  // put on a busy disk. Only one that sleeps without showing anything new
  // runs out of its time.
  void Follow(pid_t pid) { pid_ = pid; }
  // A few lines that come over and over, very many times in a row, are a
  // loop that does not end by itself: the wait runs out at once.
  // Milliseconds until the wait runs out, 0 once it has.
  int RemainingMs() const;
  bool Expired() const { return RemainingMs() == 0; }
  // Why it ran out, e.g. "showed nothing new for 4 s".
  std::string Why() const;

 private:
  using Clock = std::chrono::steady_clock;
  WaitLimits limits_;
  Clock::time_point start_;
  mutable Clock::time_point last_new_;
  pid_t pid_ = 0;
  mutable long long cpu_ = -1;  // the child's processor time at the last look
  // Whether the followed child worked since the last look.
  bool ChildWorks() const;
  std::deque<std::pair<std::string, Clock::time_point>> recent_;  // the last second's lines
  // Per stream: the line being read, the last lines that were not empty and
  // the runs of lines equal to the one 1, 2, ... lines before.
  static constexpr size_t kMaxPeriod = 4;
  struct Stream {
    std::string line;
    std::deque<std::string> history;
    size_t runs[kMaxPeriod] = {};
  };
  Stream streams_[2];
  std::string loop_;  // a line of a loop, once one is seen
  bool Looping() const;
};

// Output for a failure message: all of it, or its start and its end when it
// is long; a lone CR (an in-place line) shown as a line end.
std::string Excerpt(const std::string& output);

}  // namespace lumbra::test
