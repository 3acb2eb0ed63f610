// The TIFF writer: the quarter turn against its plain definition, the fields
// and pixels libtiff reads back, registration, output tables, messages,
// abort and failures; and the buffer dump.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <csignal>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/test_scan.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/progress.h"
#include "output/dump_tiff.h"
#include "output/quarter_turn.h"
#include "output/tiff_writer.h"
#include "support/capture.h"
#include "support/run.h"

namespace lumbra::test {
namespace {


using Picture = std::vector<std::vector<uint32_t>>;  // rows of R, G, B values

// Row r of the picture as defined sample by sample: it shows buffer column
// cols - 1 - r; pixel k takes the samples at i, i + inc, i + 2 inc.
std::vector<uint32_t> ReferenceRow(TestScan& scan, int bits, int cols, int rows, int shift,
                                   bool reverse, const uint8_t* table, int r) {
  long long inc = 3LL * shift * cols + 1;
  if (reverse) inc = 2 - inc;
  std::vector<uint32_t> row;
  const int c = cols - 1 - r;
  for (int k = 0; k < rows; ++k) {
    const long long L = reverse ? 2 * shift + k : rows - 1 - k;
    const long long i = (L * cols + c) * 3;
    for (int s = 0; s < 3; ++s) {
      uint32_t v = scan.Sample(static_cast<size_t>(i + s * inc), bits);
      row.push_back(bits == 16 && table ? table[v] : v);
    }
  }
  return row;
}

Picture Reference(TestScan& scan, int bits, int cols, int rows, int height, int shift,
                  bool reverse, const uint8_t* table) {
  Picture p(height);
  for (int r = 0; r < height; ++r)
    p[r] = ReferenceRow(scan, bits, cols, rows, shift, reverse, table, r);
  return p;
}

struct Fields {
  uint16_t bits = 0, spp = 0, planar = 0, compression = 0, photometric = 0, unit = 0;
  uint32_t width = 0, length = 0, rows_per_strip = 0;
  float xres = 0, yres = 0;
};

void ReadFields(TIFF* t, Fields* f) {
  TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &f->bits);
  TIFFGetField(t, TIFFTAG_SAMPLESPERPIXEL, &f->spp);
  TIFFGetField(t, TIFFTAG_IMAGEWIDTH, &f->width);
  TIFFGetField(t, TIFFTAG_IMAGELENGTH, &f->length);
  TIFFGetField(t, TIFFTAG_PLANARCONFIG, &f->planar);
  TIFFGetField(t, TIFFTAG_COMPRESSION, &f->compression);
  TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f->photometric);
  TIFFGetField(t, TIFFTAG_XRESOLUTION, &f->xres);
  TIFFGetField(t, TIFFTAG_YRESOLUTION, &f->yres);
  TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &f->unit);
  TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &f->rows_per_strip);
}

bool ReadTiff(const std::string& path, Fields* f, Picture* p) {
  TIFF* t = TIFFOpen(path.c_str(), "r");
  if (!t) return false;
  ReadFields(t, f);
  std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(t)));
  p->assign(f->length, {});
  bool ok = true;
  for (uint32_t r = 0; r < f->length && ok; ++r) {
    ok = TIFFReadScanline(t, line.data(), r, 0) >= 0;
    for (uint32_t i = 0; i < f->width * f->spp; ++i) {
      uint16_t v = line[i];
      if (f->bits == 16) std::memcpy(&v, line.data() + 2 * i, 2);
      (*p)[r].push_back(v);
    }
  }
  TIFFClose(t);
  return ok;
}

class TiffWriterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    BuildOutputTables(2.2, 32);
    g.first_sample = 6;  // 2 reference pixels keep the test pictures small
    g.show_progress = 0;
    abort_flag = 0;
  }
  void TearDown() override {
    abort_flag = 0;
    progress_function = nullptr;
    g.progress.callback = 0;
    SetEndLineOnAbort(false);
  }
  std::string Pattern() const { return dir_.path() + "/-Scan000+.tif"; }
  std::string Name(int n) const {
    char s[32];
    std::snprintf(s, sizeof s, "/-Scan%03d.tif", n);
    return dir_.path() + s;
  }
  TempDir dir_;
  OutputCapture out_;
};

// ---- The quarter turn in bands against the plain definition ----

