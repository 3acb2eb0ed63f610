// The scan reader: the consumer's arithmetic and registration on buffers the
// test builds (against a sample-by-sample model of the same rules), and
// whole reads from the virtual scanner through the reader thread: colour
// registration of a real edge, chunking, raw files, aborts, failed READs and
// refused geometries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "acquisition/raw_format.h"
#include "acquisition/scan_buffer.h"
#include "acquisition/scan_consumer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "platform/event.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

// ---------------------------------------------------------------------------
// The consumer on buffers built by the test.

struct Model {
  std::vector<uint8_t> data;
  uint32_t num_scanlines = 0;
  uint32_t sample_min = 0xFFFF, sample_max = 0, sample_average = 0;
  uint32_t underflows = 0, overflows = 0;
  int64_t worst = 0;
  uint32_t worst_column = 0, worst_line = 0;
};

int ModelShift(int lpi) {
  return lpi == 500 ? 1 : lpi == 1000 ? 2 : lpi == 2000 ? 4 : lpi == 4000 ? 8 : 0;
}

// The rules sample by sample, as a reading of them that shares nothing
// with the vectorised code: passes of pass_lines lines, colour counter
// reset per pass, destination = index + offset of the colour.
Model RunModel(std::vector<uint8_t> data, uint32_t lines, uint32_t line_bytes, int bits,
               bool calibrate, int lpi, bool raw, bool reverse, uint32_t pass_lines) {
  Model m;
  const uint32_t bps = (bits + 7) / 8;
  const int64_t S = line_bytes / bps;
  const int64_t h = raw ? 0 : ModelShift(lpi);
  int64_t off[3] = {0, -h * S, 0};
  off[reverse ? 0 : 2] -= 2 * h * S;
  m.num_scanlines = lines > 2 * h ? lines - static_cast<uint32_t>(2 * h) : 0;
  uint64_t sum = 0, count = 0;
  int64_t line = 0, i = 0;
  auto get = [&](int64_t at) -> int64_t {
    if (bps == 1) return data[at];
    uint16_t v;
    std::memcpy(&v, &data[2 * at], 2);
    return v;
  };
  auto put = [&](int64_t at, int64_t v) {
    if (bps == 1) {
      data[at] = static_cast<uint8_t>(v);
    } else {
      uint16_t w = static_cast<uint16_t>(v);
      std::memcpy(&data[2 * at], &w, 2);
    }
  };
  for (uint32_t first = 0; first < lines; first += pass_lines) {
    const uint32_t n = std::min(pass_lines, lines - first);
    int64_t col = 0, colour = 0;
    for (int64_t s = 0; s < n * S; ++s) {
      int64_t v = get(i);
      if (bits == 14) v *= 4;
      m.sample_min = std::min<uint32_t>(m.sample_min, static_cast<uint32_t>(v));
      m.sample_max = std::max<uint32_t>(m.sample_max, static_cast<uint32_t>(v));
      sum += static_cast<uint64_t>(v);
      ++count;
      if (calibrate && bps == 2 && col >= g.first_sample) {
        v += g.pixel_cal[col].offset;
        if (v < 0) {
          if (v < m.worst) {
            m.worst = v;
            m.worst_column = static_cast<uint32_t>(col);
            m.worst_line = static_cast<uint32_t>(line);
          }
          v = 0;
          ++m.underflows;
        } else {
          v = (v * g.pixel_cal[col].multiplier + 8192) >> 14;
          if (g.boost[colour] > 256) v = v * g.boost[colour] >> 8;
          if (v > 65535) {
            v = 65535;
            ++m.overflows;
          }
        }
      }
      if (i + off[colour] >= 0) put(i + off[colour], v);
      if (++col == S) {
        col = 0;
        ++line;
      }
      colour = (colour + 1) % 3;
      ++i;
    }
  }
  m.sample_average = static_cast<uint32_t>((sum / count) & 0xFFFF);
  m.data = std::move(data);
  return m;
}

