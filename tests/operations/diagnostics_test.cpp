// The test commands on the device model: what each prints, what it sends,
// and that a failed read leaves nothing behind that a test would read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "operations/diagnostics.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

// Lamp waits run on a fast clock.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "100", 1);

class DiagnosticsTest : public ::testing::Test {
 protected:
  void Attach(const char* holder, const char* faults = nullptr, const char* travel = nullptr) {
    (void)kFastClock;
    ASSERT_TRUE(AttachDirectScanner(
        {{"VSCAN_HOLDER", holder}, {"VSCAN_FAULTS", faults}, {"VSCAN_TRAVEL", travel},
         {"VSCAN_LAMP_ON", "600"}}));
    SetDefaults(65536, -1);
    g.show_progress = 0;
    abort_flag = 0;
    debug = 0;
  }
  void TearDown() override {
    DetachDirectScanner();
    abort_flag = 0;
  }
};

std::vector<std::string> Lines(const std::string& text, const std::string& prefix) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

bool VisibleLampOn() {
  LampInfo lamp{};
  EXPECT_EQ(GetLampInfo(&lamp), 0);
  return lamp.visible_on != 0;
}

// ---- BlackLevelTest ----------------------------------------------------------

struct BlackCase {
  const char* holder;
  int first_sample;
  int pos_lines;  // "Pos" lines before the speed sweep
  const char* first_pos;
  const char* last_pos;
  bool lamp_on_after;
};

const BlackCase kBlackCases[] = {
    {"none", 120, 0, nullptr, nullptr, false},
    {"none", 0, 0, nullptr, nullptr, false},
    {"neg", 120, 10, "Pos  80, ", "Pos  98, ", true},
    {"pos", 120, 20, "Pos 760, ", "Pos 836, ", true},
};

class BlackLevel : public DiagnosticsTest, public ::testing::WithParamInterface<BlackCase> {};

TEST_P(BlackLevel, SweepsPositionsThenSpeeds) {
  const BlackCase& c = GetParam();
  Attach(c.holder);
  g.first_sample = c.first_sample;
  g.boost[1] = 300;
  g.pixel_cal[700] = {-12, 20000};
  OutputCapture out;
  EXPECT_EQ(BlackLevelTest(100), 0);
  const std::string text = out.Take();

  const auto pos = Lines(text, "Pos ");
  ASSERT_EQ(static_cast<int>(pos.size()), c.pos_lines);
  if (c.pos_lines) {
    EXPECT_EQ(pos.front().rfind(c.first_pos, 0), 0u) << pos.front();
    EXPECT_EQ(pos.back().rfind(c.last_pos, 0), 0u) << pos.back();
    EXPECT_LT(text.find("Pos "), text.find("Exp "));
  }
  const auto exp = Lines(text, "Exp ");
  ASSERT_EQ(exp.size(), 18u);
  EXPECT_EQ(exp.front().rfind("Exp  1.05, R ", 0), 0u) << exp.front();
  EXPECT_EQ(exp[1].rfind("Exp  1.95, R ", 0), 0u) << exp[1];
  EXPECT_EQ(exp.back().rfind("Exp 12.95, R ", 0), 0u) << exp.back();
  // Six means with a margin, three without; each line ends in "\n" alone.
  const std::regex six(R"(Exp [ 0-9]{2}\.\d\d(, [RGB] [ 0-9]{5}){3},(  R [ 0-9]{5})(, [GB] [ 0-9]{5}){2})");
  const std::regex three(R"(Exp [ 0-9]{2}\.\d\d(, [RGB] [ 0-9]{5}){3})");
  for (const auto& line : exp) EXPECT_TRUE(std::regex_match(line, c.first_sample ? six : three)) << line;
  EXPECT_EQ(Count(text, "\r"), 0);

  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(g.gain[ch], 63);
    EXPECT_EQ(g.offset[ch], -38);
    EXPECT_EQ(g.shutter[ch], 950);
    EXPECT_EQ(g.boost[ch], 256);
  }
  EXPECT_EQ(g.pixel_cal[700].offset, 0);
  EXPECT_EQ(g.pixel_cal[700].multiplier, 16384);
  EXPECT_EQ(VisibleLampOn(), c.lamp_on_after);
}

INSTANTIATE_TEST_SUITE_P(Holders, BlackLevel, ::testing::ValuesIn(kBlackCases));