struct TurnCase {
  int bits;
  uint32_t table;
  bool reverse;
  int shift;
};

TEST_F(TiffWriterTest, BandsGiveThePlainQuarterTurn) {
  const int cols = 70, lines = 23;
  const TurnCase cases[] = {
      {8, kOutTableNone, false, 0}, {8, kOutTableNone, true, 3},  {16, kOutTableNone, false, 3},
      {16, kOutTableNone, true, 3}, {16, kOutTableNone, true, 0}, {16, kOutTable8, false, 2},
      {16, kOutTable8i, true, 0},
  };
  for (const TurnCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, table " << c.table << ", reverse "
                                      << c.reverse << ", shift " << c.shift);
    TestScan scan(lines, cols, c.bits, 7);
    g.out_table = c.table;
    const uint8_t* table = c.bits == 16 ? OutTable() : nullptr;
    const int rows = lines - 2 * c.shift;
    QuarterTurn q{scan.Data(), cols, rows, c.shift, c.reverse, c.bits / 8, table};
    const Picture want = Reference(scan, c.bits, cols, rows, cols, c.shift, c.reverse, table);
    const size_t row_bytes = TurnRowBytes(q);
    const size_t stride = (row_bytes + 7) & ~size_t{1};  // bands need not be packed
    for (int band : {1, 3, 64}) {
      std::vector<uint16_t> block(stride / 2 * band);
      uint8_t* out = reinterpret_cast<uint8_t*>(block.data());
      for (int r0 = 0; r0 < cols; r0 += band) {
        const int n = std::min(band, cols - r0);
        TurnRows(q, r0, n, out, stride);
        for (int j = 0; j < n; ++j) {
          const uint8_t* row = out + j * stride;
          for (int s = 0; s < rows * 3; ++s) {
            uint32_t v = row[s];
            if (row_bytes == static_cast<size_t>(rows) * 6) {
              uint16_t v16;
              std::memcpy(&v16, row + 2 * s, 2);
              v = v16;
            }
            ASSERT_EQ(v, want[r0 + j][s]) << "band " << band << " row " << r0 + j << " sample " << s;
          }
        }
      }
    }
  }
}

// ---- Whole files read back ----

struct FileCase {
  int bits;
  uint32_t table;
  bool reverse;
  int lpi;
  int line_shift;  // as the read left it
  int expect_shift;
  int expect_bits;
};

TEST_F(TiffWriterTest, FileReadsBackWithTheFieldsAndThePicture) {
  const int cols = 150, lines = 40;  // 148 rows: two whole bands and a part
  const FileCase cases[] = {
      {16, kOutTableNone, false, 4000, 0, 8, 16},  // read with a raw file: shift now
      {16, kOutTableNone, true, 4000, 0, 8, 16},
      {16, kOutTable8, false, 4000, 8, 0, 8},      // registered by the read
      {16, kOutTable8i, true, 500, 0, 1, 8},
      {8, kOutTable8, false, 1000, 0, 2, 8},       // tables never apply to 8-bit data
      {8, kOutTableNone, true, 160, 0, 0, 8},      // a thumbnail: no shift
  };
  int n = 0;
  for (const FileCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, table " << c.table << ", reverse "
                                      << c.reverse << ", lpi " << c.lpi);
    TestScan scan(lines, cols, c.bits, 11 + n);
    g.out_table = c.table;
    g.scan_record.reverse = c.reverse;
    g.scan_record.line_shift = static_cast<uint8_t>(c.line_shift);
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, c.lpi), 0);
    const int rows = lines - 2 * c.expect_shift, height = cols - 2;
    const int inc = c.reverse ? 1 - 3 * c.expect_shift * cols : 3 * c.expect_shift * cols + 1;
    EXPECT_EQ(out_.Take(), "LPI = " + std::to_string(c.lpi) + ", cols = 150, rows = " +
                               std::to_string(rows) + ", shift = " +
                               std::to_string(c.expect_shift) + ", inc = " + std::to_string(inc) +
                               "\r\n** File " + Name(n) + " created\r\n");
    EXPECT_EQ(g.scan_record.line_shift, c.line_shift ? c.line_shift : c.expect_shift);
    EXPECT_EQ(g.scan_record.lpi, c.lpi);
    Fields f;
    Picture got;
    ASSERT_TRUE(ReadTiff(Name(n++), &f, &got));
    EXPECT_EQ(f.bits, c.expect_bits);
    EXPECT_EQ(f.spp, 3);
    EXPECT_EQ(f.width, static_cast<uint32_t>(rows));
    EXPECT_EQ(f.length, static_cast<uint32_t>(height));
    EXPECT_EQ(f.planar, PLANARCONFIG_CONTIG);
    EXPECT_EQ(f.compression, COMPRESSION_NONE);
    EXPECT_EQ(f.photometric, PHOTOMETRIC_RGB);
    EXPECT_EQ(f.xres, static_cast<float>(c.lpi));  // per inch, at the read's resolution
    EXPECT_EQ(f.yres, static_cast<float>(c.lpi));
    EXPECT_EQ(f.unit, RESUNIT_INCH);
    EXPECT_EQ(f.rows_per_strip, 1u);
    const uint8_t* table = c.bits == 16 ? OutTable() : nullptr;
    EXPECT_TRUE(got == Reference(scan, c.bits, cols, rows, height, c.expect_shift, c.reverse,
                                 table));
  }
}