// Runs the consumer over a copy of data in passes of pass_lines.
ScanRecord RunConsumer(std::vector<uint8_t>* data, uint32_t lines, uint32_t line_bytes,
                       int bits, bool calibrate, int lpi, bool raw, bool reverse,
                       uint32_t pass_lines, ScanConsumer* out) {
  ScanRecord r{};
  r.num_scanlines = lines;
  r.bytes_per_scanline = line_bytes;
  r.reverse = reverse;
  EXPECT_EQ(BeginConsume(out, &r, data->data(), bits, calibrate, lpi, raw), 0);
  for (uint32_t first = 0; first < lines; first += pass_lines) {
    const uint32_t n = std::min(pass_lines, lines - first);
    ConsumePass(out, first * line_bytes, n * line_bytes);
  }
  FinishConsume(out);
  EndConsume(out);
  return r;
}

// The lines registration fills, the statistics and the underflow report of
// a consumer run against those of the model.
void ExpectModel(const std::vector<uint8_t>& data, const Model& m, const ScanRecord& r,
                 const ScanConsumer& consumer, uint32_t line_bytes) {
  ASSERT_EQ(r.num_scanlines, m.num_scanlines);
  for (uint32_t line = 0; line < m.num_scanlines; ++line) {
    const size_t at = size_t{line} * line_bytes;
    ASSERT_EQ(0, std::memcmp(&data[at], &m.data[at], line_bytes)) << "line " << line;
  }
  EXPECT_EQ(r.sample_min, m.sample_min);
  EXPECT_EQ(r.sample_max, m.sample_max);
  EXPECT_EQ(r.sample_average, m.sample_average);
  EXPECT_EQ(consumer.underflows, m.underflows);
  EXPECT_EQ(consumer.overflows, m.overflows);
  EXPECT_EQ(consumer.worst, m.worst);
  EXPECT_EQ(consumer.worst_column, m.worst_column);
  EXPECT_EQ(consumer.worst_line, m.worst_line);
}

class ConsumerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::memset(&g, 0, sizeof g);
    g.first_sample = 120;
    ResetPixelCal();
    for (int& b : g.boost) b = 256;
  }
};

struct ModelCase {
  const char* name;
  int bits;
  uint32_t pixels;  // per colour, reference pixels included
  uint32_t extra;   // samples beyond whole pixels (a line not of whole pixels)
  uint32_t lines;
  bool calibrate;
  int lpi;
  bool reverse;
  bool raw;
  uint32_t pass_lines;
  bool wide;        // multipliers beyond what 32-bit products hold
  int boost[3];
};

class ConsumerModelTest : public ConsumerTest, public ::testing::WithParamInterface<ModelCase> {};

