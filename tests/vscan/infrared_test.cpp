// The infrared lamp and what film does with its light.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include <tiffio.h>

#include "film.h"
#include "lamp.h"
#include "measure.h"

using namespace lumbra::test;

namespace {

// A fast clock lets the lamps warm up within a test; set before the clock
// reads its scale for the first time.
const int kFastClock = setenv("LUMBRA_TIME_SCALE", "1000", 1);

constexpr double kFullScale = 65532;  // 14-bit full scale on the 16-bit scale

Bytes GetLamp(vscan::Device* d) {
  Result r = In(d, {0xEA, 0, 0, 0, 0, 0, 0, 0, 0x0A, 0}, 10);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.data.size(), 10u);
  r.data.resize(10);
  return r.data;
}

DevicePtr Lit(const char* holder, bool visible, bool infrared, const char* film_kind = nullptr) {
  return lumbra::test::Lit({{"VSCAN_HOLDER", holder}, {"VSCAN_FILM_KIND", film_kind}}, visible,
                         infrared);
}

TEST(VscanInfrared, GetLampReportsTheInfraredLamp) {
  DevicePtr d(MakeDevice({}));
  ASSERT_EQ(Lamps(d.get(), false, true), 0);
  lumbra::platform::SleepMs(5000);
  Bytes r = GetLamp(d.get());
  EXPECT_EQ(r[0], 0);
  EXPECT_EQ(Get32(r, 1), 0u);
  EXPECT_EQ(r[5], 1);
  const uint32_t ir_seconds = Get32(r, 6);
  EXPECT_GE(ir_seconds, 5u);
  // Lighting the visible lamp too leaves the infrared on-time running.
  ASSERT_EQ(Lamps(d.get(), true, true), 0);
  r = GetLamp(d.get());
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[5], 1);
  EXPECT_GE(Get32(r, 6), ir_seconds);
  ASSERT_EQ(Lamps(d.get(), true, false), 0);
  r = GetLamp(d.get());
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[5], 0);
  EXPECT_EQ(Get32(r, 6), 0u);
}

TEST(VscanInfrared, InfraredLampSettlesWithinSecondsFromAboveItsSteadyLevel) {
  // At given device times, as the visible lamp's curve is tested.
  vscan::Lamp lamp;
  lamp.model = vscan::phys::kInfraredLamp;
  const uint64_t on_at = 1000000;
  vscan::LampSwitch(&lamp, true, on_at);
  const double cold = vscan::LampBrightness(lamp, on_at);
  EXPECT_GT(cold, 1.01);  // an LED gives more light cold
  EXPECT_LT(cold, 1.05);
  double last = cold;
  for (int s = 1; s <= 10; ++s) {
    const double b = vscan::LampBrightness(lamp, on_at + s * 1000);
    EXPECT_LT(b, last + 1e-4) << s;
    last = b;
  }
  EXPECT_NEAR(last, 1.0, 0.001);
  // Off gives no light; after a short pause it is warm still.
  vscan::LampSwitch(&lamp, false, on_at + 10000);
  EXPECT_EQ(vscan::LampBrightness(lamp, on_at + 11000), 0.0);
  vscan::LampSwitch(&lamp, true, on_at + 11000);
  EXPECT_LT(vscan::LampBrightness(lamp, on_at + 11000), cold - 0.01);
}

TEST(VscanInfrared, InfraredLightsEveryRowNearlyToFullScaleThroughTheClearOpening) {
  for (auto [holder, clear_pos, bar_pos] : {std::tuple{"neg", 34, 90}, {"pos", 674, 798}}) {
    auto d = Lit(holder, false, true);
    const Mode m = Shutter(890);
    Lines clear = Measure(d.get(), m, clear_pos);
    Lines bar = Measure(d.get(), m, bar_pos);
    double lo = 1e9, hi = 0;
    for (int c = 0; c < 3; ++c) {
      const double mean = clear.Mean(c);
      lo = std::min(lo, mean);
      hi = std::max(hi, mean);
      EXPECT_GT(mean, 0.75 * kFullScale) << holder << c;
      int peak = 0;
      for (int p = 0; p < clear.pixels(); ++p) peak = std::max(peak, clear.At(0, p, c));
      EXPECT_LT(peak, kFullScale) << holder << c;  // not clipped
      EXPECT_LT(bar.Mean(c), mean * 0.01) << holder << c;
    }
    EXPECT_GT(lo / hi, 0.9) << holder;  // the three rows see the infrared alike
  }
}

