// Finished positives end to end: the program on the virtual scanner with
// the word develop, its pictures measured in CIELAB against the scene.
// Thumbnails (a contact sheet, frame 1 measured) keep it quick; one whole
// frame shows the frame scan's own measure of its film.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "develop/film_measure.h"
#include "develop/photo_figures.h"
#include "e2e/film_picture.h"
#include "stock.h"
#include "support/run.h"
#include "support/tiff_image.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

// Frame 1 of the thumbnail (160 dpi), the frame that ends at carriage
// position `position`: its columns from the holder's thumbnail origin (36),
// two carriage units each, the 36 mm picture centred in the frame's window
// of 472; its rows across the film, 25 cells each, its top 4.4 rows down.
constexpr Box ThumbnailFrame(double position) { return {(position - 236 - 226.75 - 36) / 2.0, 4.4, 226.75, 151.2}; }
constexpr Box kThumbnailFrame1 = ThumbnailFrame(600);

// A picture's mean encoded colour over film cells, a fifth inside (inset)
// of the rectangle on every side.
RegionColour ColourOf(const TiffImage& image, const Box& box, double inset) {
  return [&image, box, inset](double px0, double px1, double py0, double py1, double rgb[3]) {
    const double dx = (px1 - px0) * inset, dy = (py1 - py0) * inset;
    const Rect r{(px0 + dx) / vscan::kPictureWidth, (py0 + dy) / vscan::kPictureHeight,
                 (px1 - dx) / vscan::kPictureWidth, (py1 - dy) / vscan::kPictureHeight};
    const double max = image.bits == 8 ? 255.0 : 65535.0;
    // A grey picture shows its one channel as all three.
    for (int c = 0; c < 3; ++c) {
      const int channel = image.samples == 1 ? 0 : c;
      auto px = [&](double f) { return static_cast<uint32_t>(std::lround(box.x + f * box.width)); };
      auto py = [&](double f) { return static_cast<uint32_t>(std::lround(box.y + f * box.height)); };
      const uint32_t x0 = px(r.x0), y0 = py(r.y0);
      rgb[c] = image.Mean(channel, x0, y0, std::max(x0 + 1, px(r.x1)), std::max(y0 + 1, py(r.y1))) / max;
    }
  };
}

std::vector<std::string> Scanner(std::vector<std::string> more) {
  more.push_back("VSCAN_LAMP_STEADY=1");
  return FastScanner(Carrier::kUsb, more);
}

void ExpectGoals(const ChartFigures& f, bool grey, const std::string& what) {
  std::printf("%s: %s\n", what.c_str(), f.Describe().c_str());
  EXPECT_TRUE(f.monotonic) << what;
  EXPECT_GE(f.white_L, 92) << what;
  EXPECT_LE(f.dark_L, 15) << what;
  EXPECT_LE(f.median_dL, 5) << what;
  if (grey) return;
  EXPECT_LE(f.grey_ab, 2) << what;
  EXPECT_LE(f.median_dE, 6) << what;
  EXPECT_LE(f.worst_hue, 15) << what;
}

// A colour negative of strong contrast: its contact sheet (16 bits) and a
// whole frame (8 bits), after a negative tuning; each says where it found
// the film base.
TEST(Develop, ColourNegativeThumbnailAndFrame) {
  TempDir dir;
  auto r = RunProgram({"tuneg", "develop", "neg", "thumb", "out8", "scan", "1"}, dir.path(), nullptr,
                      Scanner({"VSCAN_STOCK=contrast"}));
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
  EXPECT_NE(r.error.find("thumbnail developed as a colour negative: film base of density"), std::string::npos)
      << r.error;
  EXPECT_NE(r.error.find("frame developed as a colour negative: film base of density"), std::string::npos)
      << r.error;
  EXPECT_NE(r.error.find("found on the unexposed film"), std::string::npos) << r.error;
  const vscan::Film film{vscan::FilmKind::kNegative, vscan::Emulsion::kDye,
                         vscan::NegativeFilm{vscan::FindStock("contrast"), 0}};
  const TiffImage thumb = ReadTiff(dir.path() + "/-Thumb00.tif");
  ASSERT_TRUE(thumb.ok);
  EXPECT_EQ(thumb.bits, 16);
  ExpectGoals(MeasureChart(ColourOf(thumb, kThumbnailFrame1, 0.2), film, false), false, "thumbnail, contrast");
  const TiffImage frame = ReadTiff(dir.path() + "/-Scan000.tif");
  ASSERT_TRUE(frame.ok);
  EXPECT_EQ(frame.bits, 8);
  EXPECT_EQ(frame.samples, 3);
  ExpectGoals(MeasureChart(ColourOf(frame, kFramePicture, 0.2), film, false), false, "frame, contrast, 8 bits");
}