TEST_P(ConsumerModelTest, MatchesTheSampleBySampleRules) {
  const ModelCase& c = GetParam();
  std::mt19937 rng(42);
  for (int k = 0; k < kPixelCalEntries; ++k) {
    g.pixel_cal[k].offset = static_cast<int32_t>(rng() % 4000) - 3000;
    g.pixel_cal[k].multiplier = 8000 + static_cast<int32_t>(rng() % (c.wide ? 40000 : 24767));
  }
  for (int i = 0; i < 3; ++i) g.boost[i] = c.boost[i];
  const uint32_t bps = (c.bits + 7) / 8;
  const uint32_t samples = 3 * c.pixels + c.extra;
  const uint32_t line_bytes = samples * bps;
  std::vector<uint8_t> data(size_t{line_bytes} * c.lines);
  const uint32_t top = c.bits == 8 ? 0xFF : c.bits == 14 ? 0x3FFF : 0xFFFF;
  for (size_t i = 0; i < data.size(); i += bps) {
    uint32_t v = rng() % (top + 1);
    std::memcpy(&data[i], &v, bps);  // little-endian
  }
  Model m = RunModel(data, c.lines, line_bytes, c.bits, c.calibrate, c.lpi, c.raw, c.reverse,
                     c.pass_lines);
  ScanConsumer consumer;
  ScanRecord r = RunConsumer(&data, c.lines, line_bytes, c.bits, c.calibrate, c.lpi, c.raw,
                             c.reverse, c.pass_lines, &consumer);

  ExpectModel(data, m, r, consumer, line_bytes);
  EXPECT_EQ(r.line_shift, c.raw ? 0 : ModelShift(c.lpi));
  EXPECT_EQ(r.lines_done, m.num_scanlines);
  if (c.calibrate && c.bits > 8) {
    EXPECT_GT(m.underflows, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsumerModelTest,
    ::testing::Values(
        ModelCase{"forward16", 16, 1040, 0, 40, true, 4000, false, false, 16, false, {256, 256, 256}},
        ModelCase{"reverse14Boost", 14, 1040, 0, 41, true, 4000, true, false, 7, false, {200, 512, 300}},
        ModelCase{"wideTables", 16, 1040, 0, 40, true, 4000, false, false, 16, true, {256, 300, 40000}},
        ModelCase{"uncalibrated14At500", 14, 100, 0, 30, false, 500, false, false, 3, false, {512, 512, 512}},
        ModelCase{"eightBitReverse", 8, 1040, 0, 40, true, 4000, true, false, 16, false, {512, 512, 512}},
        ModelCase{"eightBitOddLine", 8, 100, 1, 33, false, 2000, false, false, 5, false, {256, 256, 256}},
        ModelCase{"oddLine16", 16, 100, 2, 40, true, 4000, false, false, 5, false, {256, 400, 256}},
        ModelCase{"oddLine14Reverse", 14, 100, 1, 30, true, 1000, true, false, 16, false, {256, 256, 256}},
        ModelCase{"rawFileNoShift", 16, 100, 0, 40, true, 4000, false, true, 16, false, {256, 256, 256}},
        ModelCase{"thumbnailNoShift", 16, 100, 0, 20, true, 160, false, false, 16, false, {256, 256, 256}},
        ModelCase{"shorterThanShift", 16, 100, 0, 10, true, 4000, false, false, 16, false, {256, 256, 256}}),
    [](const auto& info) { return std::string(info.param.name); });

// A frame as the program reads it (14 bits, calibrated, one colour boosted,
// 4000 lpi) with an odd number of lines and of pixels, in both directions:
// every byte the consumer leaves against the model. The lines registration
// leaves over keep their own corrected samples, as the model gives them
// without registration. Sanitizer builds, where the model alone would take
// most of a minute, use a smaller frame of odd sizes.
TEST_F(ConsumerTest, FrameMatchesTheModelInBothDirections) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const uint32_t lines = 1201, pixels = 1001;
#else
  const uint32_t lines = 5905, pixels = 4039;  // the correction table covers 4040
#endif
  const uint32_t line_bytes = 3 * pixels * 2;
  uint32_t x = 3;
  auto next = [&x] { return x = x * 1664525u + 1013904223u; };
  for (int k = 0; k < kPixelCalEntries; ++k) {
    g.pixel_cal[k].offset = -static_cast<int32_t>(next() >> 16) % 400;
    g.pixel_cal[k].multiplier = 16384 + static_cast<int32_t>((next() >> 16) % 6000);
  }
  g.boost[2] = 300;
  std::vector<uint8_t> frame(size_t{line_bytes} * lines);
  for (size_t i = 0; i < frame.size(); i += 2) {
    const uint16_t v = static_cast<uint16_t>((next() >> 16) & 0x3FFF);
    std::memcpy(&frame[i], &v, 2);
  }
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse ? "reverse" : "forward");
    std::vector<uint8_t> data = frame;
    const Model m = RunModel(frame, lines, line_bytes, 14, true, 4000, false, reverse, 16);
    ScanConsumer consumer;
    const ScanRecord r =
        RunConsumer(&data, lines, line_bytes, 14, true, 4000, false, reverse, 16, &consumer);
    ASSERT_EQ(m.num_scanlines, lines - 16);
    ExpectModel(data, m, r, consumer, line_bytes);
    const size_t rest = size_t{r.num_scanlines} * line_bytes;
    const Model own = RunModel(std::vector<uint8_t>(frame.begin() + rest, frame.end()), 16,
                               line_bytes, 14, true, 0, false, reverse, 16);
    EXPECT_TRUE(std::equal(data.begin() + rest, data.end(), own.data.begin()));
    EXPECT_GT(m.underflows, 0u);
    EXPECT_GT(m.overflows, 0u);
  }
}

// Hand-worked corrections of one red image sample (column 120).
struct Correction {
  const char* name;
  int bits;
  uint16_t sample;
  int32_t offset, multiplier, boost;
  uint16_t expected;
  uint32_t underflows, overflows;
};

