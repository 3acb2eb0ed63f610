// What a picture says about itself and how it is stored: the profiles read
// back with Little CMS, the tags editors show, Deflate strips that read back
// as the uncompressed picture, and the names and folders of the words.
#include <gtest/gtest.h>
#include <lcms2.h>
#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "acquisition/test_scan.h"
#include "job/output_settings.h"
#include "job/scanner_identity.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "output/icc_profiles.h"
#include "output/infrared_picture.h"
#include "output/output_names.h"
#include "output/strip_deflate.h"
#include "output/tiff_file.h"
#include "output/tiff_writer.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {

// ---- Profiles ----

struct Lab {
  double L, a, b;
};

// The profile's numbers v (0..1, one or three alike) in CIELAB, and back.
struct ProfileReader {
  cmsHPROFILE profile = nullptr, lab = nullptr;
  cmsHTRANSFORM to_lab = nullptr, from_lab = nullptr;
  explicit ProfileReader(const std::vector<uint8_t>& bytes) {
    profile = cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size()));
    lab = cmsCreateLab4Profile(nullptr);
    if (!profile) return;
    const bool grey = cmsGetColorSpace(profile) == cmsSigGrayData;
    const cmsUInt32Number format = grey ? TYPE_GRAY_DBL : TYPE_RGB_DBL;
    to_lab = cmsCreateTransform(profile, format, lab, TYPE_Lab_DBL, INTENT_RELATIVE_COLORIMETRIC, 0);
    from_lab = cmsCreateTransform(lab, TYPE_Lab_DBL, profile, format, INTENT_RELATIVE_COLORIMETRIC, 0);
  }
  ~ProfileReader() {
    if (to_lab) cmsDeleteTransform(to_lab);
    if (from_lab) cmsDeleteTransform(from_lab);
    if (profile) cmsCloseProfile(profile);
    if (lab) cmsCloseProfile(lab);
  }
  // Double formats of lcms2 take RGB and grey from 0 to 1.
  Lab ToLab(double v) const {
    const double in[3] = {v, v, v};
    cmsCIELab out{};
    cmsDoTransform(to_lab, in, &out, 1);
    return {out.L, out.a, out.b};
  }
  double FromLab(const Lab& l) const {
    const cmsCIELab in{l.L, l.a, l.b};
    double out[3] = {};
    cmsDoTransform(from_lab, &in, out, 1);
    return out[0];
  }
};

// L* of a relative luminance.
double Lightness(double y) { return y > 216.0 / 24389 ? 116 * std::cbrt(y) - 16 : y * 24389 / 27; }

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    BuildOutputTables(2.2, 32);
  }
};

// A mid grey of each encoding is neutral, has the lightness its encoding
// says, and comes back from CIELAB as the number it was.
TEST_F(ProfileTest, MidGreyIsNeutralAndRoundTrips) {
  const double grey18 = 0.18;
  const int out8 = g.out8[static_cast<int>(grey18 * 65535)];
  const struct {
    PictureEncoding encoding;
    double value;       // the number of a mid grey, 0..1
    double lightness;   // what it means
    double tolerance;
  } cases[] = {
      {PictureEncoding::kLinearRgb, grey18, Lightness(grey18), 0.1},
      {PictureEncoding::kGreyLinear, grey18, Lightness(grey18), 0.1},
      // The table's 8-bit number for 18 % covers a bin of linear values.
      {PictureEncoding::kOut8Rgb, out8 / 255.0, Lightness(grey18), 0.6},
      {PictureEncoding::kSrgb, 0.5, 53.39, 0.1},
      {PictureEncoding::kGreySrgb, 0.5, 53.39, 0.1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.encoding));
    const std::vector<uint8_t> bytes = PictureProfile(c.encoding);
    ASSERT_FALSE(bytes.empty());
    ProfileReader p(bytes);
    ASSERT_NE(p.to_lab, nullptr);
    ASSERT_NE(p.from_lab, nullptr);
    const Lab lab = p.ToLab(c.value);
    EXPECT_NEAR(lab.L, c.lightness, c.tolerance);
    EXPECT_NEAR(lab.a, 0, 0.5);
    EXPECT_NEAR(lab.b, 0, 0.5);
    EXPECT_NEAR(p.FromLab(lab), c.value, 0.5 / 255);
  }
}

