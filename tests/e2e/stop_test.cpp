// Stopping the program as a person or a system does: Ctrl-C, a kill, a
// closed terminal and Esc while a picture is being written, a second Ctrl-C,
// a signal while the program waits for a word or a key, and a host that
// closes the echo pipe. Each stop ends the operation with its end sequence,
// leaves no picture and no temporary file, restores the terminal and sets
// the exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"
#include "support/watch.h"

namespace lumbra::test {
namespace {

// Bounds of every wait, far above what a run takes even under sanitizers
// (a whole frame takes seconds, tens under AddressSanitizer) and below the
// test's timeout.
constexpr int kRunLimitMs = 60000;
constexpr int kStepLimitMs = 20000;
constexpr int kNoKey = 0;  // a case that signals rather than types Esc

std::string Describe(int sig) { return sig == kNoKey ? "Esc" : strsignal(sig); }

// The program on a pseudo-terminal that is its controlling terminal, started
// in a folder of its own. The test holds a second descriptor of the terminal
// to look at its settings from outside.
class StopTest : public ::testing::Test {
 protected:
  void Start(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave_, &before_), 0);
    fcntl(master_, F_SETFL, O_NONBLOCK);
    const std::string program = BuildPath("lumbra");
    pid_ = fork();
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      setsid();
      ioctl(slave_, TIOCSCTTY, 0);
      for (int fd : {0, 1, 2}) dup2(slave_, fd);
      close(slave_);
      close(master_);
      if (chdir(dir_.path().c_str()) != 0) _exit(126);
      signal(SIGPIPE, SIG_DFL);
      UseNoScanner();
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      std::vector<char*> argv{const_cast<char*>("lumbra")};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
  }

  void TearDown() override {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    for (int fd : {master_, slave_})
      if (fd >= 0) close(fd);
  }

  // Reads what the program shows, for at most limit_ms; true once text is
  // on the screen.
  bool WaitScreen(const std::string& text, int limit_ms = kRunLimitMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    // A program that shows nothing new for a few seconds is stuck, showing
    // the same line over and over as the wait for a lamp that never lights
    // does: the test fails then, not at its timeout.
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end || Ended()) return false;
      if (watch.Expired()) {
        ADD_FAILURE() << "the program " << watch.Why() << " before showing '" << text << "'";
        return false;
      }
      const size_t seen = screen_.size();
      Read(50);
      watch.Saw(screen_.data() + seen, screen_.size() - seen);
    }
    return true;
  }

  // Waits for the end of the program, reading on; its exit status, or -1
  // when it did not exit within limit_ms or was killed.
  int WaitExit(int limit_ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!Ended() && std::chrono::steady_clock::now() < end) Read(50);
    if (!Ended()) return -1;
    Read(0);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }

  bool Ended() {
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
    return pid_ == 0;
  }

  void Read(int wait_ms) {
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, wait_ms) <= 0) return;
    char buf[4096];
    ssize_t n;
    while ((n = read(master_, buf, sizeof buf)) > 0) screen_.append(buf, static_cast<size_t>(n));
  }

  void Type(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  void Stop(int sig) {
    if (sig == kNoKey) {
      Type("\x1b");
    } else {
      ASSERT_EQ(kill(pid_, sig), 0);
    }
  }

  // Signals of one kind do not queue: a second one sent while the first is
  // still pending merges into it. True once the process has taken sig.
  bool WaitTaken(int sig) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
    const unsigned long long bit = 1ull << (sig - 1);
    while (std::chrono::steady_clock::now() < end) {
      std::istringstream status(ReadFile("/proc/" + std::to_string(pid_) + "/status"));
      unsigned long long pending = 0;
      std::string line;
      while (std::getline(status, line))
        if (line.rfind("SigPnd:", 0) == 0 || line.rfind("ShdPnd:", 0) == 0)
          pending |= std::stoull(line.substr(7), nullptr, 16);
      if (!(pending & bit)) return true;
      Read(10);
    }
    return false;
  }

  bool Raw() {
    termios now{};
    return tcgetattr(slave_, &now) == 0 && !(now.c_lflag & ICANON) && !(now.c_lflag & ECHO);
  }

  // The settings the terminal had before the program started.
  void ExpectRestored() {
    termios now{};
    ASSERT_EQ(tcgetattr(slave_, &now), 0);
    EXPECT_EQ(now.c_lflag, before_.c_lflag);
    EXPECT_EQ(now.c_iflag, before_.c_iflag);
    EXPECT_EQ(now.c_oflag, before_.c_oflag);
    EXPECT_EQ(now.c_cc[VMIN], before_.c_cc[VMIN]);
    EXPECT_EQ(now.c_cc[VTIME], before_.c_cc[VTIME]);
  }

  // The terminal stops the program's output, as "^S" does but at once (no
  // wait for the line discipline to read the key): its next message waits
  // until the output goes on again.
  void HoldOutput() { ASSERT_EQ(tcflow(slave_, TCOOFF), 0); }
  void ReleaseOutput() { ASSERT_EQ(tcflow(slave_, TCOON), 0); }

  // A frame scan held by its output inside its picture: the picture's name
  // is reserved, its temporary file written, the terminal raw. The output
  // stops when the line before the picture's file shows; a machine busy
  // enough may still have written the whole picture by then (its last
  // progress line is on the screen, or its file has its name): that run is
  // ended and the scan made again.
  void HoldInThePicture() {
    const std::string partial = Picture() + ".partial";
    for (int attempt = 1;; ++attempt) {
      Start({"scan", "1"}, FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg", "VSCAN_LOG=" + Log()}));
      ASSERT_TRUE(WaitScreen("LPI = 4000")) << screen_;
      HoldOutput();
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
      while (!Exists(partial) && !Ended() && std::chrono::steady_clock::now() < end) Read(10);
      Read(100);  // what was written before the stop
      const bool held = Exists(partial) && screen_.find("line = 3900") == std::string::npos &&
                        screen_.find("** File") == std::string::npos;
      if (held || attempt == 3) {
        ASSERT_TRUE(held) << "no picture being written while the output is held: " << screen_;
        break;
      }
      Forget();
    }
    EXPECT_TRUE(Exists(Picture()));
    EXPECT_TRUE(Raw());
  }

  // Ends a run and forgets it: the program, its terminal, its files.
  void Forget() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
      pid_ = -1;
    }
    for (int* fd : {&master_, &slave_}) {
      if (*fd >= 0) close(*fd);
      *fd = -1;
    }
    screen_.clear();
    for (const std::string& name : ListDir(dir_.path())) unlink((dir_.path() + "/" + name).c_str());
    unlink(Log().c_str());
  }

  std::string Picture() const { return dir_.path() + "/-Scan000.tif"; }
  std::string Log() const { return log_dir_.path() + "/device.log"; }

  // The last two commands the scanner saw: the LED off, then the release.
  void ExpectEndSequence() {
    const std::string log = ReadFile(Log());
    const size_t release = log.rfind("cmd ");
    ASSERT_NE(release, std::string::npos);
    const size_t led = log.rfind("cmd ", release - 1);
    ASSERT_NE(led, std::string::npos);
    EXPECT_EQ(log.substr(release, 6), "cmd 17") << log.substr(led);
    EXPECT_EQ(log.substr(led, 6), "cmd F3") << log.substr(led);
  }

  TempDir dir_, log_dir_;
  std::string screen_;
  termios before_{};
  int master_ = -1, slave_ = -1, status_ = 0;
  pid_t pid_ = -1;
};

