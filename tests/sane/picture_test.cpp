// The bytes sane_read delivers against the pixels the TIFF writer writes
// from the same scan buffer: frame and preview, 16-bit, 8-bit and 8-bit
// inverted, whole and cropped; at a lower resolution the writer's picture
// reduced by area averaging; grey as the mean of the colours; read in
// pieces that split rows.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acquisition/test_scan.h"
#include "develop/area_reduce.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "output/tiff_writer.h"
#include "sane/backend.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {

using sane::Device;

struct PictureCase {
  const char* name;
  bool preview;
  int depth;
  bool invert;
  // tl-x, tl-y, br-x, br-y in mm; all zero: the whole frame (of a frame
  // scan: the whole small picture below, which the scan's parameters
  // promise).
  double mm[4];
  // The pixels of the writer's picture (at dpi, reduced) that the crop
  // must show.
  int x0, y0, x1, y1;
  int dpi = 4000;
  int mode = sane::kModeColor;
};
void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

// A frame scan's buffer, small: 72 lines of 90 pixels (40 of them reference
// pixels) with the colours still to register (a raw file was written during
// the read), so the picture is 56 x 50. A crop of 0.1 .. 0.3 mm by 0.05 ..
// 0.2 mm is pixels 15 .. 48 by 7 .. 32 at 4000 dpi, and 5 .. 16 by 2 .. 11
// at 1333 dpi, whose picture is 19 x 17 (the last pixels partly covered).
//
// A preview's buffer is a thumbnail of the negative holder: 1480 lines of
// 200 pixels, read in reverse; frame 2 begins at column (1080 - 472 - 36) /
// 2 = 286 of its 1480 x 160 picture and is 236 wide. The same crop is pixels
// 0 .. 2 by 0 .. 2 of the frame there, at 160 dpi; a crop across the frame's
// middle is 10 .. 20 by 5 .. 15 mm: 62 .. 126 by 31 .. 95.
const PictureCase kCases[] = {
    {"Frame16Whole", false, 16, false, {}, 0, 0, 56, 50},
    {"Frame8Whole", false, 8, false, {}, 0, 0, 56, 50},
    {"Frame8InvertedWhole", false, 8, true, {}, 0, 0, 56, 50},
    {"Frame16Cropped", false, 16, false, {0.1, 0.05, 0.3, 0.2}, 15, 7, 48, 32},
    {"Frame8Cropped", false, 8, false, {0.3, 0.2, 0.1, 0.05}, 15, 7, 48, 32},
    {"Frame8InvertedCropped", false, 8, true, {0.1, 0.05, 0.3, 0.2}, 15, 7, 48, 32},
    {"Preview16Whole", true, 16, false, {}, 286, 0, 522, 160},
    {"Preview8Whole", true, 8, false, {}, 286, 0, 522, 160},
    {"Preview8InvertedWhole", true, 8, true, {}, 286, 0, 522, 160},
    {"Preview16Cropped", true, 16, false, {10, 5, 20, 15}, 286 + 62, 31, 286 + 126, 95},
    {"Preview8Cropped", true, 8, false, {0.1, 0.05, 0.3, 0.2}, 286, 0, 288, 2},
    {"Preview8InvertedCropped", true, 8, true, {10, 5, 20, 15}, 286 + 62, 31, 286 + 126, 95},
    {"Frame16At2000", false, 16, false, {}, 0, 0, 28, 25, 2000},
    {"Frame8InvertedAt1333Cropped", false, 8, true, {0.1, 0.05, 0.3, 0.2}, 5, 2, 16, 11, 1333},
    {"Frame16At300", false, 16, false, {}, 0, 0, 5, 4, 300},
    // Mode Infrared's preview: the thumbnail in grey.
    {"PreviewGrey16Cropped", true, 16, false, {10, 5, 20, 15}, 286 + 62, 31, 286 + 126, 95, 4000,
     sane::kModeInfrared},
    {"PreviewGrey8Whole", true, 8, false, {}, 286, 0, 522, 160, 4000, sane::kModeInfrared},
};

class Picture : public testing::TestWithParam<PictureCase> {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    abort_flag.store(0);
  }
};

// The writer's picture of the scan buffer as 16-bit samples, and the table
// of a case's 8-bit output.
std::vector<uint16_t> WritersPicture(uint32_t* width, uint32_t* height) {
  TempDir dir;
  OutputCapture quiet;
  g.out_table = kOutTableNone;
  EXPECT_EQ(WriteScanTiff((dir.path() + "/picture.tif").c_str(), &g.scan_record,
                          g.scan_record.lpi),
            0);
  const TiffImage tiff = ReadTiff(dir.path() + "/picture.tif");
  EXPECT_TRUE(tiff.ok && tiff.bits == 16);
  *width = tiff.width;
  *height = tiff.length;
  std::vector<uint16_t> samples(tiff.rows.size() / 2);
  std::memcpy(samples.data(), tiff.rows.data(), samples.size() * 2);
  return samples;
}