// The table profiles say what the numbers of the tables in force mean: the
// light of every number lies within the linear values the table maps to it;
// the inverted table's numbers are read the other way round, as a positive;
// and a table a host rewrote gets a profile of its own.
TEST_F(ProfileTest, TableProfilesDescribeTheTablesInForce) {
  for (const bool inverted : {false, true}) {
    SCOPED_TRACE(inverted ? "out8i" : "out8");
    const uint8_t* table = inverted ? g.out8i : g.out8;
    ProfileReader p(PictureProfile(inverted ? PictureEncoding::kOut8iRgb : PictureEncoding::kOut8Rgb));
    ASSERT_NE(p.to_lab, nullptr);
    for (int n = 1; n < 255; n += 7) {
      int low = 65536, high = -1;
      for (int v = 0; v < 65536; ++v)
        if ((inverted ? 255 - table[v] : table[v]) == n) low = std::min(low, v), high = v;
      if (high < 0) continue;
      const double L = p.ToLab(n / 255.0).L;
      EXPECT_GE(L, Lightness(low / 65535.0) - 0.3) << n;
      EXPECT_LE(L, Lightness(high / 65535.0) + 0.3) << n;
    }
    EXPECT_NEAR(p.ToLab(0).L, 0, 0.01);
    EXPECT_NEAR(p.ToLab(1).L, 100, 0.01);
  }
  const std::vector<uint8_t> before = PictureProfile(PictureEncoding::kOut8Rgb);
  BuildOutputTables(1.8, 32);
  EXPECT_NE(PictureProfile(PictureEncoding::kOut8Rgb), before);
  BuildOutputTables(2.2, 32);
  EXPECT_EQ(PictureProfile(PictureEncoding::kOut8Rgb), before);
}

// A profile is the same bytes whenever it is made: its header's date is a
// fixed day, not the clock's (a table profile rebuilt a second later above
// would otherwise differ), and its ID is the MD5 of those bytes.
TEST_F(ProfileTest, EveryProfileHasAFixedDateAndItsOwnId) {
  for (const PictureEncoding encoding :
       {PictureEncoding::kLinearRgb, PictureEncoding::kSrgb, PictureEncoding::kGreySrgb,
        PictureEncoding::kGreyLinear, PictureEncoding::kOut8Rgb, PictureEncoding::kOut8iRgb}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    const std::vector<uint8_t> bytes = PictureProfile(encoding);
    ProfileReader p(bytes);
    ASSERT_NE(p.profile, nullptr);
    std::tm made{};
    ASSERT_TRUE(cmsGetHeaderCreationDateTime(p.profile, &made));
    EXPECT_EQ(made.tm_year + 1900, 2026);
    EXPECT_EQ(made.tm_mon + 1, 12);
    EXPECT_EQ(made.tm_mday, 13);
    EXPECT_EQ(made.tm_hour * 3600 + made.tm_min * 60 + made.tm_sec, 0);
    cmsUInt8Number id[16], computed[16];
    cmsGetHeaderProfileID(p.profile, id);
    ASSERT_TRUE(cmsMD5computeID(p.profile));
    cmsGetHeaderProfileID(p.profile, computed);
    EXPECT_EQ(std::memcmp(id, computed, 16), 0);
    EXPECT_NE(std::count(id, id + 16, 0), 16);
  }
}

// ---- Tags and compression, read back with libtiff ----

struct Tags {
  uint16_t compression = 0, predictor = 0, unit = 0;
  float xres = 0, yres = 0;
  std::string make, model, software, datetime, description, xmp;
  std::vector<uint8_t> profile;
};

