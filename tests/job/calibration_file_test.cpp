/*
 * Checks the calibration text file in both directions: lumk_DumpCalInfo writes the exposure
 * settings and one line per pixel from the Globals record, and lumk_LoadCalInfo and
 * LoadCalibrationFile read such files back into it. Each fixture restores the defaults with
 * SetDefaults before a test and captures what the code says, so every case starts from the same
 * record and its messages are checked exactly. Most tests copy the whole record first and compare
 * it byte for byte afterwards, so a change to any field beyond the expected ones fails. The tables
 * cover files as people write them and, under CalibrationCheck::kWhole, the rule that only a
 * complete dump is taken.
 */
#include "job/calibration_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "job/globals.h"
#include "job/infrared_tuning.h"
#include "lumbra.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

// These are the two heading lines every dump starts with; a load reads them as no data.
const char kHeading[] =
    "        Calibration details\r\n"
    "    Format is critical; do not change\r\n";
// These are the three column lines that come just before the first pixel line.
const char kColumns[] =
    "        Pixels numbered from bottom to top\r\n"
    "                   Offset         Multiplier\r\n"
    "               R     G     B     R     G     B\r\n";

class CalibrationFileTest : public ::testing::Test {
 protected:
  // Every test starts from the same defaults, so the expected files and records below hold
  // whatever test ran before.
  void SetUp() override { SetDefaults(65536, -1); }
  std::string Path(const char* name) const { return dir_.path() + "/" + name; }
  TempDir dir_;
  OutputCapture out_;
};

TEST_F(CalibrationFileTest, DefaultDump) {
  const std::string path = Path("-Lumbra.cal");
  ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
  const std::string file = ReadFile(path);
  // The 200331 bytes are 331 bytes of heading, exposure and column lines plus 4000 pixel lines of
  // 50 bytes each. The 4011 lines are those 11 lines and the 4000 pixel lines.
  EXPECT_EQ(file.size(), 200331u);
  size_t lines = 0, pos = 0;
  for (size_t at; (at = file.find("\r\n", pos)) != std::string::npos; pos = at + 2) ++lines;
  EXPECT_EQ(lines, 4011u);
  EXPECT_EQ(pos, file.size());  // every line ends in CR LF, the last one too
  const std::string start = std::string(kHeading) +
                "Shutter  750  352  235\r\n"
                "Gain      47   36   36\r\n"
                "Offset   -25   -8   -5\r\n"
                "Boost    256  256  256\r\n"
                "Speed      2\r\n"
                "NegMode FALSE\r\n" + kColumns +
                "Pixel    0,     0     0     0  16384 16384 16384\r\n";
  EXPECT_EQ(file.substr(0, start.size()), start);
  EXPECT_EQ(file.substr(file.size() - 50), "Pixel 3999,     0     0     0  16384 16384 16384\r\n");
  // A successful dump prints nothing.
  EXPECT_EQ(out_.Take(), "");
}

