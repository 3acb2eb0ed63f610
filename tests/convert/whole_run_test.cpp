// Whole runs on the virtual scanner: the raw file a frame scan writes during
// its read converts to the program's own picture, and "export" with
// lumbra-convert installed as the converter ends in a picture and no raw
// file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/run_tool.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tiff_image.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

std::vector<std::string> Scanner() { return FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}); }

// Runs words with raw and the table word set; converts the raw file with the
// same table word and compares the picture with the one the program wrote.
void RawFileGivesTheSamePicture(const std::string& words_picture, const std::string& table,
                                std::vector<std::string> words) {
  TempDir dir;
  words.insert(words.begin(), {"raw", table});
  auto run = RunProgram(words, dir.path(), nullptr, Scanner());
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_TRUE(Exists(dir.path() + "/-Raw0000.dat")) << run.output;
  auto r = RunTool(BuildPath("lumbra-convert"), {"-Conv000+.tif", "-Raw0000.dat", table},
                   dir.path());
  ASSERT_EQ(r.exit_code, 0) << r.output;
  TiffImage program = ReadTiff(dir.path() + "/" + words_picture);
  TiffImage converted = ReadTiff(dir.path() + "/-Conv000.tif");
  ASSERT_TRUE(program.ok) << run.output;
  ASSERT_TRUE(converted.ok) << r.output;
  EXPECT_EQ(converted.width, program.width);
  EXPECT_EQ(converted.length, program.length);
  EXPECT_EQ(converted.bits, program.bits);
  EXPECT_TRUE(converted.rows == program.rows) << "pixels differ";
  EXPECT_TRUE(Exists(dir.path() + "/-Raw0000.dat"));  // no purge asked
}

// Runs words with export set and lumbra-convert on PATH as the converter:
// the picture is there and the raw file gone.
void ExportEndsInAPictureAndNoRawFile(const std::string& picture, std::vector<std::string> words) {
  TempDir dir, bin;
  std::filesystem::create_symlink(BuildPath("lumbra-convert"), bin.path() + "/Brimvex.exe");
  const char* path = std::getenv("PATH");
  std::vector<std::string> env = Scanner();
  env.push_back("PATH=" + bin.path() + ":" + (path ? path : "/usr/bin:/bin"));
  words.insert(words.begin(), "export");
  auto run = RunProgram(words, dir.path(), nullptr, env);
  ASSERT_EQ(run.exit_code, 0) << run.output;
  ASSERT_NE(run.output.find("** Raw file"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("CreateProcess failed"), std::string::npos) << run.output;
  // The converter runs on its own; it shares the program's output, so it has
  // mostly ended when the run has, but nothing waits for it.
  EXPECT_TRUE(WaitGone(dir.path() + "/-Raw0000.dat", 60)) << run.output;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{picture}) << run.output;
  TiffImage image = ReadTiff(dir.path() + "/" + picture);
  EXPECT_TRUE(image.ok) << run.output;
  EXPECT_EQ(image.samples, 3);
}

// The thumbnail writes its raw file after the read, registered.
TEST(ConvertWholeRun, RawFileOfAThumbnail) {
  RawFileGivesTheSamePicture("-Thumb00.tif", "out8i", {"thumb"});
}

TEST(ConvertWholeRun, ExportOfAThumbnail) {
  ExportEndsInAPictureAndNoRawFile("-Thumb00.tif", {"thumb"});
}

// The frame scan writes its raw file during the read, the colours still to
// register.
TEST(ConvertWholeRun, RawFileOfAFrameScan) {
  RawFileGivesTheSamePicture("-Scan000.tif", "out16", {"scan", "1"});
}

TEST(ConvertWholeRun, ExportOfAFrameScan) {
  ExportEndsInAPictureAndNoRawFile("-Scan000.tif", {"scan", "1"});
}

}  // namespace
}  // namespace lumbra::test
