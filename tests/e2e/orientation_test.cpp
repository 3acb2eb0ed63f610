// Pictures true to the film: a frame read either way, at every output depth,
// and the thumbnail show the film upright and unmirrored, a frame with its
// colours on the same lines, and the thumbnail shows the holder's frames in
// order from frame 1 at its left.
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "e2e/film_picture.h"
#include "support/run.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {

// The fixture: a mid-grey field with a red block in its top left corner and a
// dark mark right of the centre, above the middle. In fractions of the picture.
constexpr int kFixtureWidth = 300, kFixtureHeight = 200;
constexpr Rect kRedBlock = {0.0, 0.0, 0.2, 0.25};
constexpr Rect kMark = {0.6, 0.15, 0.8, 0.45};

bool Inside(const Rect& r, double x, double y) {
  return x >= r.x0 && x < r.x1 && y >= r.y0 && y < r.y1;
}

bool WriteFixture(const std::string& path) {
  TIFF* t = TIFFOpen(path.c_str(), "w");
  if (!t) return false;
  TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kFixtureWidth);
  TIFFSetField(t, TIFFTAG_IMAGELENGTH, kFixtureHeight);
  TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 1);
  std::vector<uint8_t> row(kFixtureWidth * 3);
  bool ok = true;
  for (int y = 0; y < kFixtureHeight; ++y) {
    for (int x = 0; x < kFixtureWidth; ++x) {
      double fx = (x + 0.5) / kFixtureWidth, fy = (y + 0.5) / kFixtureHeight;
      uint8_t rgb[3] = {128, 128, 128};
      if (Inside(kRedBlock, fx, fy)) rgb[0] = 230, rgb[1] = rgb[2] = 20;
      if (Inside(kMark, fx, fy)) rgb[0] = rgb[1] = rgb[2] = 15;
      for (int c = 0; c < 3; ++c) row[x * 3 + c] = rgb[c];
    }
    ok = ok && TIFFWriteScanline(t, row.data(), static_cast<uint32_t>(y), 0) >= 0;
  }
  TIFFClose(t);
  return ok;
}

// The thumbnail has 25 cells per pixel both ways; column k shows holder
// position 37 + 2k, and a frame's picture (453.5 holder units long) is centred
// 236 units before the frame's position.
Box ThumbnailPicture(int frame_position) {
  double start = frame_position - 236 - 453.5 / 2;
  return {(start - 37) / 2, 3.9, 453.5 / 2, 3780.0 / 25};
}

// The fixture seen upright and unmirrored in a picture: its red block in the
// top left and not in any other corner, its mark where it is and not where a
// mirror would put it. polarity is -1 where the picture is a negative of the
// scene (a negative without the inverting table, or a slide with it).
void ExpectUpright(const TiffImage& image, const Box& box, int polarity) {
  ASSERT_TRUE(image.ok);
  const double margin = 0.05 * (image.bits == 8 ? 255 : 65535);
  // Sample inside the features, clear of their edges.
  const Rect corners[4] = {{0.04, 0.05, 0.16, 0.20},   // top left: the block
                           {0.84, 0.05, 0.96, 0.20},   // top right
                           {0.04, 0.80, 0.16, 0.95},   // bottom left
                           {0.84, 0.80, 0.96, 0.95}};  // bottom right
  const char* names[4] = {"top left", "top right", "bottom left", "bottom right"};
  Means block = Region(image, box, corners[0]);
  for (int i = 1; i < 4; ++i) {
    Means other = Region(image, box, corners[i]);
    EXPECT_GT(polarity * (block.Redness() - other.Redness()), margin)
        << "red block: top left " << Describe(block) << ", " << names[i] << " "
        << Describe(other);
  }
  const Rect mark = {0.63, 0.20, 0.77, 0.40};
  const Rect mirrors[2] = {{0.23, 0.20, 0.37, 0.40},   // mirrored left to right
                           {0.63, 0.60, 0.77, 0.80}};  // upside down
  Means seen = Region(image, box, mark);
  for (const Rect& r : mirrors) {
    Means other = Region(image, box, r);
    EXPECT_GT(polarity * (other.Brightness() - seen.Brightness()), margin)
        << "mark " << Describe(seen) << ", mirror place " << Describe(other);
  }
}