TEST_F(CalibrationFileTest, SmallDumpHasExactBytesAndStaysInsideTheTable) {
  // Only two pixels fit after this first sample; the rest of the 4000 lines
  // would lie past the table and are left out.
  g.first_sample = kPixelCalEntries - 6;
  const int32_t shutter[3] = {890, 12345, 0}, gain[3] = {63, 0, 7}, offset[3] = {-255, 255, 0};
  const int32_t boost[3] = {281, 65535, 1};
  std::memcpy(g.shutter, shutter, sizeof shutter);
  std::memcpy(g.gain, gain, sizeof gain);
  std::memcpy(g.offset, offset, sizeof offset);
  std::memcpy(g.boost, boost, sizeof boost);
  g.speed = 12;
  g.neg_mode = 5;
  const PixelCal values[6] = {{-68, 26259}, {12, 100007}, {32, 0},
                              {-65503, 16384}, {0, 1}, {99999, 123456}};
  std::memcpy(&g.pixel_cal[kPixelCalEntries - 6], values, sizeof values);
  const std::string path = Path("small.cal");
  ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
  // The three entries' offsets come first, then their multipliers. A number wider than five digits
  // only widens its field, as -65503 and 100007 show. Any nonzero neg_mode, here 5, is written as
  // TRUE.
  EXPECT_EQ(ReadFile(path),
            std::string(kHeading) +
                "Shutter  890 12345    0\r\n"
                "Gain      63    0    7\r\n"
                "Offset  -255  255    0\r\n"
                "Boost    281 65535    1\r\n"
                "Speed     12\r\n"
                "NegMode TRUE\r\n" + kColumns +
                "Pixel    0,   -68    12    32  26259 100007     0\r\n"
                "Pixel    1, -65503     0 99999  16384     1 123456\r\n");

  // A first sample below the table leaves out the pixels before it.
  g.first_sample = -3;
  ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
  const std::string file = ReadFile(path);
  // Pixel p takes entries first_sample + 3p to first_sample + 3p + 2. At -3, pixel 0 would use
  // entries -3 to -1, so it is left out, and pixel 1 starts at entry 0 with the default values.
  EXPECT_EQ(file.find("Pixel    0,"), std::string::npos);
  EXPECT_NE(file.find("Pixel    1,     0     0     0  16384 16384 16384\r\n"), std::string::npos);
  EXPECT_NE(file.find("Pixel 3999,"), std::string::npos);
}

// A host may move first_sample. The last pixel dumped and loaded is the
// last whose three entries lie inside the table: one more would reach past
// its end, into the records that follow it.
TEST_F(CalibrationFileTest, TheLastPixelIsTheLastWhoseEntriesFitTheTable) {
  const struct {
    int first_sample, last_pixel;
  } cases[] = {{120, 3999}, {121, 3998}, {122, 3998}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.first_sample);
    SetDefaults(65536, -1);
    g.first_sample = c.first_sample;
    // Every entry gets values of its own, so a pixel read from the wrong entries shows up.
    for (int k = 0; k < kPixelCalEntries; ++k) g.pixel_cal[k] = PixelCal{k % 1000 - 500, k};
    const std::string path = Path("end.cal");
    ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
    const std::string file = ReadFile(path);
    // k is the last pixel's first entry, for example 120 + 3 × 3999 = 12117.
    const int k = c.first_sample + 3 * c.last_pixel;
    char last[80];
    std::snprintf(last, sizeof last, "Pixel %4d, %5d %5d %5d  %5d %5d %5d\r\n", c.last_pixel,
                  k % 1000 - 500, (k + 1) % 1000 - 500, (k + 2) % 1000 - 500, k, k + 1, k + 2);
    ASSERT_GE(file.size(), std::strlen(last));
    EXPECT_EQ(file.substr(file.size() - std::strlen(last)), last);

    // Loaded back over neutral entries, the dump gives back every pixel's.
    auto want = std::make_unique<Globals>();
    std::memcpy(want.get(), &g, sizeof g);
    // Only the entries the dump covers are reset, so the load must give back exactly these and
    // touch nothing else.
    for (int e = c.first_sample; e < k + 3; ++e) g.pixel_cal[e] = PixelCal{0, kUnityMultiplier};
    ASSERT_EQ(lumk_LoadCalInfo(path.c_str()), 0);
    EXPECT_EQ(out_.Take(), "");
    EXPECT_EQ(std::memcmp(want.get(), &g, sizeof g), 0);

    // The next pixel is refused and nothing changes, beyond the table neither.
    const std::string beyond = dir_.Write(
        "beyond.cal", "Pixel " + std::to_string(c.last_pixel + 1) + ",  7  7  7  7  7  7\r\n");
    // A refused line is reported, yet the load as a whole still returns 0.
    ASSERT_EQ(lumk_LoadCalInfo(beyond.c_str()), 0);
    EXPECT_EQ(out_.Take(), beyond + " line 1: pixel number outside the table\r\n");
    EXPECT_EQ(std::memcmp(want.get(), &g, sizeof g), 0);
  }
}