class CorrectionTest : public ConsumerTest, public ::testing::WithParamInterface<Correction> {};

TEST_P(CorrectionTest, GivesTheWorkedValue) {
  const Correction& c = GetParam();
  g.pixel_cal[120] = {c.offset, c.multiplier};
  g.boost[0] = c.boost;
  // The reference samples carry a table entry that would double them: they
  // must come out as read.
  for (int k = 0; k < 120; ++k) g.pixel_cal[k] = {100, 32768};
  std::vector<uint16_t> line(123, 0);
  line[0] = 1000;
  line[120] = c.sample;
  std::vector<uint8_t> data(line.size() * 2);
  std::memcpy(data.data(), line.data(), data.size());
  ScanConsumer consumer;
  RunConsumer(&data, 1, static_cast<uint32_t>(data.size()), c.bits, true, 0, false, false, 16,
              &consumer);
  std::memcpy(line.data(), data.data(), data.size());
  EXPECT_EQ(line[120], c.expected);
  EXPECT_EQ(line[0], c.bits == 14 ? 4000 : 1000);
  EXPECT_EQ(consumer.underflows, c.underflows);
  EXPECT_EQ(consumer.overflows, c.overflows);
}

INSTANTIATE_TEST_SUITE_P(
    Worked, CorrectionTest,
    ::testing::Values(
        Correction{"offsetOnly", 16, 1000, -100, 16384, 256, 900, 0, 0},
        Correction{"fourteenBitScaled", 14, 1000, -100, 16384, 256, 3900, 0, 0},
        Correction{"rounded", 16, 3, 0, 8192, 256, 2, 0, 0},
        Correction{"multiplied", 16, 10000, 0, 24576, 256, 15000, 0, 0},
        Correction{"underflow", 16, 1000, -2000, 16384, 256, 0, 1, 0},
        Correction{"overflow", 16, 40000, 0, 32768, 256, 65535, 0, 1},
        Correction{"boostBelowOneIgnored", 16, 1000, 0, 16384, 200, 1000, 0, 0},
        Correction{"boostDoubles", 16, 1000, 0, 16384, 512, 2000, 0, 0},
        Correction{"boostOverflows", 16, 40000, 0, 16384, 512, 65535, 0, 1},
        // Tables whose 32-bit products fit but whose entries do not fit
        // 16 bits: an offset below -32768, a multiplier above 4.0.
        Correction{"offsetBeyondSixteenBits", 16, 50000, -40000, 24576, 256, 15000, 0, 0},
        Correction{"multiplierBeyondSixteenBits", 16, 40000, -32768, 65537, 256, 28928, 0, 0},
        // Products beyond 32 bits clip instead of wrapping round.
        Correction{"hugeMultiplier", 16, 65535, 0, 40000, 256, 65535, 0, 1},
        Correction{"negativeMultiplier", 16, 1000, 0, -16384, 256, 0, 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ConsumerTest, NothingIsCorrectedWithoutCalibrateOrInEightBits) {
  for (auto& e : g.pixel_cal) e = {-5000, 8192};
  for (int bits : {8, 16}) {
    std::vector<uint8_t> data(300 * 2);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    const std::vector<uint8_t> before = data;
    ScanConsumer consumer;
    const uint32_t line_bytes = bits == 8 ? 600 : 600;
    RunConsumer(&data, 1, line_bytes, bits, bits == 8, 0, false, false, 16, &consumer);
    EXPECT_EQ(data, before) << bits;
    EXPECT_EQ(consumer.underflows, 0u);
  }
}

TEST_F(ConsumerTest, StatisticsOfFourteenBitInputAreScaled) {
  std::vector<uint16_t> line = {1, 2, 3, 4, 5, 6};
  std::vector<uint8_t> data(12);
  std::memcpy(data.data(), line.data(), 12);
  ScanConsumer consumer;
  ScanRecord r = RunConsumer(&data, 1, 12, 14, true, 0, false, false, 16, &consumer);
  EXPECT_EQ(r.sample_min, 4);
  EXPECT_EQ(r.sample_max, 24);
  EXPECT_EQ(r.sample_average, 14);
  EXPECT_EQ(consumer.count, 6u);
}

TEST_F(ConsumerTest, WorstUnderflowIsTheFirstLowestSample) {
  // Two lines of 126 samples: six image samples each.
  std::vector<uint16_t> lines(252, 100);
  g.pixel_cal[121].offset = -150;  // line 0 and 1: -50
  lines[126 + 124] = 20;           // line 1, column 124: 20 - 100 = -80
  lines[126 + 125] = 20;           // the same value later: not the worst
  g.pixel_cal[124].offset = -100;
  g.pixel_cal[125].offset = -100;
  std::vector<uint8_t> data(lines.size() * 2);
  std::memcpy(data.data(), lines.data(), data.size());
  ScanConsumer consumer;
  RunConsumer(&data, 2, 252, 16, true, 0, false, false, 16, &consumer);
  EXPECT_EQ(consumer.underflows, 4u);  // column 121 twice, 124 and 125 on line 1
  EXPECT_EQ(consumer.worst, -80);
  EXPECT_EQ(consumer.worst_column, 124u);
  EXPECT_EQ(consumer.worst_line, 1u);
}

// ---------------------------------------------------------------------------
// Whole reads from the virtual scanner.

constexpr int kWidth = 400;  // pixels: lines of (40 + 400) x 3 samples
constexpr uint32_t kLineBytes16 = (40 + kWidth) * 3 * 2;

int progress_abort_at = -1;
void AbortAtProgress(void* record) {
  auto* p = static_cast<Progress*>(record);
  if (progress_abort_at >= 0 && p->value >= progress_abort_at)
    abort_flag.store(kAbortRequested);
}

class ReadScanTest : public ::testing::Test {
 protected:
  void SetUp() override { Attach(nullptr); }

  void Attach(const char* faults) {
    FreeScanBuffer(&g.scan_record);
    ASSERT_TRUE(AttachDirectScanner({{"VSCAN_HOLDER", "neg"},
                                                  {"VSCAN_LAMP_ON", "100"},
                                                  {"VSCAN_SEED", "1"},
                                                  {"VSCAN_FAULTS", faults}}));
    platform::EventClose(event_);
    event_ = platform::EventCreate();
    SetDefaults(65536, event_);
    abort_flag.store(0);
    progress_function = nullptr;
    progress_abort_at = -1;
  }

  void TearDown() override {
    FreeScanBuffer(&g.scan_record);
    DetachDirectScanner();
    platform::EventClose(event_);
    abort_flag.store(0);
    progress_function = nullptr;
  }

  // Window of `lines` lines ending at carriage position `carriage`, 14-bit
  // data, started; the lamp on or off.
  void StartScanAt(int carriage, int lines, int frame, bool lamp) {
    ASSERT_EQ(SetLamp(lamp ? 1 : 0, 0), 0);
    ASSERT_EQ(MovePosition(1, 4, carriage), 0);
    ASSERT_EQ(SelectFrame(frame), 0);
    g.frame_setting = frame;
    ASSERT_EQ(SetWindow(4000, 4000, 0, 0, kWidth, lines, 14), 0);
    ScanModeInfo mode{};
    ASSERT_EQ(GetScanModeInfo(&mode), 0);
    mode.scanning_speed = 2;
    mode.unknown2[4] = 0;  // data format: 14 bits
    for (int c = 0; c < 3; ++c) {
      mode.gain[c] = 0;
      mode.offset[c] = 0;
      mode.shutter[c] = 300;
    }
    ASSERT_EQ(DefineScanMode(&mode), 0);
    ASSERT_EQ(StartScan(), 0);
  }

  int CountOpcode(int opcode) const {
    int n = 0;
    for (int i = 0; i < DirectCommandCount(); ++i)
      n += DirectOpcode(i) == opcode;
    return n;
  }
  int LastOpcode() const {
    return DirectOpcode(DirectCommandCount() - 1);
  }

  // Mean of one colour's image samples on a line of the buffer.
  double Mean(uint32_t line, int colour) const {
    const auto* s = reinterpret_cast<const uint16_t*>(scan_buffer) +
                    size_t{line} * (g.scan_record.bytes_per_scanline / 2);
    double sum = 0;
    for (int p = 40; p < 40 + kWidth; ++p) sum += s[p * 3 + colour];
    return sum / kWidth;
  }

  // First line at which a colour crosses halfway between its first and last line.
  int EdgeLine(int colour) const {
    const uint32_t n = g.scan_record.num_scanlines;
    const double a = Mean(0, colour), b = Mean(n - 1, colour), mid = (a + b) / 2;
    for (uint32_t line = 0; line < n; ++line)
      if ((Mean(line, colour) - mid) * (a - mid) < 0) return static_cast<int>(line);
    return -1;
  }

  int event_ = -1;
  OutputCapture output_;
};

// The clear opening of the holder ends at carriage unit 48 (0.08 units per
// line at 4000 lpi). A window of 200 lines ending at 56 has the edge at line
// 100: red meets it first, green 8 and blue 16 lines later (forward); in a
// reverse scan blue first. Registered, the three colours agree.
TEST_F(ReadScanTest, RegistrationPutsAHorizontalEdgeOnOneLine) {
  struct Case {
    int frame;
    int lpi;
    int edge[3];
  } cases[] = {
      {0, 0, {100, 108, 116}},
      {0, 4000, {100, 100, 100}},
      {1, 0, {100, 92, 84}},
      {1, 4000, {84, 84, 84}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "frame " << c.frame << " lpi " << c.lpi);
    Attach(nullptr);
    StartScanAt(56, 200, c.frame, true);
    ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 0, c.lpi, nullptr), 0);
    EXPECT_EQ(g.scan_record.num_scanlines, c.lpi ? 184u : 200u);
    EXPECT_EQ(g.scan_record.line_shift, c.lpi ? 8 : 0);
    EXPECT_EQ(g.scan_record.reverse, c.frame);
    for (int colour = 0; colour < 3; ++colour)
      EXPECT_NEAR(EdgeLine(colour), c.edge[colour], 1) << "colour " << colour;
  }
}