Tags ReadTags(const std::string& path) {
  Tags t;
  TIFF* tiff = TIFFOpen(path.c_str(), "r");
  if (!tiff) return t;
  auto text = [&](uint32_t tag) {
    const char* s = nullptr;
    return TIFFGetField(tiff, tag, &s) && s ? std::string(s) : std::string();
  };
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &t.compression);
  TIFFGetField(tiff, TIFFTAG_PREDICTOR, &t.predictor);
  TIFFGetField(tiff, TIFFTAG_RESOLUTIONUNIT, &t.unit);
  TIFFGetField(tiff, TIFFTAG_XRESOLUTION, &t.xres);
  TIFFGetField(tiff, TIFFTAG_YRESOLUTION, &t.yres);
  t.make = text(TIFFTAG_MAKE);
  t.model = text(TIFFTAG_MODEL);
  t.software = text(TIFFTAG_SOFTWARE);
  t.datetime = text(TIFFTAG_DATETIME);
  t.description = text(TIFFTAG_IMAGEDESCRIPTION);
  uint32_t n = 0;
  void* data = nullptr;
  if (TIFFGetField(tiff, TIFFTAG_ICCPROFILE, &n, &data))
    t.profile.assign(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
  if (TIFFGetField(tiff, TIFFTAG_XMLPACKET, &n, &data)) t.xmp.assign(static_cast<char*>(data), n);
  TIFFClose(tiff);
  return t;
}

class PictureFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SetDefaults(65536, -1);
    BuildOutputTables(2.2, 32);
    g.first_sample = 6;
    g.show_progress = 0;
    setenv("SOURCE_DATE_EPOCH", "86461", 1);  // 1970-01-02 00:01:01 UTC
  }
  void TearDown() override {
    unsetenv("SOURCE_DATE_EPOCH");
    ForgetScanner();
  }
  std::string Pattern(const char* stem = "-Scan000+.tif") const { return dir_.path() + "/" + stem; }
  TempDir dir_;
  OutputCapture out_;
  NoticeCapture notices_;
};

TEST_F(PictureFileTest, PicturesCarryTheirResolutionProfileAndMetadata) {
  uint8_t inquiry[36] = {};
  std::memcpy(inquiry + 8, "CANON   IX-40015G       1.03", 28);
  NoteInquiry(inquiry);
  const struct {
    uint32_t table;
    int lpi;
    PictureEncoding encoding;
  } cases[] = {{kOutTableNone, 4000, PictureEncoding::kLinearRgb},
               {kOutTable8, 160, PictureEncoding::kOut8Rgb},
               {kOutTable8i, 4000, PictureEncoding::kOut8iRgb}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lpi);
    TestScan scan(20, 12, 16, 3);
    g.out_table = c.table;
    PictureNotes notes;
    notes.description = "Frame 3 of <the> negative holder & more";
    char name[kNameSize];
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, c.lpi, name, &notes), 0);
    ++n;
    const Tags t = ReadTags(name);
    EXPECT_EQ(t.unit, RESUNIT_INCH);
    EXPECT_EQ(t.xres, c.lpi);
    EXPECT_EQ(t.yres, c.lpi);
    EXPECT_EQ(t.compression, COMPRESSION_NONE);
    EXPECT_EQ(t.make, "CANON");
    EXPECT_EQ(t.model, "IX-40015G");
    EXPECT_EQ(t.software, "lumbra " LUMBRA_VERSION);
    EXPECT_EQ(t.datetime, "1970:01:02 00:01:01");
    EXPECT_EQ(t.description, notes.description);
    EXPECT_EQ(t.profile, PictureProfile(c.encoding));
    EXPECT_NE(t.xmp.find("<rdf:li xml:lang=\"x-default\">Frame 3 of &lt;the&gt; negative holder "
                         "&amp; more</rdf:li>"),
              std::string::npos)
        << t.xmp;
    EXPECT_NE(t.xmp.find("tiff:Model=\"IX-40015G\""), std::string::npos);
    EXPECT_NE(t.xmp.find("xmp:CreateDate=\"1970-01-02T00:01:01Z\""), std::string::npos);
  }
  // Without an INQUIRY answer (a raw file converted later) no scanner is named.
  ForgetScanner();
  TestScan scan(20, 12, 16, 3);
  char name[kNameSize];
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000, name), 0);
  const Tags t = ReadTags(name);
  EXPECT_EQ(t.make, "");
  EXPECT_EQ(t.model, "");
  EXPECT_EQ(t.description, "");
  EXPECT_EQ(t.xmp.find("tiff:Make"), std::string::npos);
}