// A developed picture is encoded already: 8-bit output only cuts it to 8
// bits, out8i inverts nothing, and a grey one is written with one sample per
// pixel (its red, which holds the grey).
TEST_F(TiffWriterTest, DevelopedPicturesAreCutNotMappedAndGreyHasOneSample) {
  const int cols = 40, lines = 30;
  const struct {
    PictureEncoding encoding;
    uint32_t table;
    int bits, spp;
  } cases[] = {{PictureEncoding::kSrgb, kOutTable8, 8, 3},
               {PictureEncoding::kSrgb, kOutTable8i, 8, 3},
               {PictureEncoding::kSrgb, kOutTableNone, 16, 3},
               {PictureEncoding::kGreySrgb, kOutTableNone, 16, 1},
               {PictureEncoding::kGreySrgb, kOutTable8, 8, 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    TestScan scan(lines, cols, 16, 3 + n);
    g.out_table = c.table;
    g.scan_record.line_shift = 8;  // registered by the read
    PictureNotes notes;
    notes.encoding = c.encoding;
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000, nullptr, &notes), 0);
    out_.Take();
    EXPECT_EQ(FileEncoding(c.encoding, c.table ? OutTable() : nullptr), c.encoding);
    Fields f;
    Picture got;
    ASSERT_TRUE(ReadTiff(Name(n++), &f, &got));
    EXPECT_EQ(f.bits, c.bits);
    EXPECT_EQ(f.spp, c.spp);
    EXPECT_EQ(f.photometric, c.spp == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    const Picture plain = Reference(scan, 16, cols, lines, cols - 2, 0, false, nullptr);
    Picture want(plain.size());
    for (size_t r = 0; r < plain.size(); ++r)
      for (size_t i = 0; i < plain[r].size(); i += 3)
        for (int s = 0; s < c.spp; ++s) {
          const uint32_t v = plain[r][i + s];
          want[r].push_back(c.bits == 8 ? (v + 128) / 257 : v);
        }
    EXPECT_TRUE(got == want);
  }
  // As scanned, the file says what the table made of it.
  EXPECT_EQ(FileEncoding(PictureEncoding::kLinearRgb, nullptr), PictureEncoding::kLinearRgb);
  g.out_table = kOutTable8;
  EXPECT_EQ(FileEncoding(PictureEncoding::kLinearRgb, OutTable()), PictureEncoding::kOut8Rgb);
  g.out_table = kOutTable8i;
  EXPECT_EQ(FileEncoding(PictureEncoding::kLinearRgb, OutTable()), PictureEncoding::kOut8iRgb);
}

// Frames of odd sizes, as the read leaves them (registered, or not yet when
// a raw file was written), in both directions, with and without an output
// table: each row read back against the definition. The picture is compared
// row by row, never held whole. Sanitizer builds use a smaller frame of odd
// sizes.
TEST_F(TiffWriterTest, FramesMatchTheDefinitionRowByRow) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  const int cols = 1001, lines = 1201;
#else
  const int cols = 4041, lines = 5905;
