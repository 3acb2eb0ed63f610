// Bad command input that the word reader, vocabulary and command-loop tests
// do not already cover: numbers beyond 32 bits or without digits, words too
// long for the message buffer, command files that open but cannot be read,
// and pipe words naming handles that are open but useless. Each must give
// a clear message or none, change nothing it should not, and never hang.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "frontend/command_loop_fixture.h"
#include "frontend/number.h"
#include "job/globals.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

TEST(BadNumbers, DecimalValueSaturatesAndTakesNoDigitsAsZero) {
  const struct {
    const char* text;
    int32_t value;
  } cases[] = {
      {"", 0},          {"+", 0},           {"-", 0},       {"x12", 0},     {" 5", 0},
      {"--5", 0},       {"+-5", 0},         {"12abc", 12},  {"007", 7},     {"-0", 0},
      {"2147483647", INT32_MAX},            {"2147483648", INT32_MAX},
      {"-2147483648", INT32_MIN},           {"-2147483649", INT32_MIN},
      {"99999999999999999999999999", INT32_MAX}, {"-99999999999999999999999999", INT32_MIN},
  };
  for (const auto& c : cases) EXPECT_EQ(DecimalValue(c.text), c.value) << '"' << c.text << '"';
}

using BadInputTest = CommandLoopFixture;

TEST_F(BadInputTest, LongWordsAreEchoedCutWithTheirLineEnd) {
  const std::string word(300, 'w');
  const std::string name = "/nonexistent/" + std::string(400, 'n');
  EXPECT_EQ(Run({word, "@" + name, "in8"}), 0);
  const std::string token = "--Token: " + std::string(255 - 9 - 2, 'w') + "\r\n";
  const std::string failed = name.substr(0, 253) + "\r\n";
  EXPECT_EQ(out_.Take(), token + failed + "--Token: in8\r\n");
  EXPECT_EQ(g.in_bits, 8);
}

TEST_F(BadInputTest, EveryByteValueInACommandLineWordPassesThrough) {
  std::string word;
  for (int b = 1; b < 256; ++b) word += static_cast<char>(b);
  Globals before;
  std::memcpy(&before, &g, sizeof g);
  EXPECT_EQ(Run({word, word.substr(100)}), 0);
  EXPECT_EQ(std::memcmp(&before, &g, sizeof g), 0);  // no word of the vocabulary
  std::string got = out_.Take();
  EXPECT_EQ(got.substr(0, 9 + 100), "--Token: " + word.substr(0, 100));
  EXPECT_EQ(got.substr(253, 2), "\r\n");
  EXPECT_EQ(got.substr(255), "--Token: " + word.substr(100) + "\r\n");
}

TEST_F(BadInputTest, ACommandFileThatFailsToReadEndsThere) {
  // /proc/self/mem opens, but reading its first page fails (nothing is
  // mapped there): a read error is the end of the file.
  EXPECT_EQ(Run({"@/proc/self/mem", "raw"}), 0);
  EXPECT_EQ(out_.Take(), "--Token: raw\r\n");
  EXPECT_EQ(g.raw, 1);
}

TEST_F(BadInputTest, ACommandFileWordWithoutAName) {
  EXPECT_EQ(Run({"@", "raw"}), 0);
  EXPECT_EQ(out_.Take(), " open failed\r\n--Token: raw\r\n");
}

// Run as an unprivileged user: root reads files without read permission, so
// a child of a test run by root gives up its rights first.
TEST_F(BadInputTest, ACommandFileWithoutReadPermission) {
  TempDir dir;
  const std::string file = dir.Write("words", "in8");
  ASSERT_EQ(chmod(file.c_str(), 0), 0);
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);  // the user may reach the file
  const RunResult child = RunInChild([&] {
    constexpr uid_t kNobody = 65534;
    if (geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(kNobody) != 0 || setuid(kNobody) != 0))
      return 2;
    if (Run({"@" + file}) != 0) return 3;
    return g.in_bits == 14 ? 0 : 4;  // nothing of the file was read
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(out_.Take(), file + " open failed\r\n");
}

TEST_F(BadInputTest, PipeHandlesThatCannotCarryWordsEndThePipe) {
  // Both handles open, so the word is taken; but the input cannot be read
  // and the output cannot be written: the pipe ends at once and the command
  // line goes on.
  int write_only = open("/dev/null", O_WRONLY | O_CLOEXEC);
  int read_only = open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(write_only, 0);
  ASSERT_GE(read_only, 0);
  std::string word = "pipe=" + std::to_string(write_only) + "," + std::to_string(read_only);
  EXPECT_EQ(Run({word, "tif-"}), 0);
  EXPECT_EQ(out_.Take(), "--Token: tif-\r\n");
  EXPECT_EQ(g.tif, 0);
  // The loop closed both at its end.
  EXPECT_EQ(fcntl(write_only, F_GETFD), -1);
  EXPECT_EQ(fcntl(read_only, F_GETFD), -1);
}

}  // namespace
}  // namespace lumbra::test
