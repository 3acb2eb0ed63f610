// The program as a user or a host runs it: exit codes, standard input as a
// command source, the pipe protocol and the Esc key on a real terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

TEST(Program, CommandLineWordsAndExitCode) {
  TempDir dir;
  auto r = RunProgram({"in8", "speed", "3", "bogus"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);  // the input ran out, but a word was unknown
  EXPECT_EQ(r.output, std::string(kNoScanner) + "--Token: in8\r\n--Token: speed\r\n--Token: 3\r\n--Token: bogus\r\n");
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
  auto r = RunProgram({"@words", "4", "@nothere", "close"}, dir.path());
  EXPECT_EQ(r.exit_code, 2);  // a command file could not be opened
  EXPECT_EQ(r.output, std::string(kNoScanner) +
                          "--Token: raw\r\n--Token: speed\r\n--Token: 4\r\nnothere open failed\r\n"
            "No input file open\r\n");
}

// Reads from fd until `want` has arrived (or the fd ends / 10 s pass);
// returns what was read.
std::string ReadUntil(int fd, const std::string& want, std::string* buffer, int limit_ms = 10000) {
  for (int waited = 0; buffer->find(want) == std::string::npos && waited < limit_ms;) {
    pollfd p{fd, POLLIN, 0};
    int r = poll(&p, 1, 100);
    if (r == 0) {
      waited += 100;
      continue;
    }
    char buf[512];
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    buffer->append(buf, static_cast<size_t>(n));
  }
  return *buffer;
}

TEST(Program, PipeProtocolEchoesEachWordAfterItRan) {
  TempDir dir;
  int to_program[2], from_program[2], output[2];
  ASSERT_EQ(pipe(to_program), 0);
  ASSERT_EQ(pipe(from_program), 0);
  ASSERT_EQ(pipe(output), 0);
  std::string pipe_word =
      "pipe=" + std::to_string(to_program[0]) + "," + std::to_string(from_program[1]);
  std::string program = BuildPath("lumbra");
  pid_t pid = fork();
  if (pid == 0) {
    setsid();
    dup2(output[1], 1);
    close(output[0]);
    close(to_program[1]);
    close(from_program[0]);
    int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    execl(program.c_str(), "lumbra", pipe_word.c_str(), "out8", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(to_program[0]);
  close(from_program[1]);
  close(output[1]);

  std::string echoes, messages;
  ReadUntil(from_program[0], pipe_word, &echoes);
  EXPECT_EQ(echoes, pipe_word);  // the first echo is the pipe word itself
  std::string expect_echo = pipe_word;
  for (const char* word : {"in8", "speed", "5", "bogus"}) {
    std::string sent = std::string(word) + "\n";
    ASSERT_EQ(write(to_program[1], sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
    expect_echo += word;
    ReadUntil(from_program[0], expect_echo, &echoes);
    ASSERT_EQ(echoes, expect_echo);
    // The word's own message was written before its echo.
    std::string token = std::string("--Token: ") + word + "\r\n";
    ReadUntil(output[0], token, &messages);
    EXPECT_NE(messages.find(token), std::string::npos) << word;
  }
  close(to_program[1]);  // the end of the pipe: the command line goes on
  ReadUntil(from_program[0], expect_echo + "out8", &echoes);
  EXPECT_EQ(echoes, expect_echo + "out8");
  int status = 0;
  waitpid(pid, &status, 0);
  ReadUntil(output[0], "\x01", &messages);  // to the end
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 2);  // "bogus" is not a word
  EXPECT_EQ(messages.find("--Token: pipe="), std::string::npos);  // known only to the loop
  EXPECT_NE(messages.find("--Token: out8\r\n"), std::string::npos);
  close(from_program[0]);
  close(output[0]);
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
    words_ = open(fifo_.c_str(), O_WRONLY);
    ASSERT_GE(words_, 0);
  }
  void Word(const std::string& w) {
    std::string sent = w + " ";
    ASSERT_EQ(write(words_, sent.data(), sent.size()), static_cast<ssize_t>(sent.size()));
  }
  // The terminal turns "\n" into "\r\n", so waits match the text before it.
  void WaitFor(const std::string& text) {
    for (int i = 0; i < 100 && screen_.find(text) == std::string::npos && !Exited(); ++i) {
      std::string part;
      ReadUntil(master_, text, &part, 100);
      screen_ += part;
    }
  }
  bool Exited() {
    if (pid_ > 0 && waitpid(pid_, &status_, WNOHANG) == pid_) pid_ = 0;
    return pid_ == 0;
  }
  void Keys(const std::string& keys) {
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Feeds words until the program ends; returns its exit code.
  int FeedUntilExit(int max_words) {
    for (int i = 0; i < max_words && !Exited(); ++i) {
      std::string w = "w" + std::to_string(i);
      std::string sent = w + " ";
      if (write(words_, sent.data(), sent.size()) < 0) break;  // reader gone
      WaitFor("--Token: " + w + "\r");
      usleep(20000);
    }
    return Finish();
  }
  // Ends the word input, waits for the program and returns its exit code.
  int Finish() {
    if (words_ >= 0) close(words_);
    words_ = -1;
    if (pid_ > 0) waitpid(pid_, &status_, 0);
    pid_ = 0;
    ReadUntil(master_, "\x01", &screen_, 1000);  // the rest, until the terminal closes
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
};

TEST_F(TerminalTest, EscAbortsTheCommandInput) {
  Start();
  Word("in8");
  WaitFor("--Token: in8\r");
  Keys("\x1b");
  int code = FeedUntilExit(200);
  EXPECT_EQ(code, 1);
  EXPECT_LT(Count(screen_, "--Token: w"), 200);
  EXPECT_EQ(screen_.find('\x1b'), std::string::npos);  // not echoed
}

TEST_F(TerminalTest, CursorKeysAndLettersDoNotAbort) {
  Start();
  Word("in8");
  WaitFor("--Token: in8\r");
  Keys("\x1b[A\x1bOPq\x1b[15~");
  for (int i = 0; i < 5; ++i) {
    std::string w = "k" + std::to_string(i);
    Word(w);
    WaitFor("--Token: " + w + "\r");
    usleep(50000);
  }
  EXPECT_EQ(Finish(), 2);  // no abort: the input ran out, with unknown words
  EXPECT_EQ(Count(screen_, "--Token: k"), 5);
}

TEST_F(TerminalTest, EscEndsTheWaitForAScannerThatNeverBecomesReady) {
  Start(VirtualScanner(Carrier::kUsb, {"VSCAN_FAULTS=never_ready"}), false);
  WaitFor("sense 70 00 02");
  Keys("\x1b");
  ReadUntil(master_, "\x01", &screen_, 10000);  // until the terminal closes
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
  WaitFor("Frame 1, speed");
  WaitFor("Reading 3%");
  Keys("\x1b");
  Word("thumb");
  EXPECT_EQ(Finish(), 1);
  EXPECT_EQ(screen_.find("** File"), std::string::npos);
  EXPECT_EQ(Count(screen_, "--Token: thumb"), 0);
  EXPECT_FALSE(Exists(dir_.path() + "/-Scan000.tif"));
}

}  // namespace
}  // namespace lumbra::test
