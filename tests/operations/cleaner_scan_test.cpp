// The cleaner scans' goals on the device model, with the operations' own
// steps on a small window of a frame: averaged passes lower the noise of a
// flat area by about sqrt(N) and keep an edge as sharp as one pass does,
// though the carriage starts each pass a little off; the infrared pass finds
// the dust, the cleaning fills it close to what a dust-free scan shows; and
// black-and-white film is left as it is, with its reason on the notice
// handle. The figures are printed for the record.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "develop/picture_view.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "operations/dust_cleaning.h"
#include "operations/frame_passes.h"
#include "operations/infrared_pass.h"
#include "support/capture.h"
#include "support/direct_scanner.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

// One colour channel of the picture in the scan buffer, lines x pixels.
struct Channel {
  uint32_t lines = 0, pixels = 0;
  std::vector<double> v;
  double At(uint32_t l, uint32_t p) const { return v[size_t{l} * pixels + p]; }
};

PictureView View() {
  return PictureView{scan_buffer, g.scan_record.num_scanlines, g.scan_record.bytes_per_scanline,
                     g.scan_record.bits_per_sample == 8 ? 1 : 2, g.first_sample / 3};
}

Channel Take(int c) {
  const PictureView view = View();
  Channel ch{view.lines, view.pixels(), {}};
  for (uint32_t l = 0; l < ch.lines; ++l)
    for (uint32_t p = 0; p < ch.pixels; ++p) ch.v.push_back(view.Get(l, p, c));
  return ch;
}

// The RMS of the difference of neighbouring lines at each pixel: the
// temporal noise where every line sees the same light (times sqrt 2).
double LineNoise(const Channel& ch) {
  double sum = 0;
  size_t n = 0;
  for (uint32_t l = 0; l + 1 < ch.lines; ++l)
    for (uint32_t p = 0; p < ch.pixels; ++p, ++n) sum += std::pow(ch.At(l + 1, p) - ch.At(l, p), 2);
  return std::sqrt(sum / n);
}

// The 10-90 % rise of the one edge along the lines, in lines, from the mean
// profile across the pixels; found by interpolation between lines.
double Rise(const Channel& ch) {
  std::vector<double> profile(ch.lines, 0.0);
  for (uint32_t l = 0; l < ch.lines; ++l) {
    for (uint32_t p = 0; p < ch.pixels; ++p) profile[l] += ch.At(l, p);
    profile[l] /= ch.pixels;
  }
  const double first = profile[2], last = profile[ch.lines - 3];
  auto crossing = [&](double fraction) {
    const double level = first + fraction * (last - first);
    for (uint32_t l = 1; l < ch.lines; ++l)
      if ((profile[l] - level) * (profile[l - 1] - level) <= 0 && profile[l] != profile[l - 1])
        return l - 1 + (level - profile[l - 1]) / (profile[l] - profile[l - 1]);
    return -1000.0;
  };
  return std::abs(crossing(0.9) - crossing(0.1));
}

class CleanerScanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    (void)kFastClock;
    ASSERT_EQ(getcwd(cwd_, sizeof cwd_), cwd_);
    ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  }
  void TearDown() override {
    FreeScanBuffer(&g.scan_record);
    DetachDirectScanner();
    EXPECT_EQ(chdir(cwd_), 0);
  }
  void Attach(std::initializer_list<std::pair<const char*, const char*>> env) {
    DetachDirectScanner();
    ASSERT_TRUE(AttachDirectScanner(env));
    SetDefaults(65536, -1);
    abort_flag.store(0);
    g.show_progress = 0;
    // The exposure of a calibrated slide scan, so that the clear film does
    // not clip.
    for (int c = 0; c < 3; ++c) g.shutter[c] = 300;
  }
  // The first pass of a frame scan over read's window, with the visible lamp.
  void ReadColour(const FrameRead& read) {
    ASSERT_EQ(WaitLamp(3), 0);
    SetScanMode(g.speed, DepthCode());
    SetScanWindow(4000, 4000, read.x, 0, read.width, read.length, g.in_bits);
    SetFrame(read.frame_value);
    MovePosition(kMoveHolder, kMoveTo, read.position);
    StartScan();
    ASSERT_EQ(ReadScan(&g.scan_record, 3, g.in_bits, 1, 4000, nullptr), 0);
  }

  TempDir dir_;
  char cwd_[4096];
};

TEST_F(CleanerScanTest, FourPassesQuarterTheNoiseAndKeepTheEdge) {
  Attach({{"VSCAN_HOLDER", "pos"}, {"VSCAN_SEED", "9"}, {"VSCAN_JITTER", "2"}, {"VSCAN_LAMP_ON", "100"}});
  OutputCapture out;
  NoticeCapture notices;
  // A flat area: the clear opening of the slide holder.
  const FrameRead flat{690, 0, 600, 512, 48};
  ReadColour(flat);
  const double one = LineNoise(Take(1));
  ASSERT_EQ(ReadFurtherPasses(flat, 4), 0);
  const double four = LineNoise(Take(1));
  // The white-to-black edge of frame 1, which the carriage's start error of
  // up to 2 lines moves in every pass.
  const FrameRead edge{382, 0, 600, 700, 128};
  ReadColour(edge);
  const double rise_one = Rise(Take(1));
  ASSERT_EQ(ReadFurtherPasses(edge, 4), 0);
  const double rise_four = Rise(Take(1));
  std::printf("noise: one pass %.1f, four passes %.1f, ratio %.2f; rise %.2f and %.2f lines\n", one,
              four, one / four, rise_one, rise_four);
  EXPECT_GT(one, 20.0);  // there is noise to lower
  EXPECT_GE(one / four, 0.9 * 2);
  EXPECT_GT(rise_one, 0.3);
  EXPECT_LT(rise_one, 4.0);
  EXPECT_LE(std::abs(rise_four - rise_one), 1.0);
  const std::string said = notices.Take();
  std::printf("%s", said.c_str());
  EXPECT_NE(said.find("4 passes averaged; lines off the first:"), std::string::npos);
}