#endif
  g.first_sample = 120;
  struct Case {
    uint32_t table;
    bool reverse;
    int line_shift;  // as the read left it: 8 registered, 0 with a raw file
  } cases[] = {
      {kOutTableNone, false, 0},
      {kOutTableNone, true, 8},
      {kOutTable8i, true, 0},
      {kOutTable8, false, 8},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "table " << c.table << ", reverse " << c.reverse
                                      << ", line_shift " << c.line_shift);
    TestScan scan(lines, cols, 16, 5 + n++);
    g.out_table = c.table;
    g.scan_record.reverse = c.reverse;
    g.scan_record.line_shift = static_cast<uint8_t>(c.line_shift);
    g.scan_record.num_scanlines = c.line_shift ? lines - 16 : lines;
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000), 0);
    const int shift = c.line_shift ? 0 : 8, rows = lines - 16, height = cols - 40;
    const uint8_t* table = OutTable();
    // Each picture is removed once compared: the next takes the first name again.
    TIFF* t = TIFFOpen(Name(0).c_str(), "r");
    ASSERT_NE(t, nullptr);
    Fields f;
    ReadFields(t, &f);
    EXPECT_EQ(f.width, static_cast<uint32_t>(rows));
    ASSERT_EQ(f.length, static_cast<uint32_t>(height));
    EXPECT_EQ(f.bits, table ? 8 : 16);
    EXPECT_EQ(f.rows_per_strip, 1u);
    std::vector<uint8_t> line(static_cast<size_t>(TIFFScanlineSize(t)));
    for (int r = 0; r < height; ++r) {
      ASSERT_GE(TIFFReadScanline(t, line.data(), static_cast<uint32_t>(r), 0), 0) << r;
      const std::vector<uint32_t> want =
          ReferenceRow(scan, 16, cols, rows, shift, c.reverse, table, r);
      for (size_t i = 0; i < want.size(); ++i) {
        uint32_t v = line[i];
        if (!table) v = line[2 * i] | line[2 * i + 1] << 8;
        ASSERT_EQ(v, want[i]) << "row " << r << " sample " << i;
      }
    }
    TIFFClose(t);
    std::remove(Name(0).c_str());
  }
}

// The orientation spelled out on a buffer whose samples name their place:
// R = 100 x line + column, G and B the same plus 10000 and 20000.
TEST_F(TiffWriterTest, QuarterTurnPutsLinesRightToLeftAndRegistersTheColours) {
  const int cols = 5, lines = 7;  // lpi 500: a shift of 1
  g.first_sample = 3;                        // column 0 is the reference pixel
  for (int reverse = 0; reverse < 2; ++reverse) {
    TestScan scan(lines, cols, 16);
    uint16_t* w = reinterpret_cast<uint16_t*>(scan.Data());
    for (int L = 0; L < lines; ++L)
      for (int c = 0; c < cols; ++c)
        for (int s = 0; s < 3; ++s) w[(L * cols + c) * 3 + s] = uint16_t(10000 * s + 100 * L + c);
    g.scan_record.reverse = static_cast<uint8_t>(reverse);
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 500), 0);
    Fields f;
    Picture p;
    ASSERT_TRUE(ReadTiff(Name(reverse), &f, &p));
    ASSERT_EQ(f.length, 4u);  // columns 4, 3, 2, 1
    ASSERT_EQ(f.width, 5u);   // 7 lines less twice the shift
    for (int r = 0; r < 4; ++r) {
      for (int k = 0; k < 5; ++k) {
        const int c = 4 - r;
        // Forward: the last usable line first; R of L, G of L+1, B of L+2.
        // Reverse: the colours came the other way round; R of L, G of L-1, B of L-2.
        const int L = reverse ? 2 + k : 4 - k, d = reverse ? -1 : 1;
        EXPECT_EQ(p[r][3 * k], uint32_t(100 * L + c));
        EXPECT_EQ(p[r][3 * k + 1], uint32_t(10000 + 100 * (L + d) + c));
        EXPECT_EQ(p[r][3 * k + 2], uint32_t(20000 + 100 * (L + 2 * d) + c));
      }
    }
  }
}

