// The program as a user or a host runs it: exit codes, standard input as a
// command source, the pipe protocol and the Esc key on a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

TEST(Program, CommandLineWordsAndExitCode) {
  TempDir dir;
  auto r = RunProgram({"in8", "speed", "3"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, std::string(kNoScanner) + "--Token: in8\r\n--Token: speed\r\n--Token: 3\r\n");
  // A word the program does not know ends the run before anything runs.
  r = RunProgram({"in8", "speed", "3", "bogus"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.output, "");
  EXPECT_NE(r.error.find("argument 4: unknown word 'bogus'"), std::string::npos) << r.error;
}

TEST(Program, RedirectedStandardInputIsACommandSource) {
  TempDir dir;
  std::string words = "in16\r\nspeed 7";
  auto r = RunProgram({}, dir.path(), &words);
  EXPECT_EQ(r.exit_code, 2);  // the speed was refused
  EXPECT_EQ(r.output, std::string(kNoScanner) + "--Token: in16\r\n--Token: speed\r\n--Token: 7\r\nSpeed must be 1 - 6, 8, 10, 12\r\n");
}

TEST(Program, StandardInputIsIgnoredWhenThereAreArguments) {
  TempDir dir;
  std::string words = "in16";
  auto r = RunProgram({"raw"}, dir.path(), &words);
  EXPECT_EQ(r.output, std::string(kNoScanner) + "--Token: raw\r\n");
}

TEST(Program, CommandFileThenCommandLine) {
  TempDir dir;
  dir.Write("words", "raw speed");
  auto r = RunProgram({"@words", "4", "close"}, dir.path());
  EXPECT_EQ(r.exit_code, 0);
  EXPECT_EQ(r.output, std::string(kNoScanner) +
                          "--Token: raw\r\n--Token: speed\r\n--Token: 4\r\nNo input file open\r\n");
}

// Reads from fd into *buffer until want has arrived; false when the fd
// ended or the watch ran out first.
bool ReadUntil(int fd, const std::string& want, std::string* buffer, Watch* watch) {
  while (buffer->find(want) == std::string::npos) {
    const int wait_ms = watch->RemainingMs();
    if (wait_ms == 0) return false;
    pollfd p{fd, POLLIN, 0};
    const int r = poll(&p, 1, wait_ms);
    if (r < 0 && errno != EINTR) return false;
    if (r <= 0) continue;
    char buf[512];
    const ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) return false;
    buffer->append(buf, static_cast<size_t>(n));
    watch->Saw(buf, static_cast<size_t>(n));
  }
  return true;
}

// Waits for the child to end; false, with the child killed, when it does not
// end within the watch.
bool Reap(pid_t pid, int* status, const Watch& watch) {
  while (waitpid(pid, status, WNOHANG) == 0) {
    if (watch.Expired()) {
      kill(pid, SIGKILL);
      waitpid(pid, status, 0);
      return false;
    }
    usleep(10000);
  }
  return true;
}

// The program with a pipe word: the words it reads from to_program, the
// echoes it writes to from_program and its messages on output.
class PipeRun {
 public:
  explicit PipeRun(const std::string& dir) {
    signal(SIGPIPE, SIG_IGN);  // a word sent after the program ended
    EXPECT_EQ(pipe(to_program_), 0);
    EXPECT_EQ(pipe(from_program_), 0);
    EXPECT_EQ(pipe(output_), 0);
    word_ = "pipe=" + std::to_string(to_program_[0]) + "," + std::to_string(from_program_[1]);
    const std::string program = BuildPath("lumbra");
    pid_ = fork();
    if (pid_ == 0) {
      setsid();
      if (chdir(dir.c_str()) != 0) _exit(126);
      dup2(output_[1], 1);
      close(output_[0]);
      close(to_program_[1]);
      close(from_program_[0]);
      int null = open("/dev/null", O_RDONLY);
      dup2(null, 0);
      execl(program.c_str(), "lumbra", word_.c_str(), "out8", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(to_program_[0]);
    close(from_program_[1]);
    close(output_[1]);
  }
  ~PipeRun() {
    CloseWords();
    close(from_program_[0]);
    close(output_[0]);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  const std::string& word() const { return word_; }
  const std::string& echoes() const { return echoes_; }
  const std::string& messages() const { return messages_; }

  void Send(const std::string& word) {
    const std::string sent = word + "\n";
    EXPECT_EQ(write(to_program_[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  }
  void CloseWords() {
    if (to_program_[1] >= 0) close(to_program_[1]);
    to_program_[1] = -1;
  }
  // Waits until the echoes are want, or the messages hold want; false, with
  // the test failed and what came so far, when they do not get there.
  bool AwaitEchoes(const std::string& want) { return Await(from_program_[0], want, &echoes_); }
  bool AwaitMessage(const std::string& want) { return Await(output_[0], want, &messages_); }
  // Reads the messages to their end and waits for the program; its exit
  // status, -1 when it did not end.
  int Finish() {
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    ReadUntil(output_[0], "\x01", &messages_, &watch);  // no such text: to the end
    int status = 0;
    const bool ended = Reap(pid_, &status, watch);
    pid_ = 0;
    if (!ended) {
      ADD_FAILURE() << "the program did not end: it " << watch.Why() << ". Its messages:\n"
                    << Excerpt(messages_);
      return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  bool Await(int fd, const std::string& want, std::string* buffer) {
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    if (ReadUntil(fd, want, buffer, &watch)) return true;
    ADD_FAILURE() << "\"" << want << "\" did not come: "
                  << (watch.Expired() ? "the program " + watch.Why() : std::string("the pipe ended"))
                  << ".\nEchoes: " << echoes_ << "\nMessages:\n" << Excerpt(messages_);
    return false;
  }

  int to_program_[2], from_program_[2], output_[2];
  std::string word_, echoes_, messages_;
  pid_t pid_ = -1;
};

TEST(Program, PipeProtocolEchoesEachWordAfterItRan) {
  TempDir dir;
  PipeRun run(dir.path());
  ASSERT_TRUE(run.AwaitEchoes(run.word()));
  EXPECT_EQ(run.echoes(), run.word());  // the first echo is the pipe word itself
  std::string expect_echo = run.word();
  for (const char* word : {"in8", "speed", "5", "bogus"}) {
    run.Send(word);
    expect_echo += word;
    ASSERT_TRUE(run.AwaitEchoes(expect_echo));
    ASSERT_EQ(run.echoes(), expect_echo);
    // The word's own message was written before its echo.
    EXPECT_TRUE(run.AwaitMessage(std::string("--Token: ") + word + "\r\n")) << word;
  }
  run.CloseWords();  // the end of the pipe: the command line goes on
  ASSERT_TRUE(run.AwaitEchoes(expect_echo + "out8"));
  EXPECT_EQ(run.echoes(), expect_echo + "out8");
  EXPECT_EQ(run.Finish(), 2);  // "bogus" is not a word
  EXPECT_EQ(run.messages().find("--Token: pipe="), std::string::npos);  // known only to the loop
  EXPECT_NE(run.messages().find("--Token: out8\r\n"), std::string::npos);
}

// Runs the program on a pseudo-terminal that is its controlling terminal,
// reading words from a FIFO that the test feeds one at a time.
class TerminalTest : public ::testing::Test {
 protected:
  // Words come from the FIFO; with words_from_fifo false the program gets the
  // single word "in8" instead and the FIFO is not opened (a program held in
  // the begin of job would never open it).
  void Start(const std::vector<std::string>& env = {}, bool words_from_fifo = true) {
    signal(SIGPIPE, SIG_IGN);  // a word written after the program ended
    fifo_ = dir_.path() + "/words";
    ASSERT_EQ(mkfifo(fifo_.c_str(), 0600), 0);
    std::string program = BuildPath("lumbra");
    std::string at = "@" + fifo_;
    pid_ = forkpty(&master_, nullptr, nullptr, nullptr);
    ASSERT_GE(pid_, 0);
    if (pid_ == 0) {
      UseNoScanner();
      for (const auto& e : env) putenv(const_cast<char*>(e.c_str()));
      execl(program.c_str(), "lumbra", words_from_fifo ? at.c_str() : "in8",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    if (!words_from_fifo) return;
    // The program opens the FIFO when it reads its first word; until then an
    // open for writing finds no reader.
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    while ((words_ = open(fifo_.c_str(), O_WRONLY | O_NONBLOCK)) < 0) {
      ASSERT_EQ(errno, ENXIO);
      if (!ReadSome(&watch, 10)) {
        Stop("the program did not open its word FIFO", watch);
        return;
      }
    }
    ASSERT_EQ(fcntl(words_, F_SETFL, 0), 0);  // blocking writes again
  }
  void Word(const std::string& w) {
    std::string sent = w + " ";
    ASSERT_EQ(write(words_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  }
  // Waits until text is on the screen (the terminal turns "\n" into "\r\n",
  // so waits match the text before it). Fails the test with the screen so far
  // when the program ends or stalls first.
  void WaitFor(const std::string& text) {
    if (Read(text.c_str()) || reported_) return;
    reported_ = true;
    ADD_FAILURE() << "the program ended without showing \"" << text << "\". The screen:\n"
                  << Excerpt(screen_);
  }
  // Reads the terminal until text is on the screen, or with text null until
  // the program has ended. False when the program ended first, or when it
  // showed nothing new for too long: then it is killed and the test fails.
  bool Read(const char* text) {
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    watch.Saw(screen_);  // what is on the screen already is nothing new
    while (!text || screen_.find(text) == std::string::npos) {
      if (closed_) return !text;
      if (!ReadSome(&watch, watch.RemainingMs()) && !closed_) {
        Stop(text ? "no \"" + std::string(text) + "\" on the terminal" : "the program did not end",
             watch);
        return false;
      }
    }
    return true;
  }
  // Reads what the terminal has within wait_ms; false when the watch has run
  // out or the terminal closed (the program has ended and is reaped).
  bool ReadSome(Watch* watch, int wait_ms) {
    if (closed_ || watch->Expired()) return false;
    pollfd p{master_, POLLIN, 0};
    if (poll(&p, 1, std::min(wait_ms, watch->RemainingMs())) <= 0) return !watch->Expired();
    char buf[512];
    const ssize_t n = read(master_, buf, sizeof buf);
    if (n > 0) {
      screen_.append(buf, static_cast<size_t>(n));
      watch->Saw(buf, static_cast<size_t>(n));
      return true;
    }
    // The last holder of the terminal's other side has gone: the program has
    // ended, or is about to.
    closed_ = true;
    if (pid_ > 0 && !Reap(pid_, &status_, Watch(ReportingRun())))
      ADD_FAILURE() << "the program closed its terminal but did not end";
    pid_ = 0;
    return false;
  }
  // Kills a program that cannot go on and fails the test with the screen.
  void Stop(const std::string& what, const Watch& watch) {
    if (!reported_)
      ADD_FAILURE() << what << ": the program " << watch.Why() << ". The screen so far:\n"
                    << Excerpt(screen_);
    reported_ = true;
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, &status_, 0);
    }
    pid_ = 0;
    closed_ = true;
  }
  void Keys(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Bytes the terminal holds for the program to read.
  int KeysWaiting() const {
    int n = -1;
    const int terminal = open(ptsname(master_), O_RDWR | O_NOCTTY);
    if (terminal >= 0) {
      if (ioctl(terminal, FIONREAD, &n) != 0) n = -1;
      close(terminal);
    }
    return n;
  }
  // Keys sent while the program waits for its next word: it reads one at a
  // time when it looks for Esc, between words. The terminal passes them on
  // all at once but in its own time; this waits until they are there (the
  // program may have read some in the moment before it began to wait), or
  // until the program has ended on one.
  void KeysBetweenWords(const std::string& keys) {
    Keys(keys);
    Watch watch(ReportingRun());
    watch.Follow(pid_);
    while (KeysWaiting() <= 0 && ReadSome(&watch, 1)) {
    }
    if (!closed_ && KeysWaiting() <= 0) Stop("the keys never reached the program", watch);
  }
  // Feeds words until the program ends; returns its exit code.
  int FeedUntilExit(int max_words) {
    for (int i = 0; i < max_words && !closed_; ++i) {
      std::string w = "w" + std::to_string(i);
      std::string sent = w + " ";
      if (write(words_, sent.data(), sent.size()) < 0) break;  // reader gone
      Read(("--Token: " + w + "\r").c_str());
    }
    return Finish();
  }
  // Ends the word input, reads the screen until the program has ended and
  // returns its exit code (-1 when it was killed).
  int Finish() {
    if (words_ >= 0) close(words_);
    words_ = -1;
    Read(nullptr);
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : -1;
  }
  void TearDown() override {
    if (words_ >= 0) close(words_);
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }
  TempDir dir_;
  std::string fifo_, screen_;
  int master_ = -1, words_ = -1, status_ = 0;
  pid_t pid_ = -1;
  bool closed_ = false;    // the program has ended or was killed
  bool reported_ = false;  // a wait has failed the test already
};

TEST_F(TerminalTest, EscAbortsTheCommandInput) {
  Start();
  Word("in8");
  WaitFor("--Token: in8\r");
  KeysBetweenWords("\x1b");
  int code = FeedUntilExit(200);
  EXPECT_EQ(code, 1);
  // Read before the next word or after it.
  EXPECT_LE(Count(screen_, "--Token: w"), 1);
  EXPECT_EQ(screen_.find('\x1b'), std::string::npos);  // not echoed
}

TEST_F(TerminalTest, CursorKeysAndLettersDoNotAbort) {
  Start();
  Word("in8");
  WaitFor("--Token: in8\r");
  KeysBetweenWords("\x1b[A\x1bOPq\x1b[15~");
  for (int i = 0; i < 5; ++i) {
    std::string w = "k" + std::to_string(i);
    Word(w);
    WaitFor("--Token: " + w + "\r");
  }
  EXPECT_EQ(KeysWaiting(), 0);  // all four keys read, one between each two words
  EXPECT_EQ(Finish(), 2);       // no abort: the input ran out, with unknown words
  EXPECT_EQ(Count(screen_, "--Token: k"), 5);
}

TEST_F(TerminalTest, EscEndsTheWaitForAScannerThatNeverBecomesReady) {
  Start(VirtualScanner(Carrier::kUsb, {"VSCAN_FAULTS=never_ready"}), false);
  WaitFor("sense 70 00 02");
  Keys("\x1b");
  // Finish reads what is left, until the terminal closes.
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(Count(screen_, "--Token:"), 0);
  // The refusals show once; their count, when there were more, once after.
  EXPECT_EQ(Count(screen_, "sense 70 00 02"), 1) << screen_;
  EXPECT_LE(Count(screen_, "sense repeated"), 1) << screen_;
}

TEST_F(TerminalTest, EscDuringTheFinalReadEndsTheFrameScan) {
  Start(FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}));
  Word("scan");
  Word("1");
  Word("thumb");  // waiting behind the scan: never run after Esc
  WaitFor("Frame 1, speed");
  WaitFor("Reading 3%");
  Keys("\x1b");
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(screen_.find("** File"), std::string::npos);
  EXPECT_EQ(Count(screen_, "--Token: thumb"), 0);
  EXPECT_FALSE(Exists(dir_.path() + "/-Scan000.tif"));
}

}  // namespace
}  // namespace lumbra::test