TEST_F(CalibrationFileTest, DumpThenLoadGivesBackEverySetting) {
  const int32_t shutter[3] = {601, 302, 203}, gain[3] = {40, 41, 42}, offset[3] = {-30, 5, 17};
  const int32_t boost[3] = {300, 256, 512};
  std::memcpy(g.shutter, shutter, sizeof shutter);
  std::memcpy(g.gain, gain, sizeof gain);
  std::memcpy(g.offset, offset, sizeof offset);
  std::memcpy(g.boost, boost, sizeof boost);
  g.speed = 4;
  g.neg_mode = 1;
  // Entries from the default first sample on get offsets and multipliers that vary from entry to
  // entry, so a shifted or dropped entry shows up.
  for (int k = 120; k < kPixelCalEntries; ++k)
    g.pixel_cal[k] = PixelCal{32 - (k * 37) % 700, 10000 + (k * 7919) % 90000};
  auto saved = std::make_unique<Globals>();
  std::memcpy(saved.get(), &g, sizeof g);

  const std::string path = Path("trip.cal");
  ASSERT_EQ(lumk_DumpCalInfo(path.c_str()), 0);
  // The defaults are restored in between, so only the load can bring the settings back.
  SetDefaults(65536, -1);
  ASSERT_EQ(lumk_LoadCalInfo(path.c_str()), 0);
  EXPECT_EQ(std::memcmp(saved.get(), &g, sizeof g), 0);
  EXPECT_EQ(out_.Take(), "");
}

// The infrared exposure: its lines only in a file made with one in force,
// after NegMode, back as they were; a file without them (any older one)
// leaves none in force, and a line of them malformed voids all three.
TEST_F(CalibrationFileTest, TheInfraredExposureHasLinesOfItsOwn) {
  const std::string plain = Path("plain.cal"), with = Path("ir.cal");
  ASSERT_EQ(lumk_DumpCalInfo(plain.c_str()), 0);
  InfraredTuning t;
  t.valid = true;
  t.shutter[0] = 287, t.shutter[1] = 406, t.shutter[2] = 419;
  t.level[0] = 47936, t.level[1] = 47945, t.level[2] = 47979;
  t.speed = 2;
  SetInfraredTuning(t);
  ASSERT_EQ(lumk_DumpCalInfo(with.c_str()), 0);
  const std::string a = ReadFile(plain), b = ReadFile(with);
  const std::string lines =
      "IrShutter  287  406  419\r\nIrLevel   47936 47945 47979\r\nIrSpeed      2\r\n";
  // 15 is the length of "NegMode FALSE\r\n"; the three infrared lines must follow it directly.
  const size_t at = a.find("NegMode FALSE\r\n") + 15;
  EXPECT_EQ(b, a.substr(0, at) + lines + a.substr(at));
  EXPECT_EQ(a.find("Ir"), std::string::npos);

  // With no infrared exposure in force, loading the file with its lines must put one in force.
  ForgetInfraredTuning();
  ASSERT_EQ(lumk_LoadCalInfo(with.c_str()), 0);
  const InfraredTuning& loaded = CurrentInfraredTuning();
  EXPECT_TRUE(loaded.valid);
  EXPECT_EQ(std::memcmp(loaded.shutter, t.shutter, sizeof t.shutter), 0);
  EXPECT_EQ(std::memcmp(loaded.level, t.level, sizeof t.level), 0);
  EXPECT_EQ(loaded.speed, 2);
  // Loading the plain file afterwards takes the one in force away again.
  ASSERT_EQ(lumk_LoadCalInfo(plain.c_str()), 0);
  EXPECT_FALSE(CurrentInfraredTuning().valid);

  std::string broken = b;
  broken.replace(broken.find("IrLevel   47936"), 15, "IrLevel   0    ");
  std::ofstream(Path("broken.cal"), std::ios::binary) << broken;
  SetInfraredTuning(t);
  // Discards the earlier output so that only the load's report is searched.
  out_.Take();
  lumk_LoadCalInfo(Path("broken.cal").c_str());
  EXPECT_FALSE(CurrentInfraredTuning().valid);
  // Said as for any value out of range.
  EXPECT_NE(out_.Take().find("broken.cal line 10: value out of range\r\n"), std::string::npos);
}

