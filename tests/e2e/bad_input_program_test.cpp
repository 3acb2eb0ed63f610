// Bad command input to the whole program: every byte value and over-long
// words on standard input, and numbers it cannot use. Each word gets a
// clear line, and the program runs to the end of its input.
#include <gtest/gtest.h>

#include <string>

#include "support/run.h"

namespace lumbra::test {
namespace {

TEST(ProgramBadInput, EveryByteValueAndLongWordsOnStandardInput) {
  TempDir dir;
  std::string input;
  for (int b = 0; b < 256; ++b) input += static_cast<char>(b);
  input += "\n" + std::string(300, 'a') + "\r\nspeed 99999999999 speed - +x R+ in8";
  auto r = RunProgram({}, dir.path(), &input);
  EXPECT_EQ(r.exit_code, 2);  // unknown words and refused speeds

  std::string printable;
  for (int b = 0x21; b <= 0x7E; ++b) printable += static_cast<char>(b);
  // The reader keeps 255 bytes of the long word; its echo is cut to the
  // message buffer but keeps the line end.
  const std::string long_echo = "--Token: " + std::string(255 - 9 - 2, 'a') + "\r\n";
  const std::string refused = "Speed must be 1 - 6, 8, 10, 12\r\n";
  EXPECT_EQ(r.output, std::string(kNoScanner) + "--Token: " + printable + "\r\n" + long_echo +
                          "--Token: speed\r\n--Token: 99999999999\r\n" + refused +
                          "--Token: speed\r\n--Token: -\r\n" + refused +
                          "--Token: +x\r\n--Token: R+\r\n--Token: in8\r\n");
}

}  // namespace
}  // namespace lumbra::test
