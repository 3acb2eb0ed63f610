// What a user reads and types around the program: --help and --version, the
// manual page, the bash completion and their installation. The word lists
// are checked against the vocabulary table in the source, so that a new word
// without documentation fails here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "frontend/help.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

namespace fs = std::filesystem;

// Runs argv (found through PATH) with extra environment entries; returns the
// exit code (-1 when it did not exit) and standard output, and standard error
// too unless it is dropped.
struct Outcome {
  int code = -1;
  std::string out;
};
Outcome RunCommand(const std::vector<std::string>& args, const std::vector<std::string>& env = {},
                   bool keep_stderr = true) {
  RunOptions o;
  o.args = args;
  o.env = env;
  o.keep_stderr = keep_stderr;
  RunResult r = Run(o);
  return Outcome{r.exit_code, r.output};
}

// The whole words of the vocabulary table, as the interpreter tests them.
std::vector<std::string> VocabularyWords() {
  std::string src = ReadFile(SourcePath("src/frontend/vocabulary.cpp"));
  std::vector<std::string> words;
  size_t begin = src.find("kVocabulary[] = {");
  size_t end = src.find("};", begin);
  if (begin == std::string::npos || end == std::string::npos) return words;
  std::string table = src.substr(begin, end - begin);
  std::regex entry(R"re(\{"([^"]+)",)re");
  for (std::sregex_iterator it(table.begin(), table.end(), entry), last; it != last; ++it)
    words.push_back((*it)[1]);
  return words;
}

// Words the interpreter knows outside the table.
const std::vector<std::string> kOtherWords = {"ae", "ae-", "close"};

std::vector<std::string> AllWords() {
  std::vector<std::string> words = VocabularyWords();
  words.insert(words.end(), kOtherWords.begin(), kOtherWords.end());
  return words;
}

// Splits text at blanks, commas and double quotes.
std::set<std::string> Tokens(const std::string& text) {
  std::set<std::string> tokens;
  std::string t;
  for (char c : text + " ") {
    if (std::isspace(static_cast<unsigned char>(c)) || c == ',' || c == '"') {
      if (!t.empty()) tokens.insert(t);
      t.clear();
    } else {
      t += c;
    }
  }
  return tokens;
}

TEST(Vocabulary, TableIsFound) {
  // Guards the tests below against a table they could no longer parse.
  auto words = VocabularyWords();
  EXPECT_GT(words.size(), 20u);
  EXPECT_NE(std::find(words.begin(), words.end(), "tuneg"), words.end());
}

// --- --help and --version ---------------------------------------------------

std::string ProjectVersion() {
  std::smatch m;
  std::string cmake = ReadFile(SourcePath("CMakeLists.txt"));
  if (!std::regex_search(cmake, m, std::regex(R"(project\(lumbra VERSION ([0-9.]+))"))) return "?";
  return m[1];
}

struct InfoCase {
  const char* arg;
  bool help;
};

class InfoOptionTest : public ::testing::TestWithParam<InfoCase> {};

TEST_P(InfoOptionTest, AnsweredWithoutAScanner) {
  TempDir dir;
  fs::create_directory(dir.path() + "/usb");
  const std::string log = dir.path() + "/vscan.log";
  // No way to reach a scanner at all, and the virtual scanner with a log
  // that would show any command sent to it.
  const std::vector<std::vector<std::string>> environments = {
      {"LUMBRA_USBFS=" + dir.path() + "/usb", "LUMBRA_LIBUSB=" + dir.path() + "/missing.so",
       "LUMBRA_ASPI=" + dir.path() + "/missing.so"},
      {"LUMBRA_USBFS=" + dir.path() + "/usb", "LUMBRA_LIBUSB=" + BuildPath("libvscan_usb.so"),
       "VSCAN_LOG=" + log},
  };
  for (const auto& env : environments) {
    auto r = RunProgram({GetParam().arg, "scan", "1"}, dir.path(), nullptr, env);
    EXPECT_EQ(r.exit_code, 0);
    if (GetParam().help)
      EXPECT_EQ(r.output, HelpText());
    else
      EXPECT_EQ(r.output, "lumbra " + ProjectVersion() + "\n");
    EXPECT_EQ(r.output.find('\r'), std::string::npos) << "a scanner message: " << r.output;
  }
  EXPECT_FALSE(fs::exists(log)) << "the scanner was spoken to";
}

INSTANTIATE_TEST_SUITE_P(Options, InfoOptionTest,
                         ::testing::Values(InfoCase{"--help", true}, InfoCase{"-h", true},
                                           InfoCase{"--version", false}));

TEST(InfoOption, LaterArgumentsAreOrdinaryWords) {
  TempDir dir;
  fs::create_directory(dir.path() + "/usb");
  auto r = RunProgram({"in8", "--help", "-h", "--version"}, dir.path(), nullptr,
                      {"LUMBRA_USBFS=" + dir.path() + "/usb", "LUMBRA_LIBUSB=" + dir.path() + "/none.so",
                       "LUMBRA_ASPI=" + dir.path() + "/none.so"});
  EXPECT_EQ(r.output.find("Usage"), std::string::npos);
  // Ordinary words the vocabulary does not know: refused before anything runs.
  EXPECT_EQ(r.exit_code, 2);
  EXPECT_EQ(r.output, "");
  for (const char* said : {"argument 2: unknown word '--help'", "argument 3: unknown word '-h'",
                           "argument 4: unknown word '--version'"})
    EXPECT_NE(r.error.find(said), std::string::npos) << r.error;
}

TEST(InfoOption, FailedWriteIsAFailure) {
  // The text must arrive: a full device makes the option fail.
  auto r = RunCommand({"sh", "-c", "\"$0\" --help > /dev/full", BuildPath("lumbra")});
  EXPECT_EQ(r.code, 1);
}

TEST(Help, NamesEveryWordAndFitsATerminal) {
  auto tokens = Tokens(HelpText());
  for (const auto& w : AllWords()) EXPECT_TRUE(tokens.count(w)) << "help lacks the word " << w;
  for (const char* other : {"@FILE", "pipe=IN", "+N", "R+N", "LUMBRA_TIME_SCALE", "LUMBRA_USBFS",
                            "LUMBRA_LIBUSB", "LUMBRA_ASPI", "VSCAN_HOLDER", "VSCAN_FAULTS"})
    EXPECT_TRUE(tokens.count(other)) << "help lacks " << other;
  std::istringstream lines(HelpText());
  for (std::string line; std::getline(lines, line);) EXPECT_LE(line.size(), 79u) << line;
}

// --- the manual page ----------------------------------------------------------

// Both manual pages: the program's and the SANE backend's.
void ExpectRendersWithoutWarnings(const std::string& page) {
  for (const char* roff_options : {"MANROFFOPT=", "MANROFFOPT=-ww"}) {
    auto r = RunCommand({"sh", "-c", "man -l \"$0\" 2>&1 >/dev/null", page}, {"MANWIDTH=80", roff_options});
    EXPECT_EQ(r.code, 0) << roff_options;
    EXPECT_EQ(r.out, "") << roff_options;
  }
  auto text = RunCommand({"man", "-l", page}, {"MANWIDTH=80"}, false);
  ASSERT_EQ(text.code, 0);
  EXPECT_NE(text.out.find("EXAMPLES"), std::string::npos);
  std::istringstream lines(text.out);
  for (std::string line; std::getline(lines, line);) {
    size_t columns = 0;  // characters, not bytes: man writes UTF-8 hyphens
    for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
    EXPECT_LE(columns, 80u) << line;
  }
}

TEST(ManPage, RendersWithoutWarnings) {
  for (const char* name : {"doc/lumbra.1", "doc/sane-lumbra.5"}) {
    SCOPED_TRACE(name);
    ExpectRendersWithoutWarnings(SourcePath(name));
  }
}

TEST(ManPage, DescribesEveryWordAndTheExamples) {
  std::string source = ReadFile(SourcePath("doc/lumbra.1"));
  source = std::regex_replace(source, std::regex(R"(\\-)"), "-");
  source = std::regex_replace(source, std::regex(R"(\\f[BIRP])"), "");
  auto tokens = Tokens(source);
  for (const auto& w : AllWords()) EXPECT_TRUE(tokens.count(w)) << "the manual page lacks " << w;
  for (const char* example : {"lumbra tune dump", "lumbra load ae scan 3", "lumbra tuneg dump",
                              "lumbra load out8i scan 1", "lumbra debug", "thumb", "libvscan_usb.so"})
    EXPECT_NE(source.find(example), std::string::npos) << example;
}

// --- bash completion ----------------------------------------------------------

// The completion offered for the command line `words` (the last one is the
// word being completed), run in dir.
std::vector<std::string> Complete(const std::vector<std::string>& words, const std::string& dir) {
  const char* script =
      "source \"$1\" && cd \"$2\" && shift 2 && COMP_WORDS=(\"$@\") &&"
      " COMP_CWORD=$((${#COMP_WORDS[@]} - 1)) && COMP_LINE=\"${COMP_WORDS[*]}\" &&"
      " COMP_POINT=${#COMP_LINE} && _lumbra && printf '%s\\n' \"${COMPREPLY[@]}\"";
  std::vector<std::string> args = {"bash", "-c", script, "bash", SourcePath("completion/lumbra.bash"), dir};
  args.insert(args.end(), words.begin(), words.end());
  auto r = RunCommand(args);
  std::vector<std::string> reply;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);)
    if (!line.empty()) reply.push_back(line);
  std::sort(reply.begin(), reply.end());
  return reply;
}