// ---- PositionTest --------------------------------------------------------------

// The probe's moves: the relative head moves (0, 2, n) between the last
// move of row 5, (0, 2, 0) after (0, 4, 100), and the absolute move of row 7.
std::vector<int> ProbeMoves() {
  std::vector<int> moves;
  int stage = 0;  // 0 before (0, 4, 100), 1 before its (0, 2, 0), 2 probing
  for (int i = 0; i < DirectCommandCount(); ++i) {
    if (DirectOpcode(i) != kOpMovePosition) continue;
    const auto b = DirectBlock(i);
    const int n = b[3] << 8 | b[4];
    if (b[1] != 0) continue;
    if (stage == 0 && b[2] == 4 && n == 100) stage = 1;
    else if (stage == 1 && b[2] == 2 && n == 0) stage = 2;
    else if (stage == 2 && b[2] == 2) moves.push_back(n);
    else if (stage == 2) break;
  }
  return moves;
}

struct TravelCase {
  const char* travel;  // head travel of the device (null: its default)
  const char* line;
};

const TravelCase kTravelCases[] = {
    {nullptr, "y = 12500\n"},
    {"25100", "y = 25100\n"},
    {"30000", "y = 30000\n"},
    {"150", "y = 150\n"},
};

class Position : public DiagnosticsTest, public ::testing::WithParamInterface<TravelCase> {};

TEST_P(Position, TheProbeFindsTheEndOfTravel) {
  Attach("neg", nullptr, GetParam().travel);
  DirectClearLog();
  OutputCapture out;
  EXPECT_EQ(PositionTest(), 0);
  const std::string text = out.Take();
  EXPECT_EQ(Count(text, "y = "), 1);
  EXPECT_NE(text.find(GetParam().line), std::string::npos) << text;
  // Unit reserved, LED blinking while it runs, and both undone at the end.
  EXPECT_EQ(DirectOpcode(0), kOpReserveUnit);
  const int n = DirectCommandCount();
  EXPECT_EQ(DirectOpcode(n - 1), kOpReleaseUnit);
  EXPECT_EQ(DirectOpcode(n - 2), kOpControlLed);
}

INSTANTIATE_TEST_SUITE_P(Travels, Position, ::testing::ValuesIn(kTravelCases));

TEST_F(DiagnosticsTest, TravelProbeHalvesAtEveryRefusal) {
  Attach("neg", nullptr, "25100");
  DirectClearLog();
  OutputCapture out;
  PositionTest();
  // Accepted: the first 20000 and the first 5000; every other is refused.
  std::vector<int> want = {20000, 20000, 10000, 5000, 5000};
  for (int n = 2500; n > 0; n /= 2) want.push_back(n);
  EXPECT_EQ(ProbeMoves(), want);
  // The rows after the probe go on: the holder ends at home.
  uint8_t holder = 0;
  uint16_t position = 1;
  ASSERT_EQ(QueryFilmStatus(0, &holder, nullptr, &position, nullptr), 0);
  EXPECT_EQ(position, 0);
}

TEST_F(DiagnosticsTest, PositionTestWithoutHolderMovesNothing) {
  Attach("none");
  DirectClearLog();
  OutputCapture out;
  EXPECT_EQ(PositionTest(), 0);
  EXPECT_EQ(out.Take(), "No film holder\n");
  for (int i = 0; i < DirectCommandCount(); ++i)
    EXPECT_NE(DirectOpcode(i), kOpMovePosition);
}

// ---- ShutterTest and FocusTest -----------------------------------------------------

struct ShutterCase {
  const char* name;
  const char* faults;
  int lines;    // "Shutter" lines
  int reports;  // cell reports
};

const ShutterCase kShutterCases[] = {
    {"all four cases", nullptr, 44, 4},
    // The first READ fails: a fatal read error, so every later read fails
    // at once and every sweep stops after its first line, with no buffer
    // to report on.
    {"a failed read", "read_fail=28@1", 4, 0},
};

class Shutter : public DiagnosticsTest, public ::testing::WithParamInterface<ShutterCase> {};