TEST_P(Picture, SaneReadDeliversTheTiffWritersPixels) {
  const PictureCase& c = GetParam();
  Device& d = sane::device;
  sane::InitOptions(d);
  d.open = true;  // as if open: no scanner is needed to deliver a buffer
  d.holder = kHolderNegative;
  d.frame = 2;
  d.mode = c.mode;
  d.depth = c.depth;
  d.resolution = c.dpi;
  d.preview = c.preview ? SANE_TRUE : SANE_FALSE;
  d.invert = c.invert ? SANE_TRUE : SANE_FALSE;
  if (c.mm[2] > 0) {
    for (int i = 0; i < 4; ++i) d.geometry[i] = SANE_FIX(c.mm[i]);
  } else if (!c.preview) {
    d.geometry[2] = SANE_FIX(56 * 25.4 / 4000);
    d.geometry[3] = SANE_FIX(50 * 25.4 / 4000);
  }

  TestScan scan(c.preview ? 1480 : 72, c.preview ? 200 : 90, 16);
  g.scan_record.lpi = c.preview ? 160 : 4000;
  g.scan_record.reverse = c.preview ? 1 : 0;
  const sane::Plan plan = sane::MakePlan(d);
  const SANE_Parameters p = plan.parameters;
  const int channels = c.mode == sane::kModeColor ? 3 : 1;
  EXPECT_EQ(p.format, channels == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY);
  EXPECT_TRUE(p.last_frame);
  EXPECT_EQ(p.pixels_per_line, c.x1 - c.x0);
  EXPECT_EQ(p.lines, c.y1 - c.y0);
  EXPECT_EQ(p.depth, c.depth);
  EXPECT_EQ(p.bytes_per_line, p.pixels_per_line * channels * c.depth / 8);
  SANE_Parameters made;
  sane::Crop made_crop;
  ASSERT_EQ(sane::DeliverPicture(d.stream, plan, &made, &made_crop), SANE_STATUS_GOOD);
  EXPECT_EQ(std::memcmp(&made, &p, sizeof p), 0);
  d.parameters = p;
  d.scan = sane::Scan::kReading;

  // Pieces of an odd size, so that rows end inside them; the last read
  // says the end.
  std::vector<uint8_t> delivered;
  SANE_Byte piece[997];
  SANE_Int n = 0;
  SANE_Status status;
  while ((status = sane::Read(d, piece, sizeof piece, &n)) == SANE_STATUS_GOOD)
    delivered.insert(delivered.end(), piece, piece + n);
  EXPECT_EQ(status, SANE_STATUS_EOF);
  EXPECT_EQ(n, 0);

  std::vector<uint8_t> expected;
  const int w = c.x1 - c.x0, h = c.y1 - c.y0;
  if (c.dpi == 4000 && channels == 3) {
    // The writer itself, on the same buffer with the same table.
    TempDir dir;
    OutputCapture quiet;
    g.out_table = c.depth == 16 ? kOutTableNone : c.invert ? kOutTable8i : kOutTable8;
    ASSERT_EQ(WriteScanTiff((dir.path() + "/picture.tif").c_str(), &g.scan_record,
                            g.scan_record.lpi),
              0);
    const TiffImage tiff = ReadTiff(dir.path() + "/picture.tif");
    ASSERT_TRUE(tiff.ok);
    ASSERT_EQ(tiff.bits, c.depth);
    const size_t pixel = 3 * c.depth / 8;
    for (int y = c.y0; y < c.y1; ++y) {
      const uint8_t* row = tiff.rows.data() + (static_cast<size_t>(y) * tiff.width + c.x0) * pixel;
      expected.insert(expected.end(), row, row + w * pixel);
    }
  } else {
    // The writer's 16-bit picture, reduced, in grey, through the table.
    uint32_t width, height;
    const std::vector<uint16_t> writer = WritersPicture(&width, &height);
    std::vector<uint16_t> part(static_cast<size_t>(w) * h * 3);
    ReducePicture(writer.data(), width, height, 3, c.preview ? 1.0 : 4000.0 / c.dpi, c.x0, c.y0,
                  w, h, part.data());
    g.out_table = c.invert ? kOutTable8i : kOutTable8;
    const uint8_t* table = OutTable();
    for (size_t i = 0; i < part.size(); i += 3) {
      uint16_t v[3] = {part[i], part[i + 1], part[i + 2]};
      if (channels == 1) v[0] = static_cast<uint16_t>((v[0] + v[1] + v[2] + 1) / 3);
      for (int k = 0; k < channels; ++k) {
        if (c.depth == 8) {
          expected.push_back(table[v[k]]);
        } else {
          expected.push_back(static_cast<uint8_t>(v[k]));
          expected.push_back(static_cast<uint8_t>(v[k] >> 8));
        }
      }
    }
  }
  ASSERT_EQ(delivered.size(), expected.size());
  EXPECT_TRUE(delivered == expected);
}

INSTANTIATE_TEST_SUITE_P(Table, Picture, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PictureCase>& i) { return i.param.name; });

}  // namespace
}  // namespace lumbra::test
