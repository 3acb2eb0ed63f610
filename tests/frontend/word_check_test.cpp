// The check of a run's words before any of them runs: the command line and
// the command files it names, in the order the command loop takes them, each
// mistake said with where it stands.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frontend/word_check.h"
#include "support/capture.h"
#include "support/files.h"

namespace lumbra::test {
namespace {

struct Checked {
  int mistakes;
  std::string said;
};

Checked Check(std::vector<std::string> words) {
  NoticeCapture notices;
  words.insert(words.begin(), "lumbra");
  std::vector<char*> argv;
  for (auto& w : words) argv.push_back(w.data());
  const int mistakes = CheckCommandWords(static_cast<int>(argv.size()), argv.data());
  return {mistakes, notices.Take()};
}

TEST(CommandWordCheck, FollowsTheWordsWhereTheyCome) {
  TempDir dir;
  const std::string good = dir.Write("good", "in8 out8\r\nscan\n");
  const std::string bad = dir.Write("bad", "load\n  ot8i\tscan 2x");
  const std::string nested = dir.Write("nested", "in8 @" + bad + " never-read");
  const std::string closed = dir.Write("closed", "in8 close never-read");
  const std::string self = dir.Write("self", "in8 @" + dir.path() + "/self");
  const std::string long_word = dir.Write("long", "speed 2" + std::string(300, '0'));
  const struct {
    const char* name;
    std::vector<std::string> words;
    std::vector<std::string> said;  // each found, in this order; none: nothing said
  } cases[] = {
      {"all good", {"in8", "@" + good, "1", "thumb"}, {}},
      {"command line", {"load", "ot8i", "scan", "2"},
       {"argument 2: unknown word 'ot8i'; lumbra --help lists the words\n",
        "nothing was run and the scanner was not opened: mend the word above\n"}},
      {"command file", {"@" + bad},
       {bad + ", word 2: unknown word 'ot8i'", bad + ", word 4: '2x' after scan is not a frame",
        "mend the 2 words above\n"}},
      // The loop abandons a file for the one it names: the rest of the first
      // is never read, so it is not checked either.
      {"file in a file", {"@" + nested}, {bad + ", word 2: unknown word 'ot8i'"}},
      {"close", {"@" + closed, "scan", "1"}, {}},
      {"words after a file", {"@" + good, "9x"}, {"argument 2: '9x' after scan is not a frame"}},
      {"missing file", {"@" + dir.path() + "/none"},
       {"argument 1: cannot open the command file " + dir.path() + "/none: No such file or directory\n"}},
      {"at the end", {"in8", "speed"},
       {"at the end: speed at the end of the input has no number: the speed is unchanged\n"}},
      // A file that names itself runs for ever; its check ends.
      {"self", {"@" + self}, {}},
      // Words of a file keep their first 255 bytes, as the reader cuts them.
      {"long word", {"@" + long_word}, {", word 2: speed takes 1 - 6, 8, 10 or 12, not '2000"}},
      {"bad pipe word", {"pipe=1"}, {"argument 1: bad pipe word 'pipe=1': expected pipe=IN,OUT"}},
      // Words of a pipe are not known before: a word waiting for its value
      // may get it from there, and the end is not looked at.
      {"pipe", {"scan", "pipe=0,1"}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Checked r = Check(c.words);
    EXPECT_EQ(r.mistakes == 0, c.said.empty()) << r.said;
    size_t at = 0;
    for (const std::string& piece : c.said) {
      const size_t found = r.said.find(piece, at);
      EXPECT_NE(found, std::string::npos) << piece << "\nin:\n" << r.said;
      if (found != std::string::npos) at = found + piece.size();
    }
    if (c.said.empty()) {
      EXPECT_EQ(r.said, "");
    }
  }
}

// A FIFO is read only as the program runs, word by word: the check does not
// take its words from whoever writes them, nor wait for a writer.
TEST(CommandWordCheck, AFifoIsLeftToTheRun) {
  TempDir dir;
  const std::string fifo = dir.path() + "/words";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const int writer_side = open(fifo.c_str(), O_RDWR);  // keeps the FIFO open without a word
  ASSERT_GE(writer_side, 0);
  const Checked r = Check({"scan", "@" + fifo});
  EXPECT_EQ(r.mistakes, 0) << r.said;
  close(writer_side);
}

}  // namespace
}  // namespace lumbra::test