// Deflate strips read back as the picture written without them, for every
// kind of row the writer makes: 8 bits through a table, 16 bits with the
// shift still to apply, both directions; sizes that leave a part band and
// rows of odd length.
TEST_F(PictureFileTest, ZipPicturesReadBackAsTheUncompressedOnes) {
  const struct {
    int bits;
    uint32_t table;
    bool reverse;
    int lpi;
  } cases[] = {{16, kOutTableNone, false, 4000}, {16, kOutTableNone, true, 500},
               {16, kOutTable8, false, 160},     {16, kOutTable8i, true, 4000},
               {8, kOutTableNone, false, 160}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, table " << c.table);
    TestScan scan(41, 301, c.bits, 9);  // 299 rows: two whole bands and a part
    // Smooth content, so that compression has something to find.
    for (size_t i = 0; i < size_t{41} * 301 * 3; ++i) {
      const uint32_t ramp = static_cast<uint32_t>(i / 3 % 301 + (i % 3) * 7);
      const uint32_t noise = scan.Sample(i, c.bits) & 3;
      if (c.bits == 8) {
        scan.Data()[i] = static_cast<uint8_t>(ramp / 2 + noise);
      } else {
        const uint16_t v = static_cast<uint16_t>(ramp * 100 + 4 * noise);
        std::memcpy(scan.Data() + 2 * i, &v, 2);
      }
    }
    g.out_table = c.table;
    g.scan_record.reverse = c.reverse;
    char plain[kNameSize], zipped[kNameSize];
    SetZip(false);
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, c.lpi, plain), 0);
    g.scan_record.line_shift = 0;
    SetZip(true);
    ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, c.lpi, zipped), 0);
    const Tags t = ReadTags(zipped);
    EXPECT_EQ(t.compression, COMPRESSION_ADOBE_DEFLATE);
    EXPECT_EQ(t.predictor, PREDICTOR_HORIZONTAL);
    const TiffImage a = ReadTiff(plain), b = ReadTiff(zipped);
    ASSERT_TRUE(a.ok);
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(a.width, b.width);
    EXPECT_EQ(a.length, b.length);
    EXPECT_TRUE(a.rows == b.rows);
    EXPECT_LT(ReadFile(zipped).size(), ReadFile(plain).size() * 3 / 4);
    const int out_bits = c.bits == 16 && c.table == kOutTableNone ? 16 : 8;
    EXPECT_LE(ReadFile(plain).size(), TiffBytesAtMost(a.width, a.length, out_bits, 3, false));
  }
}

// Rows of noise, which Deflate cannot shrink, stay within the bound a check
// of the free space takes.
TEST_F(PictureFileTest, IncompressibleRowsStayWithinTheBound) {
  TestScan scan(300, 40, 16, 21);
  g.first_sample = 3;
  SetZip(true);
  char name[kNameSize];
  ASSERT_EQ(WriteScanTiff(Pattern().c_str(), &g.scan_record, 4000, name), 0);
  SetZip(false);
  const TiffImage image = ReadTiff(name);
  ASSERT_TRUE(image.ok);
  EXPECT_LE(ReadFile(name).size(), TiffBytesAtMost(image.width, image.length, 16, 3, true));
  EXPECT_GT(ReadFile(name).size(), size_t{image.width} * image.length * 6);  // it did not shrink
}

