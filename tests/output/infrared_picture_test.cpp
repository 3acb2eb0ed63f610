// The infrared picture's file: its name beside the picture it pairs with,
// never over a file that exists, and no temporary file left behind.
#include "output/infrared_picture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "support/capture.h"
#include "support/files.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {

TEST(InfraredName, TheExtensionOfThePictureGivesWayToIr) {
  const struct {
    const char* picture;
    int number;
    const char* name;
  } cases[] = {{"-Scan000.tif", 1, "-Scan000ir.tif"},
               {"-Scan000.tif", 2, "-Scan000ir2.tif"},
               {"/film/-Raw0000.dat", 1, "/film/-Raw0000ir.tif"},
               {"roll.2/-Scan003", 1, "roll.2/-Scan003ir.tif"},  // a dot in the folder only
               {"plain", 12, "plainir12.tif"}};
  for (const auto& c : cases) {
    char out[kNameSize];
    ASSERT_EQ(InfraredName(c.picture, c.number, out), 0) << c.picture;
    EXPECT_STREQ(out, c.name);
  }
  const std::string long_name(kNameSize - 4, 'x');
  char out[kNameSize] = "stale";
  EXPECT_EQ(InfraredName(long_name.c_str(), 1, out), -1);
  EXPECT_STREQ(out, "");
}

// A registered 16-bit pass of 3 lines of 2 reference and 4 picture pixels:
// sample (line, pixel, colour) = 1000 x line + 100 x pixel + 10 x colour.
struct Pass {
  ScanRecord record{};
  std::vector<uint16_t> samples;
  Pass() {
    record.bits_per_sample = 16;
    record.samples_per_pixel = 3;
    record.num_scanlines = 3;
    record.bytes_per_scanline = 6 * 6;
    record.line_shift = 1;  // registered during the read
    record.lpi = 4000;
    for (int l = 0; l < 3; ++l)
      for (int p = 0; p < 6; ++p)
        for (int c = 0; c < 3; ++c) samples.push_back(static_cast<uint16_t>(1000 * l + 100 * p + 10 * c));
  }
  const uint8_t* data() const { return reinterpret_cast<const uint8_t*>(samples.data()); }
};

TEST(InfraredFile, WrittenGreyNamedBesideThePictureAndNeverOverAFile) {
  TempDir dir;
  NoticeCapture notices;
  const Pass pass;
  const std::string picture = dir.path() + "/-Scan000.tif";
  std::ofstream(dir.path() + "/-Scan000ir.tif") << "taken";
  char name[kNameSize];
  {
    InfraredFile file;
    ASSERT_EQ(file.Write(pass.record, pass.data(), 6, dir.path().c_str()), 0);
    EXPECT_TRUE(file.written());
    ASSERT_EQ(file.Name(picture.c_str(), name), 0);
    EXPECT_EQ(std::string(name), dir.path() + "/-Scan000ir2.tif");
    EXPECT_FALSE(file.written());
  }
  EXPECT_EQ(ReadFile(dir.path() + "/-Scan000ir.tif"), "taken");
  const TiffImage ir = ReadTiff(name);
  ASSERT_TRUE(ir.ok);
  EXPECT_EQ(ir.samples, 1);
  EXPECT_EQ(ir.bits, 16);
  // A quarter turn: the lines become columns, the pixels rows.
  EXPECT_EQ(ir.width, 3u);
  EXPECT_EQ(ir.length, 4u);
  std::vector<int> values;
  for (uint32_t y = 0; y < ir.length; ++y)
    for (uint32_t x = 0; x < ir.width; ++x) values.push_back(ir.At(x, y, 0));
  // The mean of the colours, of every line and picture pixel, no reference
  // pixel among them.
  std::vector<int> expect;
  for (int l = 0; l < 3; ++l)
    for (int p = 2; p < 6; ++p) expect.push_back(1000 * l + 100 * p + 10);
  std::sort(values.begin(), values.end());
  EXPECT_EQ(values, expect);
  EXPECT_NE(notices.Take().find("infrared picture written to"), std::string::npos);

  // One that never gets its name leaves nothing.
  {
    InfraredFile file;
    ASSERT_EQ(file.Write(pass.record, pass.data(), 6, dir.path().c_str()), 0);
  }
  EXPECT_EQ(ListDir(dir.path()).size(), 2u);
  // A folder that takes no files: said, nothing written.
  InfraredFile none;
  EXPECT_EQ(none.Write(pass.record, pass.data(), 6, (dir.path() + "/missing").c_str()), -1);
  EXPECT_FALSE(none.written());
  EXPECT_NE(notices.Take().find("infrared picture"), std::string::npos);
}

}  // namespace
}  // namespace lumbra::test