// A window of slide frame 1's picture with its dust. The carriage misses it
// by up to 2 lines in every scan, so the infrared pass lies a fraction of a
// line or more off the colour picture, as it will on the hardware.
constexpr FrameRead kDustWindow{520, 0, 1200, 640, 320};

TEST_F(CleanerScanTest, DustIsFoundAndFilledAsADustFreeScanShowsIt) {
  // The dust-free scan of the window first, after the same steps, so that
  // the carriage misses the window by what it misses it by with the dust.
  Attach({{"VSCAN_HOLDER", "pos"}, {"VSCAN_SEED", "3"}, {"VSCAN_LAMP_ON", "100"}, {"VSCAN_JITTER", "2"}});
  {
    NoticeCapture quiet;
    InfraredPass unused;
    ASSERT_EQ(ReadInfraredPass(kDustWindow, dir_.path().c_str(), false, false, &unused), 0);
  }
  ReadColour(kDustWindow);
  const Channel clean[3] = {Take(0), Take(1), Take(2)};

  Attach({{"VSCAN_HOLDER", "pos"}, {"VSCAN_SEED", "3"}, {"VSCAN_LAMP_ON", "100"}, {"VSCAN_DUST", "2000"},
          {"VSCAN_JITTER", "2"}});
  OutputCapture out;
  NoticeCapture notices;
  InfraredPass ir;
  ASSERT_EQ(ReadInfraredPass(kDustWindow, dir_.path().c_str(), false, true, &ir), 0);
  ASSERT_TRUE(ir.looked);
  ReadColour(kDustWindow);
  const Channel dusty = Take(1);
  CleaningReport report;
  BitMask mask;
  ASSERT_EQ(CleanPicture(ir, &report, &mask), 0);
  ASSERT_TRUE(report.cleaned);
  const std::string errors = notices.Take();
  EXPECT_NE(errors.find("cleaned: "), std::string::npos) << errors;
  std::printf("%s", errors.c_str());

  // A dust pixel: one the dust darkens by a tenth or more in green. A clean
  // pixel: one it leaves as it is, within the noise (2 %, some ten times
  // the noise of a pixel here); those between are the dust's soft rim.
  uint64_t dust = 0, found = 0, free = 0, marked = 0, masked = 0;
  double error = 0, level = 0;
  const PictureView view = View();
  for (uint32_t l = 0; l < dusty.lines; ++l)
    for (uint32_t p = 0; p < dusty.pixels; ++p) {
      const double ratio = dusty.At(l, p) / clean[1].At(l, p);
      const bool is_marked = mask.Get(l, p);
      dust += ratio < 0.9;
      found += ratio < 0.9 && is_marked;
      free += ratio >= 0.99;
      marked += ratio >= 0.99 && is_marked;
      if (!is_marked) continue;
      ++masked;
      for (int c = 0; c < 3; ++c) {
        error += std::pow(view.Get(l, p, c) - clean[c].At(l, p), 2);
        level += clean[c].At(l, p);
      }
    }
  ASSERT_GT(dust, 500u);
  ASSERT_GT(masked, 0u);
  const double found_pct = 100.0 * found / dust, marked_pct = 100.0 * marked / free;
  const double rms_pct = 100.0 * std::sqrt(error / (3.0 * masked)) / (level / (3.0 * masked));
  std::printf("dust: %llu pixels, %.2f %% found; %.3f %% of clean pixels marked; RMS in the mask "
              "%.2f %% of its level\n",
              static_cast<unsigned long long>(dust), found_pct, marked_pct, rms_pct);
  EXPECT_GE(found_pct, 95.0);
  EXPECT_LT(marked_pct, 0.5);
  EXPECT_LT(rms_pct, 2.0);
}

TEST_F(CleanerScanTest, BlackAndWhiteFilmIsLeftAsItIsAndSaysWhy) {
  Attach({{"VSCAN_HOLDER", "pos"}, {"VSCAN_FILM_KIND", "bw"}, {"VSCAN_DUST", "2000"},
          {"VSCAN_LAMP_ON", "100"}});
  OutputCapture out;
  NoticeCapture notices;
  InfraredPass ir;
  ASSERT_EQ(ReadInfraredPass(kDustWindow, dir_.path().c_str(), false, true, &ir), 0);
  ReadColour(kDustWindow);
  const Channel before = Take(1);
  CleaningReport report;
  ASSERT_EQ(CleanPicture(ir, &report), 0);
  EXPECT_FALSE(report.cleaned);
  EXPECT_EQ(Take(1).v, before.v);
  const std::string errors = notices.Take();
  EXPECT_NE(errors.find("not cleaned: the infrared picture is dark over"), std::string::npos) << errors;
  EXPECT_NE(errors.find("black-and-white film"), std::string::npos) << errors;
}

}  // namespace
}  // namespace lumbra::test