TEST_F(CalibrationFileTest, WordsUseTheFileInTheCurrentDirectory) {
  char cwd[4096];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  ASSERT_EQ(chdir(dir_.path().c_str()), 0);
  g.speed = 6;
  LUM_ProcessWord("dump");
  g.speed = 2;
  // The words act on -Lumbra.cal in the current directory and are taken in either case. The load
  // brings back the speed 6 that the dump wrote.
  LUM_ProcessWord("LOAD");
  // The directory is restored before the checks, so a failing check does not leave later tests in
  // the temporary folder.
  EXPECT_EQ(chdir(cwd), 0);
  EXPECT_EQ(g.speed, 6);
  EXPECT_EQ(ReadFile(Path("-Lumbra.cal")).size(), 200331u);
}

TEST_F(CalibrationFileTest, OpenFailures) {
  const std::string missing = Path("no/such/dir/x.cal");
  EXPECT_EQ(lumk_DumpCalInfo(missing.c_str()), -1);
  EXPECT_EQ(out_.Take(), missing + "  open failed\r\n");
  EXPECT_EQ(lumk_LoadCalInfo(missing.c_str()), -1);
  EXPECT_EQ(out_.Take(), missing + "  open failed\r\n");
  EXPECT_EQ(lumk_LoadCalInfo(dir_.path().c_str()), -1);  // a directory is no file
  EXPECT_EQ(out_.Take(), dir_.path() + "  open failed\r\n");
}

TEST_F(CalibrationFileTest, FullDiskIsAFailureNotASuccess) {
  // /dev/full opens but fails every write, so the failure must come from the write and must give
  // -1, not 0.
  EXPECT_EQ(lumk_DumpCalInfo("/dev/full"), -1);
  EXPECT_EQ(out_.Take(), "/dev/full  write failed\r\n");
}

// A dump cut short (here by the file size limit) leaves the calibration it
// would have replaced whole, and no half-written file beside it.
TEST_F(CalibrationFileTest, AFailedDumpKeepsTheFileItWouldReplace) {
  const std::string path = dir_.Write("-Lumbra.cal", "Speed      6\r\n");
  // Runs in a child process so the size limit and the ignored SIGXFSZ end with it. With the signal
  // ignored, a write past 50000 bytes fails instead of ending the process, well short of the
  // 200331 bytes of a full dump.
  const RunResult child = RunInChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{50000, 50000};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
    return lumk_DumpCalInfo(path.c_str()) == -1 ? 0 : 1;
  });
  EXPECT_EQ(child.exit_code, 0);
  EXPECT_EQ(out_.Take(), path + "  write failed\r\n");
  EXPECT_EQ(ReadFile(path), "Speed      6\r\n");
  EXPECT_EQ(ListDir(dir_.path()), std::vector<std::string>{"-Lumbra.cal"});
}

// ---- loading files as people and programs write them, good and bad ----

struct LoadCase {
  const char* name;
  std::function<std::string()> content;
  // This is the value lumk_LoadCalInfo must return.
  int result;
  const char* message;                   // expected output, "" for none; %s is the path
  std::function<void(Globals&)> expect;  // what the load changes (null: nothing)
};

std::string Repeat(const std::string& s, int n) {
  std::string r;
  for (int i = 0; i < n; ++i) r += s;
  return r;
}

class LoadTest : public ::testing::TestWithParam<LoadCase> {
 protected:
  void SetUp() override { SetDefaults(65536, -1); }
  TempDir dir_;
  OutputCapture out_;
};