TEST_F(ReadScanTest, WholeLinesPerReadAtAnyTransferLimit) {
  // Lamp off: the dark signal and its noise do not depend on the time, so
  // every fresh device delivers the same bytes for the same scan.
  const uint32_t lines = 120;
  std::vector<uint8_t> reference;
  for (uint32_t max_transfer : {65536u, 7777u, kLineBytes16 * 3 + 1, kLineBytes16}) {
    SCOPED_TRACE(max_transfer);
    Attach(nullptr);
    g.max_transfer = max_transfer;
    StartScanAt(600, lines, 0, false);
    ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 0, 0, nullptr), 0);
    const ScanRecord& r = g.scan_record;
    const uint32_t total = lines * kLineBytes16;
    EXPECT_EQ(r.buffer_bytes, total);
    EXPECT_EQ(r.bytes_read, total);
    EXPECT_EQ(r.bytes_per_scanline, kLineBytes16);
    EXPECT_EQ(r.chunk_bytes, max_transfer / kLineBytes16 * kLineBytes16);
    EXPECT_EQ(CountOpcode(kOpRead), static_cast<int>((total + r.chunk_bytes - 1) / r.chunk_bytes));
    EXPECT_EQ(r.reader_state, 1);
    std::vector<uint8_t> got(scan_buffer, scan_buffer + total);
    if (reference.empty())
      reference = got;
    else
      EXPECT_TRUE(got == reference);
  }
}