struct PictureStop {
  int sig;            // or kNoKey: Esc
  bool scan_again;    // a second run then takes the same number
};

void PrintTo(const PictureStop& c, std::ostream* os) { *os << Describe(c.sig); }

class StopDuringThePicture : public StopTest, public ::testing::WithParamInterface<PictureStop> {};

// The stop comes while the rows are written: the frame scan ends with its
// end sequence, the in-place line gets its line end, the picture is neither
// under its name nor under its temporary one, and the next scan takes the
// same number.
TEST_P(StopDuringThePicture, LeavesNoFileAndRestoresTheTerminal) {
  const PictureStop& c = GetParam();
  HoldInThePicture();
  if (HasFatalFailure()) return;
  Stop(c.sig);
  ReleaseOutput();
  EXPECT_EQ(WaitExit(kRunLimitMs), c.sig == kNoKey ? 1 : 128 + c.sig) << screen_;
  EXPECT_NE(screen_.find("\n** File -Scan000.tif not written\r"), std::string::npos) << screen_;
  EXPECT_EQ(screen_.find("created"), std::string::npos) << screen_;
  // Standard error says what was stopped, where, and what became of the picture.
  const std::string cause = c.sig == kNoKey ? "Esc" : std::string("signal ") + strsignal(c.sig);
  EXPECT_NE(screen_.find("Scan frame 1 was stopped by " + cause + " during writing at "), std::string::npos)
      << screen_;
  EXPECT_NE(screen_.find(" %: -Scan000.tif not written\r\n"), std::string::npos) << screen_;
  EXPECT_TRUE(ListDir(dir_.path()).empty());
  ExpectRestored();
  ExpectEndSequence();
  if (!c.scan_again) return;
  const RunResult again =
      RunProgram({"scan", "1"}, dir_.path(), nullptr, FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}));
  EXPECT_EQ(again.exit_code, 0);
  EXPECT_NE(again.output.find("** File -Scan000.tif created\r\n"), std::string::npos);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"-Scan000.tif"});
}

INSTANTIATE_TEST_SUITE_P(Stops, StopDuringThePicture,
                         ::testing::Values(PictureStop{SIGINT, true}, PictureStop{SIGTERM, false},
                                           PictureStop{SIGHUP, false}, PictureStop{kNoKey, false}),
                         [](const auto& info) {
                           return info.param.sig == kNoKey ? std::string("Esc")
                                                           : "Signal" + std::to_string(info.param.sig);
                         });