TEST_P(LoadTest, ChangesOnlyWhatTheFileSays) {
  const LoadCase& c = GetParam();
  const std::string path = dir_.Write("x.cal", c.content());
  auto want = std::make_unique<Globals>();
  std::memcpy(want.get(), &g, sizeof g);
  // The expected record is the one from before the load, with only the case's changes applied.
  if (c.expect) c.expect(*want);
  EXPECT_EQ(lumk_LoadCalInfo(path.c_str()), c.result);
  std::string message = c.message;
  // Every %s is replaced, so a message of several lines names the path in each line.
  for (size_t at; (at = message.find("%s")) != std::string::npos;) message.replace(at, 2, path);
  EXPECT_EQ(out_.Take(), message);
  EXPECT_EQ(std::memcmp(want.get(), &g, sizeof g), 0) << "Globals differ beyond the expected fields";
}

// A pixel 0 line as a dump writes it; with the default first sample, it lands on entries 120 to
// 122.
const char kPixel0[] = "Pixel    0,     1     2     3  16000 16001 16002\r\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, LoadTest,
    ::testing::Values(
        LoadCase{"KeysIgnoreCase", [] { return "shutter 1 2 3\nGAIN    4 5 6\r\n"; }, 0, "",
                 [](Globals& w) {
                   // The first line ends in LF alone and is still read.
                   w.shutter[0] = 1, w.shutter[1] = 2, w.shutter[2] = 3;
                   w.gain[0] = 4, w.gain[1] = 5, w.gain[2] = 6;
                 }},
        LoadCase{"NegModeTrueInAnyCase", [] { return "NegMode true\r\n"; }, 0, "",
                 [](Globals& w) { w.neg_mode = 1; }},
        LoadCase{"NegModeOtherWordIsFalse", [] { return "NegMode TRUE\r\nNegMode yes\r\n"; }, 0, "",
                 nullptr},
        // A speed the word would refuse is still a speed the scanner takes.
        LoadCase{"OnlySpeed", [] { return "Speed   7\r\n"; }, 0, "", [](Globals& w) { w.speed = 7; }},
        LoadCase{"HeadingsNeverMatch",
                 [] { return std::string(kHeading) + kColumns + "\r\n\r\n"; }, 0,
                 "%s: no calibration found\r\n", nullptr},
        LoadCase{"Empty", [] { return ""; }, 0, "%s: no calibration found\r\n", nullptr},
        LoadCase{"PixelLineWithoutLineEnd",
                 [] { return std::string(kPixel0, sizeof kPixel0 - 3); }, 0, "",
                 [](Globals& w) {
                   // sizeof kPixel0 - 3 drops the CR LF and the terminating NUL, yet the line is
                   // read whole.
                   w.pixel_cal[120] = {1, 16000}, w.pixel_cal[121] = {2, 16001};
                   w.pixel_cal[122] = {3, 16002};
                 }},
        // Read from column 11 whatever the number looked like: shifted.
        LoadCase{"NarrowPixelNumberReadsFromColumn11", [] { return "Pixel 5, 1 2 3 4 5 6\r\n"; },
                 0, "%s line 1: number missing or malformed\r\n",
                 [](Globals& w) {
                   // Pixel 5 starts at entry 120 + 15 = 135. The values taken are 2 to 6, and the
                   // 1 before them is passed over. With a sixth number missing, the five already
                   // read stay stored.
                   w.pixel_cal[135].offset = 2, w.pixel_cal[136].offset = 3;
                   w.pixel_cal[137].offset = 4, w.pixel_cal[135].multiplier = 5;
                   w.pixel_cal[136].multiplier = 6;
                 }},
        LoadCase{"TruncatedInTheMiddleOfALine",
                 [] { return std::string("Speed   4\r\n") + kPixel0 + "Pixel    1,    -7    -8"; },
                 0, "%s line 3: number missing or malformed\r\n",
                 [](Globals& w) {
                   w.speed = 4;
                   w.pixel_cal[120] = {1, 16000}, w.pixel_cal[121] = {2, 16001};
                   w.pixel_cal[122] = {3, 16002};
                   w.pixel_cal[123].offset = -7, w.pixel_cal[124].offset = -8;
                 }},
        LoadCase{"ShortPixelLine", [] { return "Pixel 7\r\n"; }, 0,
                 "%s line 1: number missing or malformed\r\n", nullptr},
        LoadCase{"PixelNumbersOutsideTheTable",
                 [] {
                   // -1, -40, 4000 and the largest int are numbers outside the table. 99999999999
                   // does not fit in an int and is reported as malformed instead.
                   return "Pixel   -1,     5     5     5      5     5     5\r\n"
                          "Pixel -40,     5     5     5      5     5     5\r\n"
                          "Pixel 4000,     5     5     5      5     5     5\r\n"
                          "Pixel 2147483647,     5     5     5      5     5     5\r\n"
                          "Pixel 99999999999,     5     5     5      5     5     5\r\n";
                 },
                 0,
                 "%s line 1: pixel number outside the table\r\n"
                 "%s line 2: pixel number outside the table\r\n"
                 "%s line 3: pixel number outside the table\r\n"
                 "%s line 4: pixel number outside the table\r\n"
                 "%s line 5: number missing or malformed\r\n",
                 nullptr},
        LoadCase{"HighestPixelThatFits", [] { return "Pixel 3999, 9 9 9 9 9 9\r\n"; }, 0, "",
                 [](Globals& w) {
                   // 9 is taken as an offset and as a multiplier alike.
                   w.pixel_cal[12117] = {9, 9}, w.pixel_cal[12118] = {9, 9};
                   w.pixel_cal[12119] = {9, 9};
                 }},
        LoadCase{"AbsurdValuesAreRefusedOneByOne",
                 [] {
                   // Values are taken in order until the first bad one. Nothing of Gain or Boost
                   // is taken, since their first value fails. Shutter keeps the 600 before the
                   // number too large for an int, and the pixel line keeps the offsets before the
                   // multiplier -5.
                   return "Gain    5000   36   36\r\n"
                          "Shutter  600 99999999999 200\r\n"
                          "Speed   0\r\n"
                          "Boost   -1 256 256\r\n"
                          "Pixel    0,     1     2     3     -5 16001 16002\r\n";
                 },
                 0,
                 "%s line 1: value out of range\r\n"
                 "%s line 2: number missing or malformed\r\n"
                 "%s line 3: value out of range\r\n"
                 "%s line 4: value out of range\r\n"
                 "%s line 5: value out of range\r\n",
                 [](Globals& w) {
                   w.shutter[0] = 600;
                   w.pixel_cal[120].offset = 1, w.pixel_cal[121].offset = 2;
                   w.pixel_cal[122].offset = 3;
                 }},
        LoadCase{"ManyBadLinesAreCounted", [] { return Repeat("Speed x\r\n", 8); }, 0,
                 "%s line 1: number missing or malformed\r\n"
                 "%s line 2: number missing or malformed\r\n"
                 "%s line 3: number missing or malformed\r\n"
                 "%s line 4: number missing or malformed\r\n"
                 "%s line 5: number missing or malformed\r\n"
                 "%s: 8 bad lines in all\r\n",
                 nullptr},
        // A line past 255 bytes is read in pieces; the key's piece has no digits.
        LoadCase{"OverlongLine", [] { return "Speed " + std::string(400, ' ') + "9\r\n"; }, 0,
                 "%s line 1: number missing or malformed\r\n", nullptr},
        LoadCase{"BinaryChangesNothing",
                 [] { return std::string("Speed   9\r\n") + std::string("\0\x01\x02", 3) + kPixel0; },
                 -1, "%s is not a calibration file (binary data)\r\n", nullptr},
        LoadCase{"HugeChangesNothing",
                 [] { return "Speed   9\r\n" + Repeat(kPixel0, (4 << 20) / 50 + 1); }, -1,
                 "%s is too large for a calibration file\r\n", nullptr}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- a whole calibration file, or nothing ----
//
// A file loaded with nobody to read the report (the SANE backend) is taken
// only when every line parses and none a dump writes is missing; anything
// less, a text file or a dump cut short anywhere, changes nothing.

struct WholeCase {
  const char* name;
  std::function<std::string(const std::string& dump)> content;
  int result;
  const char* message;  // "" for none; %s is the path
};

class WholeTest : public ::testing::TestWithParam<WholeCase> {
 protected:
  void SetUp() override { SetDefaults(65536, -1); }
  TempDir dir_;
  OutputCapture out_;
};

TEST_P(WholeTest, TakesAWholeFileOrNothing) {
  const WholeCase& c = GetParam();
  // A dump of settings other than the defaults, so that taking it shows.
  g.speed = 6;
  g.pixel_cal[120].offset = 17;
  const std::string dumped = dir_.path() + "/dump.cal";
  ASSERT_EQ(lumk_DumpCalInfo(dumped.c_str()), 0);
  const std::string path = dir_.Write("x.cal", c.content(ReadFile(dumped)));
  // The defaults are restored before the load and the dump's own output is discarded, so the
  // record and the report reflect the load alone.
  SetDefaults(65536, -1);
  out_.Take();
  auto before = std::make_unique<Globals>();
  std::memcpy(before.get(), &g, sizeof g);
  // Under kWhole, a refused file returns -1 and leaves the record as it was; a file that is taken
  // brings back the speed 6 and the offset 17.
  EXPECT_EQ(LoadCalibrationFile(path.c_str(), CalibrationCheck::kWhole), c.result);
  std::string message = c.message;
  for (size_t at; (at = message.find("%s")) != std::string::npos;) message.replace(at, 2, path);
  EXPECT_EQ(out_.Take(), message);
  if (c.result == 0) {
    EXPECT_EQ(g.speed, 6);
    EXPECT_EQ(g.pixel_cal[120].offset, 17);
  } else {
    EXPECT_EQ(std::memcmp(before.get(), &g, sizeof g), 0) << "a refused file changed Globals";
  }
}

// Drops the first line that starts with start, together with its CR LF; start must occur in dump.
std::string WithoutLine(const std::string& dump, const std::string& start) {
  const size_t at = dump.find(start);
  return dump.substr(0, at) + dump.substr(dump.find("\r\n", at) + 2);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WholeTest,
    ::testing::Values(
        WholeCase{"ADump", [](const std::string& d) { return d; }, 0, ""},
        WholeCase{"ADumpWithAnEditorsLineEnds",
                  [](const std::string& d) {
                    // Every CR is removed, so LF alone must also be taken as a line end in a whole
                    // file.
                    std::string lf;
                    for (char ch : d)
                      if (ch != '\r') lf += ch;
                    return lf;
                  },
                  0, ""},
        WholeCase{"AText", [](const std::string&) { return "hello\n"; }, -1,
                  "%s: no calibration found\r\n"
                  "%s: exposure settings missing\r\n"
                  "%s: 0 of 4000 pixel lines\r\n"},
        WholeCase{"CutAtALineEnd",
                  [](const std::string& d) { return d.substr(0, d.find("Pixel 2000,")); }, -1,
                  "%s: 2000 of 4000 pixel lines\r\n"},
        // What is left of the last line still parses: the missing line end
        // tells.
        WholeCase{"CutWithinTheLastLine",
                  [](const std::string& d) { return d.substr(0, d.size() - 5); }, -1,
                  "%s: the last line has no end: the file was cut short\r\n"},
        WholeCase{"ABadLine",
                  [](const std::string& d) {
                    std::string bad = d;
                    return bad.replace(bad.find("Pixel   12,") + 12, 5, "  1x2");
                  },
                  -1,
                  "%s line 24: number missing or malformed\r\n"
                  "%s: 3999 of 4000 pixel lines\r\n"},
        WholeCase{"AMissingExposureLine",
                  [](const std::string& d) { return WithoutLine(d, "Gain "); }, -1,
                  "%s: exposure settings missing\r\n"},
        WholeCase{"AMissingPixel",
                  [](const std::string& d) { return WithoutLine(d, "Pixel 3999,"); }, -1,
                  "%s: 3999 of 4000 pixel lines\r\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace lumbra::test