TEST_P(Shutter, PrintsEachStepAndTheCellReports) {
  const ShutterCase& c = GetParam();
  Attach("neg", c.faults);
  OutputCapture out;
  EXPECT_EQ(ShutterTest(), 0);
  const std::string text = out.Take();
  const auto lines = Lines(text, "Shutter = ");
  EXPECT_EQ(static_cast<int>(lines.size()), c.lines);
  EXPECT_EQ(Count(text, "  Exposure =  2, Scanlines = 16\r\n"), c.reports);
  const std::regex line(R"(Shutter = [ 0-9]{4}, R = [ 0-9]{5}, G = [ 0-9]{5}, B = [ 0-9]{5})");
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  if (c.lines == 44) {
    EXPECT_EQ(lines[0].rfind("Shutter =    0,", 0), 0u);
    EXPECT_EQ(lines[43].rfind("Shutter = 1000,", 0), 0u);
    // Dark at first, bright with the lamp at the gain position.
    EXPECT_LT(std::stoi(lines[10].substr(lines[10].find("R = ") + 4)), 1000);
    EXPECT_GT(std::stoi(lines[38].substr(lines[38].find("R = ") + 4)), 20000);
  }
  for (int ch = 0; ch < 3; ++ch) {
    EXPECT_EQ(g.gain[ch], 0);
    EXPECT_EQ(g.offset[ch], 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, Shutter, ::testing::ValuesIn(kShutterCases));

TEST_F(DiagnosticsTest, FocusTestSweepsEveryFocusPosition) {
  Attach("neg");
  debug = 1;
  OutputCapture out;
  EXPECT_EQ(FocusTest(), 0);
  EXPECT_EQ(debug, 1);
  EXPECT_EQ(g.debug_stack, 0);
  debug = 0;
  const auto lines = Lines(out.Take(), "Focus = ");
  ASSERT_EQ(lines.size(), 126u);
  EXPECT_EQ(lines.front().rfind("Focus =   75, R = ", 0), 0u);
  EXPECT_EQ(lines.back().rfind("Focus =  200, R = ", 0), 0u);
  for (int ch = 0; ch < 3; ++ch) EXPECT_EQ(g.shutter[ch], 500);
}

// ---- FocusExposureTest and FrameTest ---------------------------------------------------

struct AfAeCase {
  const char* holder;
  const char* faults;
  int passes;     // "SensorGain" lines
  int summaries;  // of those, with the four lines on the buffer
};

const AfAeCase kAfAeCases[] = {
    {"neg", nullptr, 5, 5},
    {"pos", nullptr, 5, 5},
    // The failed read leaves no buffer: the pass prints its heading only,
    // and the abort it raises ends the sweep.
    {"neg", "read_fail=28@1", 1, 0},
    {"none", nullptr, 0, 0},
};

class AfAe : public DiagnosticsTest, public ::testing::WithParamInterface<AfAeCase> {};

TEST_P(AfAe, SummarisesEachPass) {
  const AfAeCase& c = GetParam();
  Attach(c.holder, c.faults);
  OutputCapture out;
  EXPECT_EQ(FocusExposureTest(), 0);
  const std::string text = out.Take();
  EXPECT_EQ(Count(text, "SensorGain = "), c.passes);
  EXPECT_EQ(Count(text, "\nmargin "), c.summaries);
  EXPECT_EQ(Count(text, "\nscanned "), c.summaries);
  EXPECT_EQ(Count(text, "\nMin/max       "), c.summaries);
  EXPECT_EQ(Count(text, "\nDiff 0 totals  "), c.summaries);
  if (c.passes == 5) {
    EXPECT_NE(text.find("SensorGain = 1000/1000\n"), std::string::npos);
  }
  if (c.passes == 0) {
    EXPECT_EQ(text, "No film holder\n");
    EXPECT_FALSE(VisibleLampOn());
  }
  // The scanned pixels brighten with the shutter time (means of red).
  if (c.summaries == 5) {
    const auto scanned = Lines(text, "scanned ");
    const unsigned first = std::stoul(scanned.front().substr(scanned.front().find("= ") + 2), nullptr, 16);
    const unsigned last = std::stoul(scanned.back().substr(scanned.back().find("= ") + 2), nullptr, 16);
    EXPECT_LT(first, last);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, AfAe, ::testing::ValuesIn(kAfAeCases));

TEST_F(DiagnosticsTest, FrameWordSendsEachFrameValue) {
  Attach("neg");
  g.frame_setting = 7;
  DirectClearLog();
  OutputCapture out;
  EXPECT_EQ(LUM_ProcessWord("frame"), 0);
  std::vector<int> frames, head;
  for (int i = 0; i < DirectCommandCount(); ++i) {
    const auto b = DirectBlock(i);
    if (b[0] == kOpSetFrame) frames.push_back(b[1]);
    if (b[0] == kOpMovePosition && b[1] == 0 && b[2] == 4) head.push_back(b[3] << 8 | b[4]);
  }
  EXPECT_EQ(frames, (std::vector<int>{0, 1, 2, 3, 4}));
  EXPECT_EQ(head, (std::vector<int>{4000, 4000, 4000, 4000, 4000}));
  EXPECT_EQ(g.frame_setting, 7);  // SET FRAME went straight to the scanner
  EXPECT_EQ(g.scan_record.bits_per_sample, 8);
  EXPECT_EQ(g.scan_record.num_scanlines, 1000u);
}

// ---- ScanModeTest ----------------------------------------------------------------

TEST(SwapSampleBytes, FirstByteBecomesTheHighByte) {
  uint8_t data[] = {0x12, 0xF0, 0xF0, 0x12, 0x7F};
  SwapSampleBytes(data, sizeof data);
  uint16_t a, b;
  std::memcpy(&a, data, 2);
  std::memcpy(&b, data + 2, 2);
  EXPECT_EQ(a, 0x12F0);  // little-endian host
  EXPECT_EQ(b, 0xF012);
  EXPECT_EQ(data[4], 0x7F);  // an odd last byte stays
}

// Every file name the four sweeps use.
std::vector<std::string> ModeNames(const std::string& stem) {
  std::vector<std::string> names;
  char name[512];
  for (int j = 0; j < 256; ++j) {
    std::snprintf(name, sizeof name, "%sEx%02Xx%02X.tif", stem.c_str(), 0, j);
    names.push_back(name);
    std::snprintf(name, sizeof name, "%s8x%02Xx%02X.tif", stem.c_str(), 3, j);
    names.push_back(name);
    std::snprintf(name, sizeof name, "%s8x%02Xx%02X.tif", stem.c_str(), j, 0);
    names.push_back(name);
    std::snprintf(name, sizeof name, "%sEx%02Xx%02X.tif", stem.c_str(), j, 0);
    names.push_back(name);
  }
  return names;
}

TEST_F(DiagnosticsTest, ModesContinuesAnInterruptedRun) {
  TempDir dir;
  const std::string stem = dir.path() + "/-mode";
  // Left to scan: sweep 1 with byte 37 FFh, sweep 4 with format 21h (odd:
  // bytes swapped), and sweeps 3 and 4 with formats the scanner refuses.
  const std::set<std::string> open = {stem + "ExFFx00.tif", stem + "Ex00xFF.tif",
                                      stem + "Ex21x00.tif", stem + "8x7Fx00.tif"};
  for (const auto& name : ModeNames(stem))
    if (!open.count(name)) std::ofstream(name) << "kept";

  // The first run is interrupted by a failed read at its first step: that
  // step leaves no file.
  Attach("neg", "read_fail=28@1");
  {
    OutputCapture out;
    EXPECT_EQ(ScanModeTest(stem.c_str()), 0);
  }
  for (const auto& name : open) EXPECT_FALSE(std::filesystem::exists(name)) << name;

  // The second run scans only what is missing.
  DetachDirectScanner();
  Attach("neg");
  DirectClearLog();
  OutputCapture out;
  EXPECT_EQ(ScanModeTest(stem.c_str()), 0);
  int scans = 0;
  for (int i = 0; i < DirectCommandCount(); ++i)
    scans += DirectOpcode(i) == kOpScan;
  EXPECT_EQ(scans, 2);
  for (const char* made : {"Ex00xFF.tif", "Ex21x00.tif"})
    EXPECT_EQ(ReadFile(stem + made).rfind("II*", 0), 0u) << made;
  EXPECT_FALSE(std::filesystem::exists(stem + "8x7Fx00.tif"));
  EXPECT_FALSE(std::filesystem::exists(stem + "ExFFx00.tif"));
  for (const auto& name : ModeNames(stem)) {
    if (!open.count(name)) {
      EXPECT_EQ(ReadFile(name), "kept") << name;
    }
  }
}

}  // namespace
}  // namespace lumbra::test