TEST_F(PictureFileTest, ZipInfraredPictureReadsBackAsTheUncompressedOne) {
  TestScan scan(30, 50, 16, 4);
  g.scan_record.line_shift = 1;
  g.scan_record.lpi = 4000;
  std::string names[2];
  for (const bool zip : {false, true}) {
    SetZip(zip);
    InfraredFile file;
    ASSERT_EQ(file.Write(g.scan_record, scan_buffer, 6, dir_.path().c_str(), "Infrared of frame 2"), 0);
    char name[kNameSize];
    const std::string picture = dir_.path() + (zip ? "/b.tif" : "/a.tif");
    ASSERT_EQ(file.Name(picture.c_str(), name), 0);
    names[zip] = name;
  }
  const Tags t = ReadTags(names[1]);
  EXPECT_EQ(t.compression, COMPRESSION_ADOBE_DEFLATE);
  EXPECT_EQ(t.unit, RESUNIT_INCH);
  EXPECT_EQ(t.xres, 4000);
  EXPECT_EQ(t.description, "Infrared of frame 2");
  EXPECT_EQ(t.profile, PictureProfile(PictureEncoding::kGreyLinear));
  const TiffImage a = ReadTiff(names[0]), b = ReadTiff(names[1]);
  ASSERT_TRUE(a.ok && b.ok);
  EXPECT_EQ(b.samples, 1);
  EXPECT_TRUE(a.rows == b.rows);
}

// The predictor undone by hand gives the row back, modulo the sample size.
TEST(StripDeflate, PredictorDifferencesEachSampleFromItsPixelBefore) {
  std::vector<uint16_t> row = {10, 20, 30, 5, 65535, 40, 7, 1, 2};
  std::vector<uint16_t> want = row;
  PredictRow(reinterpret_cast<uint8_t*>(row.data()), row.size() * 2, 16, 3);
  EXPECT_EQ(row, (std::vector<uint16_t>{10, 20, 30, 65531, 65515, 10, 2, 2, 65498}));
  for (size_t i = 3; i < row.size(); ++i) row[i] = static_cast<uint16_t>(row[i] + row[i - 3]);
  EXPECT_EQ(row, want);
  std::vector<uint8_t> grey = {200, 100, 255, 0};
  PredictRow(grey.data(), grey.size(), 8, 1);
  EXPECT_EQ(grey, (std::vector<uint8_t>{200, 156, 155, 1}));
}

// A row that does not fit the room it was given is compressed again from
// the predicted row as it stands, not predicted twice: the strip is the one
// a fresh copy of the row gives.
TEST(StripDeflate, ARowBeyondItsRoomIsCompressedOnceMoreAsPredicted) {
  std::vector<uint16_t> row(900);
  uint32_t x = 12345;
  for (uint16_t& v : row) v = static_cast<uint16_t>((x = x * 1103515245u + 12345u) >> 16);
  std::vector<uint16_t> copy = row;
  StripDeflater deflater(16, 3), fresh(16, 3);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(row.data());
  deflater.Predict(bytes, row.size() * 2);
  std::vector<uint8_t> small(64), strip, want;
  size_t size = 0;
  EXPECT_FALSE(deflater.CompressInto(bytes, row.size() * 2, small.data(), small.size(), &size));
  ASSERT_TRUE(deflater.CompressPredicted(bytes, row.size() * 2, &strip));
  ASSERT_TRUE(fresh.Compress(reinterpret_cast<uint8_t*>(copy.data()), copy.size() * 2, &want));
  EXPECT_EQ(strip, want);
  EXPECT_LE(strip.size(), StripDeflater::RoomFor(row.size() * 2));
}

// ---- Names and folders ----

class NameTest : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(65536, -1); }
  void TearDown() override { ResetOutputSettings(); }
  TempDir dir_;
};