TEST_F(ReadScanTest, CalibratedReadCountsUnderflowsAndReportsThem) {
  for (int k = 120; k < kPixelCalEntries; ++k) g.pixel_cal[k] = {-70000, 16384};
  g.show_progress = 0;
  StartScanAt(56, 200, 0, true);
  ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 1, 4000, nullptr), 0);
  // Every image sample of the 200 lines read, before registration drops 16.
  const std::string out = output_.Take();
  const size_t at = out.find("Underflows = ");
  ASSERT_NE(at, std::string::npos) << out;
  int count = 0, worst = 0, pixel = -1, line = -1;
  char colour[8] = {};
  ASSERT_EQ(std::sscanf(out.c_str() + at, "Underflows = %d (worst = %d at %d %7s on line %d)",
                        &count, &worst, &pixel, colour, &line),
            5)
      << out;
  EXPECT_EQ(count, 240000);
  EXPECT_TRUE(worst < 0 && worst >= -70000) << worst;
  EXPECT_TRUE(pixel >= 0 && pixel < kWidth) << pixel;
  EXPECT_TRUE(std::string(colour) == "red" || std::string(colour) == "green" ||
              std::string(colour) == "blue")
      << colour;
  EXPECT_TRUE(line >= 0 && line < 200) << line;
  EXPECT_NE(out.find(")\r\n", at), std::string::npos);
  EXPECT_EQ(out.find("Reading"), std::string::npos);  // show_progress off
  const auto* s = reinterpret_cast<const uint16_t*>(scan_buffer);
  for (int k = 120; k < 1320; ++k) ASSERT_EQ(s[k], 0) << k;
  EXPECT_GT(s[0], 0);  // a reference sample: read, not corrected
}

