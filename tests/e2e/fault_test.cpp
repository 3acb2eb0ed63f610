// Device faults during whole runs: each ends with its own outcome, never a
// hang, and never a picture that pretends the read went well.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

uint32_t RawHeaderSize(const std::string& path) {
  uint32_t size = 99;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    if (std::fread(&size, 4, 1, f) != 1) size = 98;
    std::fclose(f);
  }
  return size;
}

std::vector<std::string> Usb(const std::string& faults) {
  return FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg", "VSCAN_FAULTS=" + faults});
}

TEST(Faults, ReadsThatFailMidFrame) {
  struct Case {
    const char* name;
    std::string faults;
    const char* says;  // a line the run must print
  } cases[] = {
      // The 40th READ of the final read (the focus and dark reads come first).
      {"read fails", "read_fail@400", "Fatal error in ReadScan !!!\r\n"},
      {"short bulk read", "short_read@400", "Fatal error in ReadScan !!!\r\n"},
      {"status does not echo", "status_mismatch=28@400", "cmd mismatch"},
      {"device gone", "gone=28@400", "Fatal error in ReadScan !!!\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto r = RunProgram({"raw", "scan", "1", "thumb"}, dir.path(), nullptr, Usb(c.faults));
    // The rest of the command input is abandoned, and the run failed.
    EXPECT_EQ(r.exit_code, 2) << r.output;
    EXPECT_NE(r.output.find(c.says), std::string::npos) << r.output;
    EXPECT_EQ(r.output.find("--Token: thumb"), std::string::npos);
    EXPECT_FALSE(Exists(dir.path() + "/-Scan000.tif"));
    EXPECT_EQ(RawHeaderSize(dir.path() + "/-Raw0000.dat"), 0u);
  }
}

TEST(Faults, AFailedReadEndsTheThumbnail) {
  TempDir dir;
  auto r = RunProgram({"thumb", "thumb"}, dir.path(), nullptr, Usb("read_fail@5"));
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("Fatal error in ReadScan !!!\r\n"), std::string::npos) << r.output;
  EXPECT_EQ(r.output.find("--Token: thumb\r\n", r.output.find("--Token: thumb") + 1),
            std::string::npos);
  EXPECT_FALSE(Exists(dir.path() + "/-Thumb00.tif"));
}

TEST(Faults, SenseOnACommand) {
  // Over USB the raw sense bytes are printed and a refusal fails the command:
  // the thumbnail's scan-mode set-up is refused, so nothing is read.
  TempDir dir;
  auto r = RunProgram({"thumb"}, dir.path(), nullptr, Usb("sense=D6/05/24/00@2"));
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("sense 70 00 05 00 00 00 00 0A 00 00 00 00 24 00\n"), std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(dir.path() + "/-Thumb00.tif"));

  // A recovered error is printed the same way and the command still counts.
  TempDir recovered;
  r = RunProgram({"thumb"}, recovered.path(), nullptr, Usb("sense=D6/01/37/00@2"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("sense 70 00 01 00 00 00 00 0A 00 00 00 00 37 00\n"), std::string::npos)
      << r.output;
  EXPECT_TRUE(Exists(recovered.path() + "/-Thumb00.tif"));

  // Over ASPI the sense is decoded on a "SENSE: " line.
  TempDir dir2;
  r = RunProgram({"thumb"}, dir2.path(), nullptr,
                 FastScanner(Carrier::kAspi, {"VSCAN_FAULTS=sense=D6/05/24/00@2"}));
  EXPECT_EQ(r.exit_code, 2) << r.output;
  EXPECT_NE(r.output.find("SENSE: "), std::string::npos) << r.output;
  EXPECT_FALSE(Exists(dir2.path() + "/-Thumb00.tif"));
}

// A scanner that refuses SET LAMP leaves the program waiting for a lamp that
// never lights, until the operator presses Esc. A test that runs it fails
// within seconds with what the run printed, rather than at its timeout, and
// starts no further run.
TEST(Faults, ARunThatCannotFinishFailsTheTestWithItsOutput) {
  TempDir dir;
  ::testing::TestPartResultArray failures;
  RunResult r;
  {
    ::testing::ScopedFakeTestPartResultReporter intercept(
        ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
    r = RunProgram({"thumb"}, dir.path(), nullptr, Usb("sense=E7"));
  }
  ASSERT_EQ(failures.size(), 1);
  const std::string message = failures.GetTestPartResult(0).message();
  EXPECT_NE(message.find(" was stopped: it showed the same lines 200 times in a row "), std::string::npos) << message;
  EXPECT_NE(message.find("--Token: thumb\n"), std::string::npos) << message;
  EXPECT_NE(message.find("Waiting for lamp (15)"), std::string::npos) << message;
  EXPECT_NE(message.find(" times more]"), std::string::npos) << message;  // the repeats folded
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_NE(r.output.find("Waiting for lamp (15)"), std::string::npos);

  r = RunProgram({"in8"}, dir.path());
  EXPECT_EQ(r.exit_code, -1);
  EXPECT_EQ(r.output, "(not started: an earlier run of this test was stopped)");
}

TEST(Faults, NumberedNamesNeverReplaceAFile) {
  TempDir dir;
  dir.Write("-Thumb00.tif", "mine");
  dir.Write("-Thumb01.tif", "mine too");
  auto r = RunProgram({"thumb"}, dir.path(), nullptr, Usb(""));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("** File -Thumb02.tif created"), std::string::npos);
  FILE* f = std::fopen((dir.path() + "/-Thumb00.tif").c_str(), "rb");
  ASSERT_NE(f, nullptr);
  char text[8] = {};
  EXPECT_EQ(std::fread(text, 1, 7, f), 4u);
  std::fclose(f);
  EXPECT_STREQ(text, "mine");
}

}  // namespace
}  // namespace lumbra::test
