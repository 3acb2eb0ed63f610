// Mistakes in the words of a run, as a new user makes them: on the command
// line and in a command file they end the run before the scanner is opened;
// from standard input each word is answered as it comes, and a word after
// scan that is no frame scans nothing. Exit status 2, the reason on standard
// error, and no command reaches the scanner.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

// Whether the virtual scanner's log shows a command beyond the begin of
// job: every operation that moves anything reserves the unit first.
bool Reserved(const std::string& log) {
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);)
    if (line.rfind("cmd 16", 0) == 0) return true;
  return false;
}

std::string Fill(std::string text, const std::string& dir) {
  for (size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, dir);
  return text;
}

TEST(Mistakes, AreCaughtBeforeTheScannerMoves) {
  enum Source { kCommandLine, kStandardInput };
  struct Case {
    const char* name;
    Source source;
    std::vector<std::string> words;  // arguments, or the words on standard input
    const char* file;                // the command file "words" in the folder, or null
    std::vector<std::string> errors;  // pieces of standard error ({dir}: the folder)
  };
  const Case cases[] = {
      {"misspelt setting", kCommandLine, {"load", "ot8i", "scan", "2"}, nullptr,
       {"argument 2: unknown word 'ot8i'; lumbra --help lists the words\n"}},
      {"frame with a tail", kCommandLine, {"scan", "2x"}, nullptr,
       {"argument 2: '2x' after scan is not a frame"}},
      {"speed out of range", kCommandLine, {"speed", "7", "thumb"}, nullptr,
       {"argument 2: speed takes 1 - 6, 8, 10 or 12, not '7'\n"}},
      {"speed with a tail", kCommandLine, {"speed", "4x", "thumb"}, nullptr,
       {"argument 2: speed takes 1 - 6, 8, 10 or 12, not '4x'\n"}},
      {"passes out of range", kCommandLine, {"passes", "0", "scan", "1"}, nullptr,
       {"argument 2: passes takes a number from 1 to 16, not '0'\n"}},
      {"colour step without a number", kCommandLine, {"R+raw", "thumb"}, nullptr,
       {"argument 1: 'R+raw' is not a colour step"}},
      {"scan at the end", kCommandLine, {"thumb", "scan"}, nullptr,
       {"at the end: scan at the end of the input has no frame number"}},
      {"film misspelt", kCommandLine, {"develop", "neq", "scan", "1"}, nullptr,
       {"argument 2: develop takes slide, neg or bw, not 'neq'\n"}},
      {"name with a folder", kCommandLine, {"name", "roll07/f##", "scan", "1"}, nullptr,
       {"argument 2: name 'roll07/f##' has a '/' (the word folder chooses the folder)\n"}},
      {"folder at the end", kCommandLine, {"thumb", "folder"}, nullptr,
       {"at the end: folder at the end of the input has no folder"}},
      {"missing command file", kCommandLine, {"@nothere", "thumb"}, nullptr,
       {"argument 1: cannot open the command file {dir}/nothere: No such file or directory\n"}},
      {"command file", kCommandLine, {"@words", "thumb"}, "load\nout8i scan 1-\n",
       {"words, word 4: '1-' after scan is not a frame"}},
      {"several mistakes", kCommandLine, {"@words", "speed", "99"}, "ot8i\nin8\n",
       {"words, word 1: unknown word 'ot8i'", "argument 3: speed takes 1 - 6, 8, 10 or 12, not '99'",
        "nothing was run and the scanner was not opened: mend the 2 words above\n"}},
      {"stdin: frame with a tail", kStandardInput, {"scan", "2x"}, nullptr,
       {"'2x' after scan is not a frame: give a frame number, all, a range (2-5) or a list "
        "(1,3,6); nothing was scanned\n"}},
      {"stdin: no digits", kStandardInput, {"scan", "x"}, nullptr,
       {"'x' after scan is not a frame"}},
      {"stdin: a list with a gap", kStandardInput, {"scan", "1,,3"}, nullptr,
       {"'1,,3' after scan is not a frame"}},
  };
  TempDir logs;
  const std::string log = logs.path() + "/device.log";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::remove(log.c_str());
    if (c.file) dir.Write("words", c.file);
    std::string input;
    for (const std::string& w : c.words) input += w + "\n";
    RunOptions o = ProgramRun(c.source == kCommandLine ? c.words : std::vector<std::string>{}, dir.path());
    if (c.source == kStandardInput) o.stdin_data = &input;
    o.env = FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg", "VSCAN_LOG=" + log});
    const RunResult r = lumbra::test::Run(o);

    EXPECT_EQ(r.exit_code, 2) << r.error;
    for (const std::string& piece : c.errors)
      EXPECT_NE(r.error.find(Fill(piece, dir.path())), std::string::npos) << r.error;
    EXPECT_FALSE(Reserved(log)) << "the scanner was used";
    EXPECT_TRUE(ListDir(dir.path()) == std::vector<std::string>{} || c.file) << "a file was written";
    if (c.source == kCommandLine) {
      // The scanner was not even opened, and nothing ran.
      EXPECT_FALSE(Exists(log));
      EXPECT_EQ(r.output, "");
    } else {
      EXPECT_TRUE(Exists(log)) << "the scanner was not reached";
      EXPECT_NE(r.output.find("--Token: " + c.words.back() + "\r\n"), std::string::npos) << r.output;
    }
  }
}

}  // namespace
}  // namespace lumbra::test