TEST_F(ReadScanTest, ProgressAndStepSummary) {
  g.step = 1;
  StartScanAt(56, 120, 0, false);
  ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 0, 4000, nullptr), 0);
  const std::string out = output_.Take();
  EXPECT_NE(out.find("Reading 100%\r"), std::string::npos) << out;
  char summary[128];
  std::snprintf(summary, sizeof summary, "Samples = %d, min = %d, max = %d, average = %d\r\n",
                120 * 1320, g.scan_record.sample_min, g.scan_record.sample_max,
                g.scan_record.sample_average);
  EXPECT_NE(out.find(summary), std::string::npos) << out;
  EXPECT_EQ(g.scan_record.lines_done, 104u);

  // 100 lines or fewer: no percentage at all.
  g.step = 0;
  StartScanAt(56, 100, 0, false);
  ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 0, 0, nullptr), 0);
  EXPECT_EQ(output_.Take().find("Reading"), std::string::npos);
}

TEST_F(ReadScanTest, RawFileIsWrittenDuringTheRead) {
  TempDir dir;
  const std::string path = dir.path() + "/scan.dat";
  StartScanAt(56, 200, 0, true);
  ASSERT_EQ(ReadScan(&g.scan_record, 3, 14, 1, 4000, path.c_str()), 0);
  EXPECT_NE(output_.Take().find("** Raw file " + path + " created\r\n"), std::string::npos);
  const ScanRecord& r = g.scan_record;
  EXPECT_EQ(r.line_shift, 0);  // left to the writer of the picture
  EXPECT_EQ(r.num_scanlines, 200u);
  const std::string file = ReadFile(path);
  ASSERT_EQ(file.size(), kRawDataOffset + r.buffer_bytes);
  ScanRecord head;
  std::memcpy(&head, file.data(), sizeof head);
  EXPECT_EQ(head.header_size, 48u);
  EXPECT_EQ(0, std::memcmp(&head, &r, sizeof head));
  EXPECT_EQ(file.find_first_not_of('\0', 48), size_t{kRawDataOffset});
  EXPECT_EQ(0, std::memcmp(file.data() + kRawDataOffset, scan_buffer, r.buffer_bytes));

  // A name that cannot be created: said, and the read goes on without it.
  StartScanAt(56, 50, 0, true);
  const std::string bad = dir.path() + "/missing/scan.dat";
  EXPECT_EQ(ReadScan(&g.scan_record, 3, 14, 1, 4000, bad.c_str()), 0);
  EXPECT_NE(output_.Take().find("Raw file (" + bad + ") create failed !!!\r\n"),
            std::string::npos);
  EXPECT_EQ(g.scan_record.line_shift, 8);
}