TEST_F(TiffWriterTest, RowsWiderThanAnyFrameAreWrittenWhole) {
  TestScan scan(7000, 3, 16);  // 7000 lines: a 42,000-byte row
  g.first_sample = 3;
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), 0);
  Fields f;
  Picture p;
  ASSERT_TRUE(ReadTiff(Name(0), &f, &p));
  EXPECT_EQ(f.width, 7000u);
  EXPECT_TRUE(p == Reference(scan, 16, 3, 7000, 2, 0, false, nullptr));
}

TEST_F(TiffWriterTest, SecondWriteAppliesNoShiftAgainAndTakesTheNextName) {
  TestScan scan(40, 20, 16);
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000), 0);
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000), 0);
  const std::string text = out_.Take();
  EXPECT_NE(text.find("rows = 24, shift = 8, inc = 481\r\n** File " + Name(0)), std::string::npos);
  EXPECT_NE(text.find("rows = 40, shift = 0, inc = 1\r\n** File " + Name(1)), std::string::npos);
}

TEST_F(TiffWriterTest, ProgressLinesOnlyWithShowProgress) {
  TestScan scan(4, 260, 8);  // 258 rows
  g.show_progress = 1;
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), 0);
  const std::string text = out_.Take();
  EXPECT_NE(text.find("line =    0\rline =  100\rline =  200\r** File"), std::string::npos);
  EXPECT_STREQ(g.progress.text, ("** File " + Name(0) + " created\r\n").substr(0, 63).c_str());
  g.show_progress = 0;
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), 0);
  EXPECT_EQ(out_.Take().find("line ="), std::string::npos);
}

// The row at whose percentage the progress callback asks for an abort.
int abort_at = -1;
void AbortAt(void* record) {
  if (static_cast<Progress*>(record)->value == abort_at) abort_flag = kAbortRequested;
}

// An abort during the rows, at the first percentage or half-way with the
// background write at work: no picture under the name and no temporary
// file, the message and the stage text say so, and the next picture takes
// the same number. The program (not a host) ends the in-place line first.
TEST_F(TiffWriterTest, AnAbortLeavesNoFileAndTheNumberFree) {
  TestScan scan(40, 302, 16);  // 300 rows: about ten bands
  g.show_progress = 1;
  progress_function = AbortAt;
  g.progress.callback = 1;
  const struct {
    int at;
    bool program;
    const char* line;  // the in-place line the abort came after
  } cases[] = {{1, true, "line =    0\r\r\n"}, {50, true, "line =  100\r\r\n"},
               {50, false, "line =  100\r"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "abort at " << c.at << "%, program " << c.program);
    abort_at = c.at;
    SetEndLineOnAbort(c.program);
    EXPECT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), 1);
    const std::string not_written = "** File " + Name(0) + " not written\r\n";
    const std::string text = out_.Take();
    EXPECT_NE(text.find(c.line + not_written), std::string::npos) << text;
    EXPECT_EQ(text.find("created"), std::string::npos) << text;
    EXPECT_STREQ(g.progress.text, not_written.substr(0, 63).c_str());
    EXPECT_TRUE(ListDir(dir_.path()).empty());
    abort_flag = 0;
  }
  progress_function = nullptr;
  g.progress.callback = 0;
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), 0);
  EXPECT_NE(out_.Take().find("** File " + Name(0) + " created\r\n"), std::string::npos);
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"-Scan000.tif"});
}

TEST_F(TiffWriterTest, FailuresAreReportedAndNothingIsReplaced) {
  {
    TestScan scan(4, 20, 8);
    const std::string missing = dir_.path() + "/no/-Scan000+.tif";
    EXPECT_EQ(WriteScanTiff(missing.c_str(), &g.scan_record, 160), -1);
    EXPECT_NE(out_.Take().find("TIFF file (" + dir_.path() + "/no/-Scan000.tif) create failed !!!\r\n"),
              std::string::npos);
    // More lines claimed than the buffer holds: refused, not read past its end.
    g.scan_record.num_scanlines = 5;
    EXPECT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), -1);
    EXPECT_EQ(out_.Take(), "No scan data to write !!!\r\n");
    // Reference pixels covering the whole line leave nothing to show.
    g.scan_record.num_scanlines = 4;
    g.first_sample = 60;
    EXPECT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), -1);
  }
  EXPECT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 160), -1);  // no buffer
  struct stat st{};
  EXPECT_NE(stat(Name(0).c_str(), &st), 0);
}