TEST(VscanInfrared, BothLampsAddTheirLight) {
  auto d = Lit("neg", false, true);
  const Mode m = Shutter(200);
  auto levels = [&] {
    Lines l = Measure(d.get(), m, 34);
    return std::vector<double>{l.Mean(0), l.Mean(1), l.Mean(2)};
  };
  auto infrared = levels();
  ASSERT_EQ(Lamps(d.get(), true, true), 0);
  lumbra::platform::SleepMs(30000);
  auto both = levels();
  ASSERT_EQ(Lamps(d.get(), true, false), 0);
  auto visible = levels();
  ASSERT_EQ(Lamps(d.get(), false, false), 0);
  auto dark = levels();
  for (int c = 0; c < 3; ++c) {
    EXPECT_GT(infrared[c] - dark[c], 0.2 * (visible[c] - dark[c])) << c;
    EXPECT_NEAR(both[c] - dark[c], (visible[c] - dark[c]) + (infrared[c] - dark[c]),
                0.01 * (both[c] - dark[c]))
        << c;
  }
}

// A frame scan of frame 1 at 500 lpi both ways (a pixel is 8 cells across),
// forward from its frame position.
constexpr int kCellsPerPixel = 8;
Lines Frame1(vscan::Device* d, const Mode& m, int frame_position) {
  EXPECT_EQ(DefineMode(d, m), 0);
  EXPECT_EQ(SetWindow(d, 500, 500, 0, 0, 4000, 5904, 16), 0);
  EXPECT_EQ(Move(d, 1, 4, frame_position), 0);
  Lines l;
  l.data = ScanAll(d, false, 65536, &l.line_bytes);
  return l;
}

// Means of the 12 steps of the grey wedge in a Frame1 scan (the picture
// geometry of film.h and holder.h): picture rows 200..900 lie at cells
// 3890 - row.
std::vector<double> Wedge(const Lines& frame, int c) {
  std::vector<double> steps;
  for (int n = 0; n < 12; ++n) {
    double px = 300 + 422 * n + 211;
    int line = static_cast<int>((236 + 453.5 / 2 - px / 12.5) / 0.64);
    steps.push_back(frame.Mean(c, line - 2, line + 3, (3890 - 650) / kCellsPerPixel,
                               (3890 - 450) / kCellsPerPixel));
  }
  return steps;
}

double Spread(const std::vector<double>& v) {
  return *std::max_element(v.begin(), v.end()) / *std::min_element(v.begin(), v.end());
}

// Share of the picture (sampled) that reads below half the clear opening.
double DarkShare(const Lines& frame, int c, double clear) {
  int dark = 0, all = 0;
  for (int line = 20; line < 718; line += 2)
    for (int p = 150 / kCellsPerPixel; p < 3850 / kCellsPerPixel; p += 2, ++all)
      dark += frame.At(line, p, c) < clear / 2;
  return static_cast<double>(dark) / all;
}

TEST(VscanInfrared, ColourFilmIsNearlyTransparentAndBlackAndWhiteFilmDarkInInfrared) {
  struct Case {
    const char* holder;
    int frame_position;
    const char* kind;
  };
  for (const Case& k : {Case{"neg", 600, nullptr}, Case{"pos", 552, nullptr}, Case{"neg", 600, "bw"},
                        Case{"pos", 552, "bw"}}) {
    SCOPED_TRACE(std::string(k.holder) + (k.kind ? " bw" : " colour"));
    const bool colour = !k.kind;
    const Mode m = Shutter(700);
    auto lit = Lit(k.holder, true, false, k.kind);
    Lines visible = Frame1(lit.get(), m, k.frame_position);
    auto ir = Lit(k.holder, false, true, k.kind);
    Lines clear = Measure(ir.get(), m, k.holder[0] == 'n' ? 34 : 674);
    Lines infrared = Frame1(ir.get(), m, k.frame_position);
    // The wedge's image is there in the visible, and in the infrared only
    // for silver.
    EXPECT_GT(Spread(Wedge(visible, 1)), 5.0);
    for (int c = 0; c < 3; ++c) {
      const std::vector<double> wedge = Wedge(infrared, c);
      const double spread = Spread(wedge);
      const double share = DarkShare(infrared, c, clear.Mean(c));
      if (colour) {
        EXPECT_LT(spread, 1.2) << c;
        EXPECT_GT(*std::min_element(wedge.begin(), wedge.end()), 0.7 * clear.Mean(c)) << c;
        EXPECT_EQ(share, 0.0) << c;
      } else {
        EXPECT_GT(spread, 3.0) << c;
        EXPECT_GT(share, 0.7) << c;
      }
    }
  }
}

