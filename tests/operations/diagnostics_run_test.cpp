// The diagnostic words in whole runs of the program on the virtual scanner.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

struct RunCase {
  const char* name;
  std::vector<std::string> words;
  std::vector<std::string> env;  // besides the scanner and the fast clock
  std::vector<std::pair<std::string, int>> counts;  // text, occurrences
};

const RunCase kRunCases[] = {
    {"blacktest without holder",
     {"blacktest"},
     {"VSCAN_HOLDER=none"},
     {{"\nExp ", 18}, {"\nExp  1.05, R ", 1}, {"\nExp 12.95, R ", 1}, {"\nPos ", 0}}},
    {"blacktest with negatives",
     {"blacktest"},
     {"VSCAN_HOLDER=neg"},
     {{"Pos ", 10}, {"Pos  80, R ", 1}, {"Pos  98, R ", 1}, {"\nExp ", 18}}},
    {"pos without trace",
     {"pos"},
     {"VSCAN_TRAVEL=25100"},
     {{"y = 25100\n", 1}, {"MOVE POSITION", 0}, {"GET FILM STATUS", 0}}},
    // The probe's moves and the film status after each queried row: 12
    // queries after the moves and the one at the start.
    {"debug pos",
     {"debug", "pos"},
     {"VSCAN_TRAVEL=25100"},
     {{"y = 25100\n", 1},
      {"MOVE POSITION 00 02 pos: 20000\n", 2},
      {"MOVE POSITION 00 02 pos: 5000\n", 3},
      {"MOVE POSITION 01 02 pos: 1001\n", 2},
      {"MOVE POSITION 00 03 pos: 11307\n", 1},
      {"GET FILM STATUS (long) \n\tfilm_holder: neg w/ 6 frames\n", 12},
      // The holder stays at 2002 from row 4 to row 10 (the head moves),
      // then goes back by that less 100.
      {"\tfilm position: 0x07d2 (2002)\n", 5},
      {"MOVE POSITION 01 03 pos: 1902\n", 1}}},
    {"mytest",
     {"mytest"},
     {},
     {{"Shutter = ", 44}, {"  Exposure =  2, Scanlines = 16\r\n", 4}}},
};

class DiagnosticRun : public ::testing::TestWithParam<RunCase> {};

TEST_P(DiagnosticRun, Prints) {
  const RunCase& c = GetParam();
  TempDir dir;
  std::vector<std::string> env = {"VSCAN_LAMP_ON=600"};
  env.insert(env.end(), c.env.begin(), c.env.end());
  const RunResult r = RunProgram(c.words, dir.path(), nullptr, FastScanner(Carrier::kUsb, env));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  for (const auto& [text, n] : c.counts) EXPECT_EQ(Count(r.output, text), n) << text << "\n" << r.output;
}

INSTANTIATE_TEST_SUITE_P(Words, DiagnosticRun, ::testing::ValuesIn(kRunCases),
                         [](const auto& info) {
                           std::string n = info.param.name;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

TEST(DiagnosticRunModes, ScansOnlyWhatTheFolderLacks) {
  TempDir dir;
  // Every picture of the sweeps but one is there already.
  char name[64];
  for (int j = 0; j < 256; ++j) {
    for (const auto& [format, a, b] : {std::tuple{"-modeEx%02Xx%02X.tif", 0, j},
                                       std::tuple{"-mode8x%02Xx%02X.tif", 3, j},
                                       std::tuple{"-mode8x%02Xx%02X.tif", j, 0},
                                       std::tuple{"-modeEx%02Xx%02X.tif", j, 0}}) {
      std::snprintf(name, sizeof name, format, a, b);
      if (std::string(name) != "-modeEx00x80.tif") std::ofstream(dir.path() + "/" + name) << "kept";
    }
  }
  const RunResult r = RunProgram({"modes"}, dir.path(), nullptr,
                                 FastScanner(Carrier::kUsb, {"VSCAN_LAMP_ON=600"}));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_GT(std::filesystem::file_size(dir.path() + "/-modeEx00x80.tif"), 1000000u) << r.output;
  EXPECT_EQ(std::filesystem::file_size(dir.path() + "/-modeEx00x7F.tif"), 4u);
}

}  // namespace
}  // namespace lumbra::test