TEST_F(ReadScanTest, AbortMidReadCancelsAndReleases) {
  TempDir dir;
  const std::string path = dir.path() + "/aborted.dat";
  progress_abort_at = 30;
  progress_function = &AbortAtProgress;
  g.progress.callback = 1;
  StartScanAt(56, 400, 0, true);
  const int reads_before = CountOpcode(kOpRead);
  EXPECT_EQ(ReadScan(&g.scan_record, 3, 14, 1, 4000, path.c_str()), -1);
  EXPECT_EQ(abort_flag.load(), kAbortRequested);
  EXPECT_EQ(LastOpcode(), kOpCancel);
  EXPECT_GT(CountOpcode(kOpRead), reads_before);
  EXPECT_EQ(scan_buffer, nullptr);
  EXPECT_EQ(g.scan_record.buffer, 0u);
  EXPECT_EQ(g.scan_record.buffer_bytes, 0u);
  EXPECT_LT(g.progress.value, 100);
  const std::string file = ReadFile(path);
  ASSERT_GE(file.size(), size_t{kRawDataOffset});
  EXPECT_EQ(file.substr(0, 4), std::string(4, '\0'));  // header_size left at 0
  EXPECT_EQ(debug, 0);  // the trace switch is restored
}

TEST_F(ReadScanTest, FailedReadIsFatal) {
  // 200 lines of 2640 bytes: 8 READs of 24 lines and a last one of 8.
  for (const char* fault : {"read_fail@1", "read_fail@4", "read_fail@9"}) {
    SCOPED_TRACE(fault);
    Attach(fault);
    StartScanAt(56, 200, 0, true);
    EXPECT_EQ(ReadScan(&g.scan_record, 3, 14, 1, 4000, nullptr), -1);
    EXPECT_EQ(abort_flag.load(), kAbortReadError);
    EXPECT_EQ(LastOpcode(), kOpCancel);
    EXPECT_EQ(scan_buffer, nullptr);
    EXPECT_EQ(g.scan_record.num_scanlines, 0u);
    EXPECT_NE(output_.Take().find("Fatal error in ReadScan !!!\r\n"), std::string::npos);
  }
}

TEST_F(ReadScanTest, UnreadableGeometriesAreRefused) {
  // A line longer than one transfer.
  g.max_transfer = 1000;
  StartScanAt(56, 50, 0, true);
  EXPECT_EQ(ReadScan(&g.scan_record, 3, 14, 0, 0, nullptr), -1);
  std::string out = output_.Take();
  EXPECT_NE(out.find("Scan line of 2640 bytes is longer than the largest transfer (1000 bytes)"
                     "\r\nFatal error in ReadScan !!!\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(abort_flag.load(), kAbortReadError);
  EXPECT_EQ(CountOpcode(kOpRead), 0);
  EXPECT_EQ(LastOpcode(), kOpCancel);

  // No scan started: nothing to read.
  Attach(nullptr);
  EXPECT_EQ(ReadScan(&g.scan_record, 3, 14, 0, 0, nullptr), -1);
  out = output_.Take();
  EXPECT_NE(out.find("Scan holds no samples (0 lines of 0 bytes)\r\nFatal error in ReadScan !!!\r\n"),
            std::string::npos)
      << out;
  EXPECT_EQ(scan_buffer, nullptr);
  EXPECT_EQ(CountOpcode(kOpRead), 0);
}

TEST(ScanBufferTest, AllocationRefusesEmptyAndOversizedGeometries) {
  ScanRecord r{};
  r.num_scanlines = 70000;
  r.bytes_per_scanline = 65536;  // 4.3 GB: beyond the 32-bit size field
  EXPECT_EQ(AllocScanBuffer(&r, 3, 14), 1);
  EXPECT_EQ(scan_buffer, nullptr);
  r.num_scanlines = 0;
  EXPECT_EQ(AllocScanBuffer(&r, 3, 14), 1);
  r.num_scanlines = 4;
  r.bytes_per_scanline = 6;
  r.stop_request = 1;
  ASSERT_EQ(AllocScanBuffer(&r, 3, 14), 0);
  EXPECT_EQ(r.buffer_bytes, 24u);
  EXPECT_NE(r.buffer, 0u);
  EXPECT_EQ(r.bits_per_sample, 16);
  EXPECT_EQ(r.stop_request, 0);
  EXPECT_EQ(r.header_size, 48u);
  for (int i = 0; i < 24; ++i) EXPECT_EQ(scan_buffer[i], 0);
  FreeScanBuffer(&r);
  EXPECT_EQ(scan_buffer, nullptr);
  EXPECT_EQ(r.buffer, 0u);
  EXPECT_EQ(r.buffer_bytes, 0u);
}

}  // namespace
}  // namespace lumbra::test
