// The command loop in-process: command files, "close", bad "pipe=" words,
// and words that stay pending across files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "frontend/command_loop_fixture.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "support/files.h"

namespace lumbra::test {
namespace {

// CommandLoopTest gives each test its own temporary folder; File writes content there and returns
// the path, so tests can pass it as "@" plus that path.
class CommandLoopTest : public CommandLoopFixture {
 protected:
  std::string File(const std::string& name, const std::string& content) {
    return dir_.Write(name, content);
  }
  TempDir dir_;
};

// The file's words are echoed and applied before "raw", which comes after the file on the command
// line.
TEST_F(CommandLoopTest, CommandFileRunsBeforeTheRestOfTheLine) {
  std::string f = File("cmds", "in8 out8");
  EXPECT_EQ(Run({"@" + f, "raw"}), 0);
  EXPECT_EQ(out_.Take(), "--Token: in8\r\n--Token: out8\r\n--Token: raw\r\n");
  EXPECT_EQ(g.in_bits, 8);
  EXPECT_EQ(g.raw, 1);
}

// "speed" is the file's last word, so it is still waiting for its number when the file ends; the
// next command-line word "4" supplies it.
TEST_F(CommandLoopTest, SpeedAtTheEndOfAFileTakesTheNextWord) {
  std::string f = File("cmds", "raw speed\n");
  EXPECT_EQ(Run({"@" + f, "4"}), 0);
  EXPECT_EQ(g.speed, 4);
}

// "close" inside the file ends it at once, so "in8" is never read and in_bits keeps its default of
// 14. The second "close", on the command line, finds no file open.
TEST_F(CommandLoopTest, CloseAbandonsTheFile) {
  std::string f = File("cmds", "close in8");
  EXPECT_EQ(Run({"@" + f, "close"}), 0);
  EXPECT_EQ(g.in_bits, 14);
  EXPECT_EQ(out_.Take(), "No input file open\r\n");
}

// A missing path and a directory each give "<path> open failed", and the command line goes on.
TEST_F(CommandLoopTest, UnopenableCommandFiles) {
  mkdir((dir_.path() + "/adir").c_str(), 0755);
  const std::string missing = dir_.path() + "/missing";
  const std::string directory = dir_.path() + "/adir";
  EXPECT_EQ(Run({"@" + missing, "@" + directory, "raw"}), 0);
  EXPECT_EQ(out_.Take(), missing + " open failed\r\n" + directory + " open failed\r\n--Token: raw\r\n");
}

// Opening the second file abandons the first, so the first file's "in8" after it is never read.
TEST_F(CommandLoopTest, SecondCommandFileAbandonsTheFirst) {
  std::string second = File("second", "out8");
  std::string first = File("first", "@" + second + " in8");
  EXPECT_EQ(Run({"@" + first}), 0);
  EXPECT_EQ(g.in_bits, 14);  // never read
  EXPECT_EQ(g.out_table, kOutTable8);
}

// Empty, one-handle, non-numeric, negative, unopened and 32-bit-overflowing handles are all
// refused, and the following "raw-" is still processed.
TEST_F(CommandLoopTest, MalformedPipeWordsAreRefused) {
  const char* bad[] = {"pipe=", "pipe=5", "pipe=a,b", "pipe=3,", "pipe=,3", "pipe=-1,1",
                       "pipe=999,998", "PIPE=1x,2", "pipe=99999999999,1"};
  for (const char* w : bad) {
    EXPECT_EQ(Run({w, "raw-"}), 0) << w;
    std::string got = out_.Take();
    EXPECT_NE(got.find("Bad pipe word"), std::string::npos) << w << ": " << got;
    EXPECT_NE(got.find("--Token: raw-"), std::string::npos) << w;
  }
}

TEST_F(CommandLoopTest, AbortEndsTheLoopAfterTheWord) {
  std::string f = File("cmds", "in8 out8");
  abort_flag = kAbortRequested;  // an abort still pending from before the loop
  // With an abort already pending, the loop returns 1 and nothing in the file is echoed or
  // applied.
  EXPECT_EQ(Run({"@" + f}), 1);
  EXPECT_EQ(out_.Take(), "");
  // Clearing the flag keeps the pending abort from reaching later tests.
  abort_flag = 0;
}

}  // namespace
}  // namespace lumbra::test
