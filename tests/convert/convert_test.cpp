// lumbra-convert on raw files made by the program's own raw writer: the
// picture equals the program's, broken files are refused without leaving
// anything, purge deletes only after success, and the command line that
// "export" starts is understood.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "acquisition/test_scan.h"
#include "convert/run_tool.h"
#include "job/globals.h"
#include "output/converter.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"
#include "support/run.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {


// 40 reference pixels and 8 image pixels per line; 40 lines leave 24 after a
// shift of 8.
constexpr uint32_t kLines = 40, kCols = 48;

struct Scan {
  int bits = 16;
  int lpi = 4000;
  bool registered = false;  // the read applied the colour shift (no raw file during it)
  bool reverse = false;
};

void Put32(std::string& s, size_t at, uint32_t v) { std::memcpy(&s[at], &v, 4); }

std::string Converter() { return BuildPath("lumbra-convert"); }

uint32_t Table(const std::string& word) {
  if (word == "out8") return kOutTable8;
  if (word == "out8i") return kOutTable8i;
  return kOutTableNone;
}

void ExpectSamePicture(const std::string& got_path, const std::string& want_path) {
  TiffImage got = ReadTiff(got_path), want = ReadTiff(want_path);
  ASSERT_TRUE(want.ok) << want_path;
  ASSERT_TRUE(got.ok) << got_path;
  EXPECT_EQ(got.width, want.width);
  EXPECT_EQ(got.length, want.length);
  EXPECT_EQ(got.bits, want.bits);
  EXPECT_EQ(got.samples, want.samples);
  EXPECT_TRUE(got.rows == want.rows) << "pixels differ";
}

class Convert : public ::testing::Test {
 protected:
  void SetUp() override { SetDefaults(65536, -1); }

  // Fills the scan buffer as a read of the given kind leaves it.
  void MakeScan(const Scan& s) {
    scan_.reset();  // its end clears the buffer the next one installs
    scan_ = std::make_unique<TestScan>(kLines, kCols, s.bits, 7);
    ScanRecord& r = g.scan_record;
    r.lpi = static_cast<uint16_t>(s.lpi);
    r.reverse = s.reverse;
    r.frame_setting = s.reverse;
    if (s.registered) {
      r.line_shift = 8;
      r.num_scanlines -= 16;
    }
  }

  // The raw file of the scan, as the program writes it.
  std::string WriteRaw() {
    char name[kNameSize];
    EXPECT_EQ(WriteRawFile((dir_.path() + "/-Raw0000+.dat").c_str(), &g.scan_record, name), 0);
    return name;
  }

  // The program's own picture of the same scan, with the given table.
  std::string WriteReference(const std::string& table_word) {
    g.out_table = Table(table_word);
    const ScanRecord saved = g.scan_record;  // the writer marks the shift as applied
    char name[kNameSize];
    EXPECT_EQ(WriteScanTiff((ref_.path() + "/ref0+.tif").c_str(), &g.scan_record,
                            g.scan_record.lpi, name),
              0);
    g.scan_record = saved;
    g.out_table = kOutTableNone;
    return name;
  }

  TempDir dir_, ref_;
  std::unique_ptr<TestScan> scan_;
};

TEST_F(Convert, GivesThePictureTheProgramWrites) {
  struct Case {
    const char* what;
    Scan scan;
    const char* table;
  } cases[] = {
      {"written during the read, 16-bit", {16, 4000, false, false}, ""},
      {"written during the read, reverse, out8", {16, 4000, false, true}, "out8"},
      {"written during the read, out8i", {16, 4000, false, false}, "out8i"},
      {"registered by the read, out8i", {16, 4000, true, false}, "out8i"},
      {"registered by the read, reverse, 16-bit", {16, 4000, true, true}, "out16"},
      {"thumbnail, out8", {16, 160, false, false}, "OUT8"},
      {"8-bit data with a table", {8, 4000, false, false}, "out8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MakeScan(c.scan);
    const std::string raw = WriteRaw();
    std::string word = c.table;
    for (char& ch : word) ch = static_cast<char>(std::tolower(ch));
    const std::string want = WriteReference(word);
    auto r = RunTool(Converter(), {"-Scan000+.tif", raw, c.table}, dir_.path());
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("** File -Scan000.tif created\r\n"), std::string::npos) << r.output;
    ExpectSamePicture(dir_.path() + "/-Scan000.tif", want);
    // Without purge the raw file stays as it was.
    EXPECT_TRUE(std::filesystem::exists(raw));
    std::filesystem::remove(dir_.path() + "/-Scan000.tif");
    std::filesystem::remove(raw);
    std::filesystem::remove(want);
  }
}

