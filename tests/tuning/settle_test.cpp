// Measurement window, lamp settling and the first tuning stage on the device
// model.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "tuning/settle.h"

namespace lumbra::test {
namespace {

// Lamp waits and the settling period run on a fast clock.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "100", 1);

std::vector<std::string> lamp_texts;  // the "Lamp variation" progress texts
int lamp_lines = 0;                    // how many
int abort_after = 0;                   // abort at that many (0: never)

void CountLampLines(void*) {
  if (std::strncmp(g.progress.text, "Lamp variation = ", 17) != 0) return;
  lamp_texts.push_back(g.progress.text);
  if (++lamp_lines == abort_after) LUM_SetAbort();
}

// The brightness changes the lamp lines report, each line checked for its
// exact form.
std::vector<int> Variations(const std::vector<std::string>& texts) {
  std::vector<int> deltas;
  for (const std::string& t : texts) {
    int delta = 0;
    char form[64] = "";
    if (std::sscanf(t.c_str(), "Lamp variation = %d", &delta) == 1)
      std::snprintf(form, sizeof form, "Lamp variation = %d     \r", delta);
    EXPECT_EQ(t, form);
    deltas.push_back(delta);
  }
  return deltas;
}

// The watch ends at the first read that meets the settling test, whatever
// the values were (the lamp drifts on the device's scaled clock, so they
// depend on how long each read took): from the ninth read on, the brightness
// at least 20000 and its changes over the last eight reads no more than
// tolerance for each read beyond the eighth. The reads before the watch
// compared with nothing, so the changes add up to the last brightness.
void ExpectSettledAtTheEnd(const std::vector<int>& deltas, int tolerance, int last_brightness) {
  ASSERT_GE(deltas.size(), 9u);
  int brightness = 0;
  for (size_t i = 0; i < deltas.size(); ++i) {
    brightness += deltas[i];
    if (i < 8) continue;
    int changes = 0;
    for (size_t j = i - 7; j <= i; ++j) changes += std::abs(deltas[j]);
    const bool settled = brightness >= 20000 && changes <= tolerance * static_cast<int>(i - 8);
    EXPECT_EQ(settled, i + 1 == deltas.size())
        << "read " << i << ": brightness " << brightness << ", changes " << changes;
  }
  EXPECT_EQ(brightness, last_brightness);
}

class SettleTest : public ::testing::Test {
 protected:
  void Attach(const char* faults = nullptr, const char* lamp_on = "600") {
    (void)kFastClock;
    ASSERT_TRUE(AttachDirectScanner(
        {{"VSCAN_HOLDER", "neg"}, {"VSCAN_LAMP_ON", lamp_on}, {"VSCAN_FAULTS", faults}}));
    SetDefaults(65536, -1);
    abort_flag = 0;
    lamp_texts.clear();
    lamp_lines = 0;
    abort_after = 0;
    LUM_SetCallback(&CountLampLines);
  }
  void TearDown() override {
    LUM_SetCallback(nullptr);
    DetachDirectScanner();
    abort_flag = 0;
  }
  int SetFrameCommands() {
    int n = 0;
    for (int i = 0; i < DirectCommandCount(); ++i)
      n += DirectOpcode(i) == kOpSetFrame;
    return n;
  }
};

// The scanner's window, scan mode and frame value, as it reports them.
struct ScannerState {
  WindowInfo window;
  ScanModeInfo mode;
  int frame;
};

ScannerState ReadScannerState() {
  ScannerState s{};
  EXPECT_EQ(GetWindowInfo(&s.window), 0);
  EXPECT_EQ(GetScanModeInfo(&s.mode), 0);
  s.frame = ReportedFrame();
  return s;
}

void ExpectSameState(const ScannerState& a, const ScannerState& b) {
  EXPECT_EQ(std::memcmp(&a.window, &b.window, sizeof a.window), 0) << "window";
  EXPECT_EQ(std::memcmp(&a.mode, &b.mode, sizeof a.mode), 0) << "scan mode";
  EXPECT_EQ(a.frame, b.frame);
}

// A state the settling must not leave changed: a frame-scan window, odd
// exposure settings, and the given frame value.
ScannerState Prepare(int frame) {
  SetScanWindow(4000, 500, 0, 0, 4000, 800, 14);
  g.gain[0] = 47, g.gain[1] = 36, g.gain[2] = 11;
  g.offset[0] = -25, g.offset[1] = 7, g.offset[2] = 0;
  g.shutter[0] = 750, g.shutter[1] = 352, g.shutter[2] = 235;
  SetScanMode(4, DepthCode(), 1);
  SetFrame(frame);
  MoveTo(GainCalPosition());
  return ReadScannerState();
}

struct SettleCase {
  const char* name;
  int frame;            // frame value at the start
  const char* faults;   // injected into the device
  int abort_after;      // abort at this lamp line (0: never)
  int result;           // of SettleLamp
  int set_frames;       // SET FRAME commands sent
  bool settled;         // ended by the settling test
};

const SettleCase kSettleCases[] = {
    {"settles and restores frame 3", 3, nullptr, 0, 0, 2, true},
    {"frame already 12: no SET FRAME", 12, nullptr, 0, 0, 0, true},
    // Each 16-line read takes 8 READs of two lines; the 20th is in the
    // third read. A failed READ is a fatal read error, which raises the abort.
    {"a failed read ends the loop", 5, "read_fail=28@20", 0, 1, 2, false},
    {"an abort ends the loop", 5, nullptr, 4, 1, 2, false},
};

class SettleTable : public SettleTest, public ::testing::WithParamInterface<SettleCase> {};

TEST_P(SettleTable, RestoresTheScanner) {
  const SettleCase& c = GetParam();
  Attach(c.faults);
  const ScannerState before = Prepare(c.frame);
  Globals saved;
  std::memcpy(&saved, &g, sizeof g);
  abort_after = c.abort_after;
  DirectClearLog();
  debug = 1;
  OutputCapture out;

  EXPECT_EQ(SettleLamp(1), c.result);

  EXPECT_EQ(debug, 1);
  EXPECT_EQ(g.debug_stack, 0);
  EXPECT_EQ(SetFrameCommands(), c.set_frames);
  const int lamp_lines_seen = lamp_lines;
  abort_flag = 0;
  ExpectSameState(ReadScannerState(), before);
  // The exposure settings of the record are untouched.
  EXPECT_EQ(std::memcmp(saved.gain, g.gain, sizeof g.gain), 0);
  EXPECT_EQ(std::memcmp(saved.offset, g.offset, sizeof g.offset), 0);
  EXPECT_EQ(std::memcmp(saved.shutter, g.shutter, sizeof g.shutter), 0);
  EXPECT_EQ(std::memcmp(saved.boost, g.boost, sizeof g.boost), 0);
  EXPECT_EQ(std::memcmp(&saved.scan_mode, &g.scan_mode, sizeof g.scan_mode), 0);
  EXPECT_EQ(g.frame_setting, c.frame);
  if (c.settled) {
    // Nine reads at least, the last bright enough, ended by the settling
    // test, and the in-place lines on the console, nothing else.
    EXPECT_GE(lamp_lines_seen, 9);
    EXPECT_GE(g.scan_record.sample_average, 20000);
    ExpectSettledAtTheEnd(Variations(lamp_texts), 1, g.scan_record.sample_average);
    std::string lines;
    for (const std::string& t : lamp_texts) lines += t;
    EXPECT_EQ(out.Take(), lines);
  } else {
    EXPECT_EQ(lamp_lines_seen, c.abort_after ? c.abort_after : 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SettleTable, ::testing::ValuesIn(kSettleCases));

TEST_F(SettleTest, ADarkLightPathIsNeverAccepted) {
  // At the opaque bar the brightness stays far below 20000: however still
  // it is, only the abort ends the loop.
  Attach();
  MoveTo(OffsetCalPosition());
  abort_after = 40;
  EXPECT_EQ(SettleLamp(1), 1);
  EXPECT_EQ(lamp_lines, 40);
  EXPECT_LT(g.scan_record.sample_average, 20000);
}

TEST_F(SettleTest, AColdLampIsWatchedUntilItHasWarmed) {
  Attach(nullptr, "0");
  MoveTo(GainCalPosition());
  g.show_progress = 0;
  OutputCapture out;
  EXPECT_EQ(SettleLamp(1), 0);
  EXPECT_EQ(out.Take(), "");  // the in-place lines follow show_progress
  // Rising brightness keeps the history busy past the ninth read, for as
  // many reads as the lamp takes to warm on the scaled clock: the settling
  // test decides, read by read.
  const std::vector<int> deltas = Variations(lamp_texts);
  ExpectSettledAtTheEnd(deltas, 1, g.scan_record.sample_average);
  ASSERT_GE(deltas.size(), 10u);
  EXPECT_GT(deltas[1], 0);  // warming
}

TEST_F(SettleTest, PrepareTuningStartsFromNeutralSettings) {
  Attach();
  g.boost[1] = 300;
  g.pixel_cal[500] = {-40, 20000};
  EXPECT_EQ(PrepareTuning(3, 16), 0);
  for (int c = 0; c < 3; ++c) {
    EXPECT_EQ(g.gain[c], 0);
    EXPECT_EQ(g.offset[c], 0);
    EXPECT_EQ(g.shutter[c], 500);
    EXPECT_EQ(g.boost[c], 256);
  }
  EXPECT_EQ(g.pixel_cal[500].offset, 0);
  EXPECT_EQ(g.pixel_cal[500].multiplier, 16384);
  EXPECT_EQ(g.film_status.film_position, 34);
  EXPECT_EQ(g.frame_setting, 12);
  // The measurement window and the neutral scan mode at the tuning's speed
  // are in force afterwards.
  uint16_t xr, yr;
  uint32_t x, y, w, l;
  uint8_t bpp;
  ASSERT_EQ(GetWindow(&xr, &yr, &x, &y, &w, &l, &bpp), 0);
  EXPECT_EQ(xr, 4000);
  EXPECT_EQ(yr, 4000);
  EXPECT_EQ(w, 4000u);
  EXPECT_EQ(l, 16u);
  EXPECT_EQ(bpp, 14);
  ScanModeInfo m{};
  ASSERT_EQ(GetScanModeInfo(&m), 0);
  EXPECT_EQ(m.scanning_speed, 3);
  EXPECT_EQ(static_cast<int>(m.shutter[1]), 500);
  GetFilmStatus(&g.film_status);
  EXPECT_EQ(g.film_status.focus_position, 200);
}

}  // namespace
}  // namespace lumbra::test