// The program is held on its output, so it cannot end by itself: only the
// second Ctrl-C ends it, at once, and still cleans up.
TEST_F(StopTest, ASecondInterruptExitsAtOnce) {
  HoldInThePicture();
  if (HasFatalFailure()) return;
  Stop(SIGINT);
  ASSERT_TRUE(WaitTaken(SIGINT));
  EXPECT_TRUE(Exists(Picture()));  // the first one waits for the end sequence
  Stop(SIGINT);
  EXPECT_EQ(WaitExit(kStepLimitMs), 128 + SIGINT) << screen_;
  EXPECT_TRUE(ListDir(dir_.path()).empty());
  ExpectRestored();
}

struct WaitStop {
  const char* wait;
  int sig;
  const char* line;  // the in-place line the wait shows, ended after the stop
};

void PrintTo(const WaitStop& c, std::ostream* os) { *os << c.wait << ", " << Describe(c.sig); }

class StopWhileWaiting : public StopTest, public ::testing::WithParamInterface<WaitStop> {};

// The waits of the program: the next word of a command pipe (with a writer,
// and with none yet) and the key of a step prompt, which no poll would end;
// a scanner that never becomes ready, and the lamp's warm-up in real time.
// The signal ends each, and the program with it.
TEST_P(StopWhileWaiting, EndsTheWait) {
  const WaitStop& c = GetParam();
  const std::string fifo = dir_.path() + "/words";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  int writer = -1;
  const std::string wait = c.wait;
  if (wait == "step prompt") {
    Start({"step", "thumb"}, FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}));
    ASSERT_TRUE(WaitScreen("--- ")) << screen_;
  } else if (wait == "ready") {
    Start({"in8"}, VirtualScanner(Carrier::kUsb, {"VSCAN_FAULTS=never_ready"}));
    ASSERT_TRUE(WaitScreen("sense 70 00 02")) << screen_;
  } else if (wait == "lamp") {
    Start({"thumb"}, VirtualScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}));
    ASSERT_TRUE(WaitScreen("Waiting for lamp")) << screen_;
  } else {
    Start({"@" + fifo}, {});
    if (wait == "word") {
      // Without a reader the open fails; the program opens it with its first word.
      const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStepLimitMs);
      while ((writer = open(fifo.c_str(), O_WRONLY | O_NONBLOCK)) < 0 &&
             std::chrono::steady_clock::now() < end)
        Read(10);
      ASSERT_GE(writer, 0) << screen_;
      ASSERT_EQ(write(writer, "in8 ", 4), 4);
      ASSERT_TRUE(WaitScreen("--Token: in8\r")) << screen_;
    } else {
      ASSERT_TRUE(WaitScreen("not found.")) << screen_;
    }
  }
  EXPECT_TRUE(Raw());
  Stop(c.sig);
  EXPECT_EQ(WaitExit(kStepLimitMs), 128 + c.sig) << screen_;
  ExpectRestored();
  if (c.line) {
    // The terminal shows the program's "\r\n" as "\r\r\n".
    const size_t at = screen_.rfind(c.line);
    ASSERT_NE(at, std::string::npos) << screen_;
    const size_t end = screen_.find('\r', at);
    EXPECT_EQ(screen_.compare(end, 4, "\r\r\r\n"), 0) << screen_.substr(at);
  }
  if (writer >= 0) close(writer);
}

INSTANTIATE_TEST_SUITE_P(Waits, StopWhileWaiting,
                         ::testing::Values(WaitStop{"word", SIGTERM, nullptr},
                                           WaitStop{"writer", SIGHUP, nullptr},
                                           WaitStop{"step prompt", SIGINT, nullptr},
                                           WaitStop{"ready", SIGINT, nullptr},
                                           WaitStop{"lamp", SIGTERM, "Waiting for lamp"}),
                         [](const auto& info) {
                           std::string name = info.param.wait;
                           for (char& ch : name)
                             if (ch == ' ') ch = '_';
                           return name;
                         });

// The host closes its end of the echo pipe: the program says so on standard
// error, reads no more words and ends as when its input runs out. The child
// gets the default disposition of SIGPIPE, which would end it silently.
TEST(EchoPipe, AClosedEchoPipeEndsTheInput) {
  int words[2], echo[2];
  ASSERT_EQ(pipe(words), 0);
  ASSERT_EQ(pipe(echo), 0);
  close(echo[0]);
  ASSERT_EQ(write(words[1], "in8 raw ", 8), 8);
  const std::string pipe_word = "pipe=" + std::to_string(words[0]) + "," + std::to_string(echo[1]);
  TempDir dir;
  RunOptions o;
  o.args = {BuildPath("lumbra"), pipe_word, "out8"};
  o.dir = dir.path();
  o.no_scanner = true;
  o.stderr_apart = true;
  const RunResult r = lumbra::test::Run(o);
  close(words[0]);
  close(words[1]);
  close(echo[1]);
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, kNoScanner);  // no word of the pipe, nor the one after it, ran
  // After the account of the search for a scanner.
  const std::string closed = "\nthe echo pipe is closed; no more words are read\n";
  ASSERT_GE(r.error.size(), closed.size()) << r.error;
  EXPECT_EQ(r.error.substr(r.error.size() - closed.size()), closed) << r.error;
}

}  // namespace
}  // namespace lumbra::test