TEST_F(Convert, NumberedNamesNeverReplaceAFile) {
  MakeScan({});
  const std::string raw = WriteRaw();
  dir_.Write("-Scan000.tif", "mine");
  auto r = RunTool(Converter(), {"-Scan000+.tif", raw}, dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(ReadFile(dir_.path() + "/-Scan000.tif"), "mine");
  ExpectSamePicture(dir_.path() + "/-Scan001.tif", WriteReference(""));
}

// Each broken file is refused with a message naming it and saying why; the
// folder holds afterwards exactly what it held before, purge or not.
TEST_F(Convert, RefusesBrokenRawFiles) {
  MakeScan({});
  const std::string raw = WriteRaw();
  const std::string good = ReadFile(raw);
  struct Case {
    const char* what;
    void (*change)(std::string&);
    const char* message;
  };
  const Case cases[] = {
      {"truncated", [](std::string& s) { s.resize(s.size() - 100); }, "truncated: it holds"},
      {"cut inside the header", [](std::string& s) { s.resize(300); }, "too short for a raw file"},
      {"empty", [](std::string& s) { s.clear(); }, "too short for a raw file"},
      {"trailing bytes", [](std::string& s) { s += "0123456789"; }, "10 bytes follow"},
      {"read did not finish", [](std::string& s) { Put32(s, 0, 0); }, "did not finish"},
      {"header size", [](std::string& s) { Put32(s, 0, 512); }, "header size 512"},
      {"lines", [](std::string& s) { Put32(s, 20, kLines + 1); }, "inconsistent header"},
      {"shift without the lines it drops", [](std::string& s) { s[38] = 8; },
       "inconsistent header"},
      {"line length", [](std::string& s) { Put32(s, 24, 7); }, "bytes per line"},
      {"data size", [](std::string& s) { Put32(s, 8, kLines * kCols * 6 - 6); }, "data bytes"},
      {"bits", [](std::string& s) { s[32] = 12; }, "12 bits per sample"},
      {"samples per pixel", [](std::string& s) { s[33] = 4; }, "4 samples per pixel"},
      {"header block", [](std::string& s) { s[100] = 1; }, "not zero"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bad = good;
    c.change(bad);
    dir_.Write("-Raw0000.dat", bad);
    const auto before = ListDir(dir_.path());
    auto r = RunTool(Converter(), {"-Scan000+.tif", "-Raw0000.dat", "", "purge"}, dir_.path());
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("lumbra-convert: -Raw0000.dat: "), std::string::npos) << r.output;
    EXPECT_NE(r.output.find(c.message), std::string::npos) << r.output;
    EXPECT_EQ(ListDir(dir_.path()), before);
    EXPECT_EQ(ReadFile(raw), bad);
  }
  auto r = RunTool(Converter(), {"-Scan000+.tif", "-Raw9999.dat", "purge"}, dir_.path());
  EXPECT_EQ(r.exit_code, 1);
  EXPECT_NE(r.output.find("-Raw9999.dat: cannot open"), std::string::npos) << r.output;
}

// An aborted read leaves header_size 0 and only the lines read so far; on
// request their picture is made, as the program would from those lines.
TEST_F(Convert, IncompleteFileOnRequest) {
  MakeScan({});
  const std::string raw = WriteRaw();
  std::string cut = ReadFile(raw);
  std::memset(&cut[0], 0, 4);
  cut.resize(512 + 20 * kCols * 6 + 10);  // 20 whole lines and part of one
  dir_.Write("-Raw0000.dat", cut);
  g.scan_record.num_scanlines = 20;
  const std::string want = WriteReference("out8");
  auto r = RunTool(Converter(), {"--incomplete", "-Scan000+.tif", "-Raw0000.dat", "out8"},
                   dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_NE(r.output.find("converting 20 of its 40 lines"), std::string::npos) << r.output;
  ExpectSamePicture(dir_.path() + "/-Scan000.tif", want);

  cut.resize(512 + kCols * 6 - 1);
  dir_.Write("-Raw0000.dat", cut);
  r = RunTool(Converter(), {"--incomplete", "x+.tif", "-Raw0000.dat"}, dir_.path());
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("left no complete line"), std::string::npos) << r.output;
}

TEST_F(Convert, PurgeDeletesTheRawFileOnlyAfterThePicture) {
  MakeScan({});
  const std::string raw = WriteRaw();
  const std::string data = ReadFile(raw);

  // The picture cannot be made: no such folder.
  auto r = RunTool(Converter(), {"nowhere/-Scan000+.tif", raw, "", "purge"}, dir_.path());
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("no picture written; the raw file is kept"), std::string::npos)
      << r.output;
  EXPECT_EQ(ReadFile(raw), data);

  // The picture would replace the raw file itself.
  r = RunTool(Converter(), {"-Raw0000.dat", "-Raw0000.dat", "purge"}, dir_.path());
  EXPECT_EQ(r.exit_code, 1) << r.output;
  EXPECT_NE(r.output.find("would replace the raw file"), std::string::npos) << r.output;
  EXPECT_EQ(ReadFile(raw), data);

  r = RunTool(Converter(), {"-Scan000+.tif", raw, "", "purge"}, dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_FALSE(std::filesystem::exists(raw));
  EXPECT_NE(r.output.find("** Raw file " + raw + " deleted\r\n"), std::string::npos) << r.output;
  ExpectSamePicture(dir_.path() + "/-Scan000.tif", WriteReference(""));
}

// A picture that cannot be written completely is not left behind, under a
// numbered name or a fixed one, nor under a temporary name; a fixed name's
// earlier file stays as it was.
TEST_F(Convert, NoPartialPicture) {
  MakeScan({});
  const std::string raw = WriteRaw();
  const std::string data = ReadFile(raw);
  for (const char* pattern : {"-Scan000+.tif", "picture.tif", "old.tif"}) {
    SCOPED_TRACE(pattern);
    const bool old = pattern[0] == 'o';
    if (old) dir_.Write("old.tif", "an earlier picture");
    auto r = RunTool(Converter(), {pattern, raw, "", "purge"}, dir_.path(), {}, 600);
    EXPECT_EQ(r.exit_code, 1) << r.output;
    EXPECT_NE(r.output.find("no picture written; the raw file is kept"), std::string::npos)
        << r.output;
    std::vector<std::string> left = {"-Raw0000.dat"};
    if (old) {
      left.push_back("old.tif");
      EXPECT_EQ(ReadFile(dir_.path() + "/old.tif"), "an earlier picture");
    }
    EXPECT_EQ(ListDir(dir_.path()), left);
    EXPECT_EQ(ReadFile(raw), data);
  }
}

TEST_F(Convert, Arguments) {
  struct Case {
    std::vector<std::string> args;
    int exit_code;
    const char* output;
  } cases[] = {
      {{"--help"}, 0, "Usage: lumbra-convert [--incomplete] PATTERN RAWFILE [TABLE] [purge]"},
      {{"-h"}, 0, "Brimvex.exe PATTERN RAWFILE TABLE purge"},
      {{"--version"}, 0, "lumbra-convert " LUMBRA_VERSION "\n"},
      {{}, 2, "an output pattern and a raw file are needed"},
      {{"-Scan000+.tif"}, 2, "an output pattern and a raw file are needed"},
      {{"--frob", "a+.tif", "b.dat"}, 2, "unknown option --frob"},
      {{"a+.tif", "b.dat", "out7"}, 2, "unexpected argument \"out7\""},
      {{"a+.tif", "b.dat", "out8", "out8i"}, 2, "unexpected argument \"out8i\""},
      {{"a+.tif", "b.dat", "purge", "purge"}, 2, "unexpected argument \"purge\""},
      {{"", "b.dat"}, 2, "must not be empty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    auto r = RunTool(Converter(), c.args, dir_.path());
    EXPECT_EQ(r.exit_code, c.exit_code) << r.output;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << r.output;
  }
  // Names that begin with "-" are names, also after "--".
  MakeScan({});
  const std::string raw = WriteRaw();
  auto r = RunTool(Converter(), {"--", "--x0+.tif", raw}, dir_.path());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(std::filesystem::exists(dir_.path() + "/--x0.tif"));
}

// The program itself starts the converter, found on PATH under the name it
// asks for; what it starts finishes the job: the picture, and no raw file.
TEST_F(Convert, UnderTheConverterNameItFinishesWhatExportStarts) {
  TempDir bin;
  std::filesystem::create_symlink(Converter(), bin.path() + "/Brimvex.exe");
  const char* old_path = std::getenv("PATH");
  const std::string saved = old_path ? old_path : "";
  setenv("PATH", (bin.path() + ":" + saved).c_str(), 1);
  for (const char* table : {"", "out8i"}) {
    SCOPED_TRACE(table);
    MakeScan({});
    const std::string raw = WriteRaw();
    const std::string want = WriteReference(table);
    g.out_table = Table(table);
    EXPECT_EQ(RunConverter((dir_.path() + "/-Scan000+.tif").c_str(), raw.c_str()), 0);
    EXPECT_TRUE(WaitGone(raw, 60)) << "the converter did not purge " << raw;
    ExpectSamePicture(dir_.path() + "/-Scan000.tif", want);
    std::filesystem::remove(dir_.path() + "/-Scan000.tif");
  }
  setenv("PATH", saved.c_str(), 1);
}

}  // namespace
}  // namespace lumbra::test