TEST_F(NameTest, FolderAndNamePatternsResolveForFramesAndThumbnails) {
  const struct {
    const char* folder;
    const char* name;
    const char* given;
    int frame;
    const char* picture;
    const char* raw;
    NameRule rule;
  } cases[] = {
      {"", "", "-Scan000+.tif", 3, "-Scan000+.tif", "-Raw0000+.dat", NameRule::kSpecified},
      {"roll07/", "", "-Thumb00+.tif", 0, "roll07/-Thumb00+.tif", "roll07/-Raw0000+.dat",
       NameRule::kSpecified},
      {"/film", "", "/abs/-Scan000+.tif", 1, "/abs/-Scan000+.tif", "/film/-Raw0000+.dat",
       NameRule::kSpecified},
      {"roll07", "roll07-f##", "-Scan000+.tif", 3, "roll07/roll07-f03.tif", "roll07/roll07-f03.dat",
       NameRule::kNeverReplace},
      {"", "r-f#.TIF", "x", 12, "r-f12.tif", "r-f12.dat", NameRule::kNeverReplace},
      {"", "roll-f###-00+", "x", 4, "roll-f004-00+.tif", "roll-f004-00+.dat", NameRule::kNeverReplace},
      // The name is for frames; a thumbnail keeps its own in the folder.
      {"out", "roll07-f##", "-Thumb00+.tif", 0, "out/-Thumb00+.tif", "out/-Raw0000+.dat",
       NameRule::kSpecified},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.folder << " | " << c.name << " | " << c.given);
    ASSERT_EQ(SetOutputFolder(c.folder), 0);
    ASSERT_EQ(SetNamePattern(c.name), 0);
    ScanPatterns p;
    ASSERT_EQ(ResolveScanPatterns(c.given, c.frame, &p), 0);
    EXPECT_STREQ(p.picture, c.picture);
    EXPECT_STREQ(p.raw, c.raw);
    EXPECT_EQ(p.rule, c.rule);
  }
}

TEST_F(NameTest, NeverReplaceTriesTheNameThenCountsBeforeTheExtension) {
  const std::string base = dir_.path() + "/roll07-f03.tif";
  char out[kNameSize];
  ASSERT_EQ(NextFreeNameBy(out, base.c_str(), NameRule::kNeverReplace), 0);
  EXPECT_EQ(std::string(out), base);
  dir_.Write("roll07-f03.tif", "first");
  dir_.Write("roll07-f03-2.tif", "second");
  ASSERT_EQ(NextFreeNameBy(out, base.c_str(), NameRule::kNeverReplace), 0);
  EXPECT_EQ(std::string(out), dir_.path() + "/roll07-f03-3.tif");
  // The writers create it only where no file is, also the first name.
  char name[kNameSize];
  std::FILE* f = CreateOutputFile(base.c_str(), name, NameRule::kNeverReplace);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_EQ(std::string(name), dir_.path() + "/roll07-f03-3.tif");
  EXPECT_EQ(ReadFile(base), "first");
  // As specified, a name without a counter is the file to replace.
  ASSERT_NE(NextFreeNameBy(out, base.c_str(), NameRule::kSpecified), 0);
  EXPECT_EQ(std::string(out), base);
}

TEST(NameWords, TheFollowUpWordsAreChecked) {
  const struct {
    const char* word;
    bool name_ok, folder_ok;
  } cases[] = {
      {"roll07-f##", true, true},   {"roll07-000+", true, true},  {"f##-1+", true, true},
      {"a/b", false, true},         {"roll+", false, true},       {"f##+", false, true},
      {"1+2+", false, true},        {"f#x#", false, true},        {"f#####", false, true},
      {"..", false, true},          {"tab\tname", false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NameWordProblem(c.word) == nullptr, c.name_ok) << c.word;
    EXPECT_EQ(FolderWordProblem(c.word) == nullptr, c.folder_ok) << c.word;
  }
  EXPECT_NE(NameWordProblem(std::string(65, 'a').c_str()), nullptr);
  EXPECT_NE(FolderWordProblem(std::string(181, 'a').c_str()), nullptr);
}

TEST_F(NameTest, TheFolderIsMadeWithTheFoldersAboveIt) {
  const std::string folder = dir_.path() + "/films/roll07";
  ASSERT_EQ(SetOutputFolder(folder.c_str()), 0);
  EXPECT_EQ(MakeOutputFolder(), 0);
  EXPECT_TRUE(Exists(folder));
  EXPECT_EQ(MakeOutputFolder(), 0);  // there already
  dir_.Write("file", "");
  ASSERT_EQ(SetOutputFolder((dir_.path() + "/file").c_str()), 0);
  EXPECT_NE(MakeOutputFolder(), 0);
}

}  // namespace
}  // namespace lumbra::test
