// The thumbnail of the whole holder, end to end on the virtual scanner.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run.h"
#include "support/tiff_image.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

std::vector<std::string> Scanner(const std::string& holder) {
  return FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=" + holder});
}

TEST(Thumbnail, ShowsTheWholeHolder) {
  struct Case {
    const char* holder;
    uint32_t length;
  } cases[] = {{"neg", 1480}, {"pos", 1448}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.holder);
    TempDir dir;
    auto r = RunProgram({"thumb"}, dir.path(), nullptr, Scanner(c.holder));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("** File -Thumb00.tif created"), std::string::npos) << r.output;
    TiffImage image = ReadTiff(dir.path() + "/-Thumb00.tif");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.samples, 3);
    EXPECT_EQ(image.bits, 16);
    // The holder runs across the picture: one row per line read.
    EXPECT_EQ(image.width, c.length);
    // Frames and calibration openings make it far from uniform.
    int lo = 65535, hi = 0;
    for (uint32_t x = 0; x < image.width; x += 4) {
      int v = image.At(x, image.length / 2, 1);
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
    EXPECT_GT(hi - lo, 10000) << lo << " " << hi;
  }
}

// A thumbnail into a folder of its own, compressed, says what it is: 160
// pixels per inch, its profile, and the scanner by the INQUIRY answer the
// begin of job asked for (the libusb carrier finds the scanner without one).
TEST(Thumbnail, IntoAFolderCompressedWithItsTags) {
  TempDir dir;
  auto r = RunProgram({"folder", "films/roll07", "zip", "raw", "thumb"}, dir.path(), nullptr,
                      Scanner("neg"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  const std::string folder = dir.path() + "/films/roll07";
  EXPECT_NE(r.output.find("** File films/roll07/-Thumb00.tif created"), std::string::npos) << r.output;
  EXPECT_TRUE(Exists(folder + "/-Raw0000.dat"));
  TIFF* t = TIFFOpen((folder + "/-Thumb00.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  uint16_t unit = 0, compression = 0;
  float xres = 0;
  const char *make = nullptr, *model = nullptr, *description = nullptr;
  uint32_t profile_bytes = 0;
  void* profile = nullptr;
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &compression);
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_MAKE, &make));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_MODEL, &model));
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description));
  EXPECT_TRUE(TIFFGetField(t, TIFFTAG_ICCPROFILE, &profile_bytes, &profile));
  EXPECT_EQ(unit, RESUNIT_INCH);
  EXPECT_EQ(xres, 160.0f);
  EXPECT_EQ(compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_STREQ(make, "CANON");
  EXPECT_STREQ(model, "IX-40015G");
  EXPECT_EQ(std::string(description).rfind("Thumbnail of the negative holder", 0), 0u) << description;
  EXPECT_GT(profile_bytes, 100u);
  TIFFClose(t);
  EXPECT_TRUE(ReadTiff(folder + "/-Thumb00.tif").ok);
}

TEST(Thumbnail, OutputChoices) {
  struct Case {
    std::vector<std::string> words;
    bool raw, tiff;
  } cases[] = {
      {{"raw", "thumb"}, true, true},
      {{"raw", "tif-", "thumb"}, true, false},
      {{"out8", "thumb"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words[0] + " " + c.words[1]);
    TempDir dir;
    auto r = RunProgram(c.words, dir.path(), nullptr, Scanner("neg"));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_EQ(Exists(dir.path() + "/-Raw0000.dat"), c.raw);
    EXPECT_EQ(Exists(dir.path() + "/-Thumb00.tif"), c.tiff);
  }
}

TEST(Thumbnail, WithoutAHolderNothingIsWritten) {
  TempDir dir;
  auto r = RunProgram({"thumb", "thumb"}, dir.path(), nullptr, Scanner("none"));
  EXPECT_EQ(r.exit_code, 2);  // the operations failed
  EXPECT_NE(r.output.find("--Token: thumb\r\nNo film holder\r\n--Token: thumb\r\nNo film holder\r\n"),
            std::string::npos)
      << r.output;
  EXPECT_FALSE(Exists(dir.path() + "/-Thumb00.tif"));
}

}  // namespace
}  // namespace lumbra::test