// A file system that is full: the writers say so and fail; a name given
// outright (here a device) is left in place.
TEST_F(TiffWriterTest, WriteFailuresAreReported) {
  TestScan scan(40, 200, 16);
  out_.Take();
  EXPECT_EQ(WriteScanTiff("/dev/full", &g.scan_record, 4000), -1);
  std::string text = out_.Take();
  EXPECT_NE(text.find("TIFF file (/dev/full) write failed !!!\r\n"), std::string::npos) << text;
  EXPECT_EQ(text.find("created"), std::string::npos);
  EXPECT_EQ(WriteDumpTiff("/dev/full", &g.scan_record), -1);
  EXPECT_EQ(out_.Take(), "TIFF file (/dev/full) write failed !!!\r\n");
  struct stat st{};
  EXPECT_EQ(stat("/dev/full", &st), 0);
}

// The person learns why, beside the lines above, and the run counts as failed.
TEST_F(TiffWriterTest, FailureReasonsAreNoticed) {
  TestScan scan(40, 200, 16);
  NoticeCapture notices;
  const std::string missing = dir_.path() + "/no/-Scan000+.tif";
  EXPECT_EQ(WriteScanTiff(missing.c_str(), &g.scan_record, 4000), -1);
  EXPECT_EQ(notices.Take(), "cannot create the TIFF file " + dir_.path() +
                                "/no/-Scan000.tif: No such file or directory\n");
  EXPECT_TRUE(FailureNoted());
  ClearFailure();
  EXPECT_EQ(WriteScanTiff("/dev/full", &g.scan_record, 4000), -1);
  EXPECT_EQ(WriteDumpTiff("/dev/full", &g.scan_record), -1);
  EXPECT_EQ(notices.Take(),
            "cannot write the TIFF file /dev/full: No space left on device\n"
            "cannot write the TIFF file /dev/full: No space left on device\n");
  EXPECT_TRUE(FailureNoted());
  out_.Take();
}

// Past the file size limit, as on a full disk: a numbered picture leaves no
// file and its number free; a fixed name (as the diagnostics and the dump
// use) keeps the file it would have replaced.
TEST_F(TiffWriterTest, AFailedWriteLeavesNoFileAndReplacesNothing) {
  TestScan scan(40, 200, 16);
  const std::string fixed = dir_.Write("-modeEx00x00.tif", "old");
  const RunResult child = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{4000, 4000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    return (WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000) == -1) +
           (WriteScanTiff(fixed.c_str(), &g.scan_record, 4000) == -1) +
           (WriteDumpTiff(fixed.c_str(), &g.scan_record) == -1);
  });
  EXPECT_EQ(child.exit_code, 3);
  const std::string text = out_.Take();
  EXPECT_NE(text.find("TIFF file (" + Name(0) + ") write failed !!!\r\n"), std::string::npos);
  EXPECT_EQ(Count(text, "TIFF file (" + fixed + ") write failed !!!\r\n"), 2) << text;
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"-modeEx00x00.tif"});
  EXPECT_EQ(ReadFile(fixed), "old");
}

// ---- The dump ----

TEST_F(TiffWriterTest, DumpHoldsEveryBufferLineUnchanged) {
  for (int bits : {8, 16}) {
    TestScan scan(9, 6, bits);
    g.scan_record.num_scanlines = 7;  // as after a registered read: all 9 lines are dumped
    const std::string path = dir_.path() + "/-TDgOffs.tif";
    dir_.Write("-TDgOffs.tif", "replace me");
    ASSERT_EQ(WriteDumpTiff(path.c_str(), &g.scan_record), 0);
    EXPECT_EQ(out_.Take(), "** Dump file " + path + " created\r\n");
    Fields f;
    Picture p;
    ASSERT_TRUE(ReadTiff(path, &f, &p));
    EXPECT_EQ(f.bits, bits);
    EXPECT_EQ(f.width, 6u);
    EXPECT_EQ(f.length, 9u);
    EXPECT_EQ(f.xres, 4000.0f);
    EXPECT_EQ(f.unit, RESUNIT_INCH);
    for (int L = 0; L < 9; ++L)
      for (int s = 0; s < 18; ++s) ASSERT_EQ(p[L][s], scan.Sample(L * 18 + s, bits));
  }
}

}  // namespace
}  // namespace lumbra::test
