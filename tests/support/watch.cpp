#include "support/watch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace lumbra::test {

namespace {

// How many times slower this build runs than the normal one
// (tests/CMakeLists.txt).
constexpr double kSlowdown = LUMBRA_TEST_SLOWDOWN;

// A line this long that ends another is taken for a whole line, not for a
// word that many lines end with.
constexpr size_t kWholeLine = 8;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// No run shows the same few lines over and over this many times in a row
// (the most is the progress of a read, some 60 times the same percentage),
// while a loop that waits for ever (a lamp that never lights, its line and a
// refusal in turn) shows them that often within about a second.
constexpr size_t kLoopRepeats = 200;

std::string Seconds(double s) {
  return std::to_string(static_cast<long>(std::lround(s))) + " s";
}

}  // namespace

// The program at the fast clock shows something new at least every 0.2 s,
// also while it writes a picture and when it scans the same frame again
// (measured on frame scans on a machine loaded with builds: 0.6 s under
// AddressSanitizer, 0.7 s under ThreadSanitizer); a whole frame scan ends in
// a few seconds, or in tens under a sanitizer. Every total stays below the
// timeout of the test (tests/CMakeLists.txt: 30 or 90 s times the slowdown,
// at most 240 s), so that the test reports the child rather than CTest
// killing the test.
WaitLimits ReportingRun() { return {3 * kSlowdown, std::min(60 * kSlowdown, 200.0)}; }

WaitLimits SilentRun() { return {0, 20 * kSlowdown}; }

double TestSlowdown() { return kSlowdown; }

Watchdog::Watchdog(double limit_s, std::string what, std::function<void()> stop) {
  thread_ = std::thread([this, limit_s, what = std::move(what), stop = std::move(stop)] {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto limit = std::chrono::duration<double>(limit_s);
    for (unsigned seen = progress_;; seen = progress_) {
      if (done_cv_.wait_for(lock, limit, [this] { return done_; })) return;
      if (progress_ == seen) break;
    }
    ADD_FAILURE() << what << " still runs after " << limit_s << " s without progress: stuck, and stopped";
    do stop();
    while (!done_cv_.wait_for(lock, std::chrono::milliseconds(100), [this] { return done_; }));
  });
}

void Watchdog::Progress() {
  std::lock_guard<std::mutex> lock(mutex_);
  ++progress_;
}

Watchdog::~Watchdog() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  done_cv_.notify_all();
  thread_.join();
}

Watch::Watch(WaitLimits limits) : limits_(limits), start_(Clock::now()), last_new_(start_) {}

bool Watch::Looping() const { return limits_.still_s > 0 && !loop_.empty(); }

void Watch::Saw(const char* data, size_t size, int stream) {
  if (limits_.still_s <= 0) return;
  Stream& in = streams_[stream == 1 ? 1 : 0];
  for (size_t i = 0; i < size; ++i) {
    const char c = data[i];
    if (c != '\r' && c != '\n') {
      in.line += c;
      continue;
    }
    if (!in.line.empty()) {
      // Runs of lines that repeat those kMaxPeriod or fewer lines back.
      for (size_t p = 1; p <= kMaxPeriod; ++p) {
        const bool same = in.history.size() >= p && in.history[in.history.size() - p] == in.line;
        in.runs[p - 1] = same ? in.runs[p - 1] + 1 : 0;
        if (same && in.runs[p - 1] / p >= kLoopRepeats) loop_ = in.line;
      }
      in.history.push_back(in.line);
      if (in.history.size() > kMaxPeriod) in.history.pop_front();
    }
    const auto now = Clock::now();
    while (!recent_.empty() && now - recent_.front().second > std::chrono::seconds(1))
      recent_.pop_front();
    bool again = false;
    for (const auto& [seen, at] : recent_)
      again = again || EndsWith(seen, in.line) || (seen.size() >= kWholeLine && EndsWith(in.line, seen));
    if (!again) last_new_ = now;
    recent_.emplace_back(std::move(in.line), now);
    in.line.clear();
  }
}