TEST(VscanInfrared, ColourFilmShowsAFaintGrainFixedOnTheFilm) {
  // Slide frame 1 at 500 lpi, cells 2840..2940 across (picture rows
  // 1050..950), where lines 300..340 cross the flat background (picture
  // columns about 3060..3380).
  auto d = Lit("pos", false, true);
  auto patch = [&] {
    EXPECT_EQ(DefineMode(d.get(), Shutter(700)), 0);
    EXPECT_EQ(SetWindow(d.get(), 4000, 500, 2840, 0, 100, 5904, 16), 0);
    EXPECT_EQ(Move(d.get(), 1, 4, 552), 0);
    Lines l;
    l.data = ScanAll(d.get(), false, 65536, &l.line_bytes);
    return l;
  };
  Lines a = patch(), b = patch();
  // Each pixel's deviation from its column's mean over the lines leaves out
  // the cells' fixed response and keeps grain and noise.
  const int p0 = 0, p1 = 100, l0 = 300, l1 = 340;
  double sa = 0, sb = 0, sab = 0, level = a.Mean(1, l0, l1, p0, p1);
  int n = 0;
  for (int p = p0; p < p1; ++p) {
    double ma = 0, mb = 0;
    for (int l = l0; l < l1; ++l) {
      ma += a.At(l, p, 1);
      mb += b.At(l, p, 1);
    }
    ma /= l1 - l0;
    mb /= l1 - l0;
    for (int l = l0; l < l1; ++l, ++n) {
      double da = a.At(l, p, 1) - ma, db = b.At(l, p, 1) - mb;
      sa += da * da;
      sb += db * db;
      sab += da * db;
    }
  }
  const double relative = std::sqrt(sa / n) / level;
  EXPECT_GT(relative, 0.003);  // +-1 % uniform: 0.58 %
  EXPECT_LT(relative, 0.01);
  EXPECT_GT(sab / std::sqrt(sa * sb), 0.8);  // the same grain in both scans
}

TEST(VscanInfrared, BlackAndWhiteFilmRecordsAPicturesLuminance) {
  // Pure red, green and blue, side by side.
  const std::string path = testing::TempDir() + "vscan_infrared_rgb.tif";
  TIFF* t = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(t);
  const uint8_t rgb[9] = {255, 0, 0, 0, 255, 0, 0, 0, 255};
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, 3);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, 1);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  ASSERT_EQ(TIFFWriteScanline(t, const_cast<uint8_t*>(rgb), 0, 0), 1);
  TIFFClose(t);

  auto load = [&](vscan::Emulsion emulsion) {
    auto picture = std::make_unique<vscan::FilmPicture>();
    std::string error;
    const vscan::Film film{vscan::FilmKind::kSlide, emulsion};
    EXPECT_TRUE(vscan::LoadFilmPicture(path, film, picture.get(), &error)) << error;
    return picture;
  };
  auto colour = load(vscan::Emulsion::kDye), bw = load(vscan::Emulsion::kSilver);
  std::remove(path.c_str());
  const double luminance[3] = {0.2126, 0.7152, 0.0722};
  for (int x = 0; x < 3; ++x) {
    const uint16_t* c = &colour->samples[x * 3];
    const uint16_t* g = &bw->samples[x * 3];
    EXPECT_EQ(c[x], 4080) << x;  // colour film keeps the colours
    EXPECT_EQ(c[(x + 1) % 3], 0) << x;
    EXPECT_EQ(g[0], g[1]) << x;  // silver records one grey
    EXPECT_EQ(g[0], g[2]) << x;
    EXPECT_NEAR(std::pow(g[0] / 4095.0, 2.2), luminance[x] * std::pow(4080 / 4095.0, 2.2), 0.002) << x;
    // Dyes pass the infrared whatever the colour; silver holds it back as
    // it holds back light.
    EXPECT_GT(colour->lut[vscan::kInfrared][c[vscan::kInfraredSample]], 0.7f) << x;
    EXPECT_NEAR(std::log10(bw->lut[vscan::kInfrared][g[0]] / 0.88),
                0.9 * std::log10(bw->lut[1][g[0]] / 0.884), 0.01)
        << x;
  }
}

}  // namespace