TEST(Completion, OffersExactlyTheCommandWords) {
  TempDir dir;
  auto reply = Complete({"lumbra", ""}, dir.path());
  std::set<std::string> offered(reply.begin(), reply.end());
  auto words = AllWords();
  std::set<std::string> known(words.begin(), words.end());
  known.insert("pipe=");
  for (const auto& w : known) EXPECT_TRUE(offered.count(w)) << "completion lacks " << w;
  for (const auto& w : offered) EXPECT_TRUE(known.count(w)) << "completion offers unknown " << w;
}

TEST(Completion, FollowsWhatWasTyped) {
  TempDir dir;
  dir.Write("frames.txt", "scan 1");
  dir.Write("other", "");
  struct Case {
    std::vector<std::string> words;
    std::vector<std::string> reply;
  };
  const Case cases[] = {
      {{"lumbra", "tu"}, {"tune", "tuneg", "tunetest"}},
      {{"lumbra", "TUNEG"}, {"tuneg"}},
      {{"lumbra", "in8", "speed", "1"}, {"1", "10", "12"}},
      {{"lumbra", "scan", ""}, {"1", "2", "3", "4", "5", "6", "all"}},
      {{"lumbra", "scan", "A"}, {"all"}},
      {{"lumbra", "develop", ""}, {"bw", "neg", "slide"}},
      {{"lumbra", "@fr"}, {"@frames.txt"}},
      {{"lumbra", "--"}, {"--help", "--version"}},
      {{"lumbra", "raw", "--"}, {}},
      {{"lumbra", "folder", "fr"}, {}},  // folders only: frames.txt is a file
      {{"lumbra", "zi"}, {"zip", "zip-"}},
  };
  for (const auto& c : cases) {
    auto want = c.reply;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(Complete(c.words, dir.path()), want) << c.words.back();
  }
}

// --- installation -------------------------------------------------------------

// Staged (DESTDIR): some files go to absolute folders, such as SANE's
// configuration, which a test must not touch.
TEST(Install, PutsManPageAndCompletionInPlace) {
  TempDir stage;
  const std::string prefix = stage.path() + "/usr";
  auto r = RunCommand({LUMBRA_CMAKE, "--install", BuildPath(""), "--prefix", "/usr"},
                      {"DESTDIR=" + stage.path()});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(ReadFile(prefix + "/share/man/man1/lumbra.1"), ReadFile(SourcePath("doc/lumbra.1")));
  EXPECT_EQ(ReadFile(prefix + "/share/bash-completion/completions/lumbra"),
            ReadFile(SourcePath("completion/lumbra.bash")));
  // The installed program finds its library and answers.
  auto v = RunCommand({prefix + "/bin/lumbra", "--version"});
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, "lumbra " + ProjectVersion() + "\n");
}

}  // namespace
}  // namespace lumbra::test