// The three colours of a frame lie on the same lines: an edge across the
// film (the neutral mark's sides), found where each channel passes halfway
// from the field to the mark, is at the same place in all three. Rows are 8
// lines apart on the sensor; a registration that misses puts a colour 8 or
// more pixels off.
void ExpectColoursRegistered(const TiffImage& image, const Box& box) {
  ASSERT_TRUE(image.ok);
  const auto column = [&](double f) { return static_cast<uint32_t>(std::lround(box.x + f * box.width)); };
  const auto row = [&](double f) { return static_cast<uint32_t>(std::lround(box.y + f * box.height)); };
  const uint32_t y0 = row(0.25), y1 = row(0.35);  // through the middle of the mark
  for (double edge : {kMark.x0, kMark.x1}) {
    const uint32_t x0 = column(edge - 0.04), x1 = column(edge + 0.04);
    double where[3];
    for (int c = 0; c < 3; ++c) {
      std::vector<double> profile;
      for (uint32_t x = x0; x < x1; ++x) profile.push_back(image.Mean(c, x, y0, x + 1, y1));
      const double before = image.Mean(c, x0, y0, x0 + 20, y1);
      const double after = image.Mean(c, x1 - 20, y0, x1, y1);
      const double half = (before + after) / 2;
      where[c] = -1;
      for (size_t i = 1; i < profile.size() && where[c] < 0; ++i) {
        if ((profile[i - 1] - half) * (before - half) > 0 && (profile[i] - half) * (before - half) <= 0)
          where[c] = x0 + i - 1 + (profile[i - 1] - half) / (profile[i - 1] - profile[i]);
      }
      EXPECT_GT(std::abs(after - before), 0.1 * (image.bits == 8 ? 255 : 65535)) << "channel " << c;
    }
    EXPECT_NEAR(where[0], where[1], 1.0) << "red against green at the edge at " << edge;
    EXPECT_NEAR(where[2], where[1], 1.0) << "blue against green at the edge at " << edge;
  }
}

std::vector<std::string> Scanner(const std::string& holder, const std::string& film = "") {
  std::vector<std::string> env = {"LUMBRA_LIBUSB=" + BuildPath("libvscan_usb.so"),
                                  "LUMBRA_TIME_SCALE=100", "VSCAN_HOLDER=" + holder};
  if (!film.empty()) env.push_back("VSCAN_FILM=" + film);
  return env;
}

// The frame positions of the two holders, frame 1 first.
const std::vector<int> kNegFrames = {600, 1080, 1558, 2038, 2516, 2996};
const std::vector<int> kSlideFrames = {552, 1330, 2110, 2883};

TEST(Orientation, FrameScansShowTheFilmUprightInBothDirectionsAndEveryDepth) {
  struct Case {
    const char* holder;
    std::vector<std::string> words;  // after "tune"
    uint16_t bits;
    int polarity;
  } cases[] = {
      // Each film read both ways, each output table once (a frame costs a
      // few seconds under the sanitizers). "ae" makes the final read run in
      // reverse, after the exposure pass.
      {"pos", {"scan", "1"}, 16, 1},
      {"pos", {"out8", "ae", "scan", "1"}, 8, 1},
      {"neg", {"out8i", "scan", "1"}, 8, 1},
      {"neg", {"ae", "scan", "1"}, 16, -1},
  };
  for (const Case& c : cases) {
    std::string what = std::string(c.holder);
    for (const std::string& w : c.words) what += " " + w;
    SCOPED_TRACE(what);
    TempDir dir;
    ASSERT_TRUE(WriteFixture(dir.path() + "/film.tif"));
    std::vector<std::string> words = {"tune"};
    words.insert(words.end(), c.words.begin(), c.words.end());
    auto r = RunProgram(words, dir.path(), nullptr, Scanner(c.holder, dir.path() + "/film.tif"));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    TiffImage image = ReadTiff(dir.path() + "/-Scan000.tif");
    ASSERT_TRUE(image.ok) << r.output;
    EXPECT_EQ(image.bits, c.bits);
    ExpectUpright(image, kFramePicture, c.polarity);
    ExpectColoursRegistered(image, kFramePicture);
  }
}

TEST(Orientation, TheThumbnailShowsEachFrameUpright) {
  struct Case {
    const char* holder;
    const char* table;
    int frame1;
    int polarity;
  } cases[] = {{"pos", "out16", kSlideFrames[0], 1}, {"neg", "out8i", kNegFrames[0], 1},
               {"neg", "out16", kNegFrames[0], -1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.holder) + " " + c.table);
    TempDir dir;
    ASSERT_TRUE(WriteFixture(dir.path() + "/film.tif"));
    auto r = RunProgram({"tune", c.table, "thumb"}, dir.path(), nullptr,
                        Scanner(c.holder, dir.path() + "/film.tif"));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    TiffImage image = ReadTiff(dir.path() + "/-Thumb00.tif");
    ExpectUpright(image, ThumbnailPicture(c.frame1), c.polarity);
  }
}

// The charts' frame numbers, read off the thumbnail: upright, unmirrored and
// in the holder's order, frame 1 at the left.
TEST(Orientation, TheThumbnailShowsTheChartsInHolderOrder) {
  struct Case {
    const char* holder;
    const std::vector<int>& positions;
  } cases[] = {{"neg", kNegFrames}, {"pos", kSlideFrames}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    TempDir dir;
    auto r = RunProgram({"thumb"}, dir.path(), nullptr, Scanner(c.holder));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    TiffImage image = ReadTiff(dir.path() + "/-Thumb00.tif");
    ASSERT_TRUE(image.ok) << r.output;
    for (size_t f = 0; f < c.positions.size(); ++f)
      EXPECT_EQ(ReadDigit(image, ThumbnailPicture(c.positions[f])), static_cast<int>(f + 1))
          << "frame " << f + 1;
  }
}

}  // namespace
}  // namespace lumbra::test