// Black-and-white negatives give grey pictures; slides are positives from
// the slide holder.
TEST(Develop, BlackAndWhiteAndSlideThumbnails) {
  struct Case {
    std::vector<std::string> env;
    const char* film_word;
    vscan::FilmKind kind;
    vscan::Emulsion emulsion;
    const char* said;
  } cases[] = {{{"VSCAN_FILM_KIND=bw"}, "bw", vscan::FilmKind::kNegative, vscan::Emulsion::kSilver,
                "thumbnail developed as a black-and-white negative: film base of density"},
               {{"VSCAN_HOLDER=pos"}, "slide", vscan::FilmKind::kSlide, vscan::Emulsion::kDye,
                "thumbnail developed as a slide: black at"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.film_word);
    TempDir dir;
    auto r = RunProgram({"tune", "develop", c.film_word, "thumb"}, dir.path(), nullptr, Scanner(c.env));
    ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
    EXPECT_NE(r.error.find(c.said), std::string::npos) << r.error;
    const TiffImage thumb = ReadTiff(dir.path() + "/-Thumb00.tif");
    ASSERT_TRUE(thumb.ok);
    const bool grey = c.emulsion == vscan::Emulsion::kSilver;
    EXPECT_EQ(thumb.samples, grey ? 1 : 3);
    const vscan::Film film{c.kind, c.emulsion};
    const Box frame1 = ThumbnailFrame(c.kind == vscan::FilmKind::kSlide ? 552 : 600);
    ExpectGoals(MeasureChart(ColourOf(thumb, frame1, 0.2), film, grey), grey,
                std::string("thumbnail, ") + c.film_word);
  }
}

// A photograph as the scene of every frame, on colour negative film.
TEST(Develop, PhotographAsTheFilm) {
  TempDir dir;
  auto r = RunProgram({"tuneg", "develop", "neg", "thumb"}, dir.path(), nullptr,
                      Scanner({"VSCAN_FILM=" + PhotographPath()}));
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
  const TiffImage thumb = ReadTiff(dir.path() + "/-Thumb00.tif");
  ASSERT_TRUE(thumb.ok);
  // Blocks of 20 photograph pixels: some 3 x 3 thumbnail pixels each.
  const double delta = PhotographDeltaE(ColourOf(thumb, kThumbnailFrame1, 0.0), PhotographPath(), 20);
  std::printf("photograph, thumbnail: mean dE00 %.2f\n", delta);
  EXPECT_GE(delta, 0);
  EXPECT_LE(delta, 6);
}

// Without a negative tuning the person learns that a colour negative's
// colours suffer, and what to run; the picture is still made.
TEST(Develop, SaysWhenTheCalibrationIsNotForNegatives) {
  TempDir dir;
  auto r = RunProgram({"develop", "neg", "thumb", "thumb"}, dir.path(), nullptr, Scanner({}));
  ASSERT_EQ(r.exit_code, 0) << r.output << r.error;
  const std::string hint = "the calibration in use is not a negative tuning";
  const size_t at = r.error.find(hint);
  EXPECT_NE(at, std::string::npos) << r.error;
  EXPECT_NE(r.error.find("run 'tuneg'"), std::string::npos) << r.error;
  EXPECT_EQ(r.error.find(hint, at + 1), std::string::npos) << "said twice: " << r.error;
  EXPECT_TRUE(ReadTiff(dir.path() + "/-Thumb01.tif").ok);
}

}  // namespace
}  // namespace lumbra::test