bool Watch::ChildWorks() const {
  if (pid_ <= 0) return false;
  std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
  std::string stat;
  std::getline(in, stat);
  // After the name in parentheses: the state, then (fields 14 and 15 of the
  // line) the processor time in user and system mode of all its threads.
  const size_t name_end = stat.rfind(')');
  if (name_end == std::string::npos) return false;
  std::istringstream fields(stat.substr(name_end + 1));
  char state = 0;
  fields >> state;
  std::string skip;
  for (int field = 4; field <= 13; ++field) fields >> skip;
  long long user = 0, system = 0;
  fields >> user >> system;
  const long long cpu = user + system;
  const bool worked = cpu_ >= 0 && cpu != cpu_;
  cpu_ = cpu;
  return worked || state == 'R' || state == 'D';
}

int Watch::RemainingMs() const {
  using std::chrono::duration;
  const auto now = Clock::now();
  // Slow rather than stuck: the still time begins again.
  if (limits_.still_s > 0 && duration<double>(now - last_new_).count() >= limits_.still_s && ChildWorks())
    last_new_ = now;
  double left = limits_.total_s - duration<double>(now - start_).count();
  if (limits_.still_s > 0)
    left = std::min(left, limits_.still_s - duration<double>(now - last_new_).count());
  if (Looping()) left = 0;
  return left <= 0 ? 0 : static_cast<int>(std::ceil(left * 1000));
}

std::string Watch::Why() const {
  const double waited = std::chrono::duration<double>(Clock::now() - start_).count();
  if (waited >= limits_.total_s) return "did not end within " + Seconds(limits_.total_s);
  if (Looping())
    return "showed the same lines " + std::to_string(kLoopRepeats) + " times in a row ('" + loop_ +
           "' among them)";
  return "showed nothing new for " + Seconds(limits_.still_s);
}

std::string Excerpt(const std::string& output) {
  // Lines, a lone CR (an in-place line) ending one as LF does.
  std::vector<std::string> lines;
  std::string line;
  for (size_t i = 0; i < output.size(); ++i) {
    const char c = output[i];
    // CR LF, and the CR CR LF a terminal makes of it, end one line.
    if (c == '\r' && i + 1 < output.size() && (output[i + 1] == '\n' || output[i + 1] == '\r'))
      continue;
    line += c == '\r' ? '\n' : c;
    if (c == '\r' || c == '\n') {
      lines.push_back(line);
      line.clear();
    }
  }
  if (!line.empty()) lines.push_back(line);
  // A stuck child repeats itself: a group of up to four lines that comes
  // again and again is shown once.
  std::string text;
  for (size_t i = 0; i < lines.size();) {
    size_t best_size = 0, best_times = 1;
    for (size_t size = 1; size <= 4 && i + size <= lines.size(); ++size) {
      size_t times = 1;
      while (i + (times + 1) * size <= lines.size() &&
             std::equal(lines.begin() + i, lines.begin() + i + size,
                        lines.begin() + i + times * size))
        ++times;
      if (times >= 3 && times * size > best_times * best_size) best_size = size, best_times = times;
    }
    if (best_size == 0) {
      text += lines[i++];
      continue;
    }
    for (size_t k = 0; k < best_size; ++k) text += lines[i + k];
    text += "[the " + (best_size == 1 ? std::string("line") : std::to_string(best_size) + " lines") +
            " above " + std::to_string(best_times - 1) + " times more]\n";
    i += best_times * best_size;
  }
  constexpr size_t kHead = 2000, kTail = 3000;
  if (text.size() > kHead + kTail + 100) {
    text = text.substr(0, kHead) + "\n[... " + std::to_string(text.size() - kHead - kTail) +
           " bytes left out ...]\n" + text.substr(text.size() - kTail);
  }
  return text;
}

}  // namespace lumbra::test
