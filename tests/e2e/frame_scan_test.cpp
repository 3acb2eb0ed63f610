// Frame scans as a user runs them on the virtual scanner: the pictures, their
// orientation in both directions, and the output choices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>
#include <unistd.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "e2e/film_picture.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tiff_image.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

std::vector<std::string> Scanner(const std::string& holder) {
  return FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=" + holder});
}

// Block means of the green channel on a coarse grid, for comparing pictures
// taken with different exposures: normalised to mean 0 and unit spread.
std::vector<double> Fingerprint(const TiffImage& image) {
  const uint32_t n = 16;
  std::vector<double> v;
  for (uint32_t by = 0; by < n; ++by)
    for (uint32_t bx = 0; bx < n; ++bx)
      v.push_back(image.Mean(1, bx * image.width / n, by * image.length / n,
                             (bx + 1) * image.width / n, (by + 1) * image.length / n));
  double mean = 0, spread = 0;
  for (double x : v) mean += x / v.size();
  for (double x : v) spread += (x - mean) * (x - mean);
  spread = std::sqrt(spread / v.size());
  for (double& x : v) x = spread > 0 ? (x - mean) / spread : 0;
  return v;
}

double Correlation(const std::vector<double>& a, const std::vector<double>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) sum += a[i] * b[i];
  return sum / a.size();
}

// "scan N" scans frame N: its chart shows the number N. The first frame of
// one holder and the last of the other.
TEST(FrameScan, SixteenBitPicturesOfTheFrame) {
  const struct {
    const char* holder;
    int frame;
  } cases[] = {{"neg", 1}, {"pos", 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.holder);
    TempDir dir;
    auto r = RunProgram({"scan", std::to_string(c.frame)}, dir.path(), nullptr, Scanner(c.holder));
    EXPECT_EQ(r.exit_code, 0) << r.output;
    EXPECT_NE(r.output.find("LPI = 4000, cols = 4040, rows = 5888, shift = 0, inc = 1\r\n"),
              std::string::npos);
    TiffImage image = ReadTiff(dir.path() + "/-Scan000.tif");
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, 5888u);
    EXPECT_EQ(image.length, 4000u);
    EXPECT_EQ(image.bits, 16);
    // A test chart, not an empty field: dark and bright areas.
    std::vector<double> blocks = Fingerprint(image);
    double lo = *std::min_element(blocks.begin(), blocks.end());
    double hi = *std::max_element(blocks.begin(), blocks.end());
    EXPECT_GT(hi - lo, 2.0);
    EXPECT_EQ(ReadDigit(image, kFramePicture), c.frame);
  }
}

TEST(FrameScan, EightBitAndReverseReadsShowTheSameFrame) {
  TempDir dir;
  auto r = RunProgram({"scan", "2", "out8", "scan", "2", "ae", "scan", "2"}, dir.path(), nullptr,
                      Scanner("neg"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  TiffImage forward = ReadTiff(dir.path() + "/-Scan000.tif");
  TiffImage eight = ReadTiff(dir.path() + "/-Scan001.tif");
  TiffImage reverse = ReadTiff(dir.path() + "/-Scan002.tif");
  ASSERT_TRUE(forward.ok && eight.ok && reverse.ok);
  EXPECT_EQ(eight.bits, 8);
  EXPECT_EQ(reverse.bits, 8);
  EXPECT_EQ(reverse.width, forward.width);
  for (const TiffImage* image : {&forward, &eight, &reverse})
    EXPECT_EQ(ReadDigit(*image, kFramePicture), 2);
  std::vector<double> f = Fingerprint(forward), e = Fingerprint(eight), b = Fingerprint(reverse);
  EXPECT_GT(Correlation(f, e), 0.95);
  // Read backwards, registered and written the same way round.
  EXPECT_GT(Correlation(f, b), 0.95);
  std::vector<double> mirrored(b.rbegin(), b.rend());
  EXPECT_LT(Correlation(f, mirrored), Correlation(f, b) - 0.1);
}

TEST(FrameScan, OutputChoices) {
  TempDir dir;
  // A converter that records its command line, complete under its name.
  std::string bin = dir.path() + "/bin";
  mkdir(bin.c_str(), 0755);
  std::string record = dir.path() + "/converter.txt";
  std::ofstream(bin + "/Brimvex.exe") << "#!/bin/sh\necho \"$@\" > " << record << ".tmp\nmv "
                                      << record << ".tmp " << record << "\n";
  chmod((bin + "/Brimvex.exe").c_str(), 0755);
  std::vector<std::string> env = Scanner("neg");
  env.push_back("PATH=" + bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));

  std::string work = dir.path() + "/raw-only";
  mkdir(work.c_str(), 0755);
  auto r = RunProgram({"raw", "tif-", "scan", "1"}, work, nullptr, env);
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Exists(work + "/-Raw0000.dat"));
  EXPECT_FALSE(Exists(work + "/-Scan000.tif"));

  work = dir.path() + "/export";
  mkdir(work.c_str(), 0755);
  r = RunProgram({"export", "scan", "1"}, work, nullptr, env);
  ASSERT_EQ(r.exit_code, 0) << r.output;  // else no converter to wait for
  EXPECT_TRUE(Exists(work + "/-Raw0000.dat"));
  EXPECT_FALSE(Exists(work + "/-Scan000.tif"));
  // Started, not waited for.
  EXPECT_TRUE(WaitExists(record, 10)) << "the converter never ran: " << r.output;
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "-Scan000+.tif -Raw0000.dat  purge");
}

// The words folder and name: the picture and its raw file named after the
// frame in the folder, never over a file; under export the converter gets
// the free name as it is, and zip after purge.
TEST(FrameScan, NamedAfterTheFrameInAFolderNeverOverAFile) {
  TempDir dir;
  const std::string films = dir.path() + "/films";
  mkdir(films.c_str(), 0755);
  std::ofstream(films + "/roll07-f02.tif") << "an earlier scan";
  auto r = RunProgram({"in8", "folder", "films", "name", "roll07-f##", "raw", "scan", "2"}, dir.path(),
                      nullptr, Scanner("neg"));
  EXPECT_EQ(r.exit_code, 0) << r.output;
  EXPECT_EQ(ReadFile(films + "/roll07-f02.tif"), "an earlier scan");
  EXPECT_TRUE(Exists(films + "/roll07-f02.dat"));
  const TiffImage image = ReadTiff(films + "/roll07-f02-2.tif");
  ASSERT_TRUE(image.ok) << r.output;
  TIFF* t = TIFFOpen((films + "/roll07-f02-2.tif").c_str(), "r");
  ASSERT_NE(t, nullptr);
  const char* description = nullptr;
  ASSERT_TRUE(TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &description));
  EXPECT_EQ(std::string(description).rfind("Frame 2 of the negative holder; negative film", 0), 0u)
      << description;
  TIFFClose(t);

  const std::string bin = dir.path() + "/bin", record = dir.path() + "/converter.txt";
  mkdir(bin.c_str(), 0755);
  std::ofstream(bin + "/Brimvex.exe") << "#!/bin/sh\necho \"$@\" > " << record << ".tmp\nmv "
                                      << record << ".tmp " << record << "\n";
  chmod((bin + "/Brimvex.exe").c_str(), 0755);
  std::vector<std::string> env = Scanner("neg");
  env.push_back("PATH=" + bin + ":" + (getenv("PATH") ? getenv("PATH") : "/usr/bin:/bin"));
  r = RunProgram({"in8", "out8", "zip", "export", "folder", "films", "name", "roll07-f##", "scan", "2"},
                 dir.path(), nullptr, env);
  ASSERT_EQ(r.exit_code, 0) << r.output;
  EXPECT_TRUE(Exists(films + "/roll07-f02-2.dat"));
  ASSERT_TRUE(WaitExists(record, 10)) << "the converter never ran: " << r.output;
  std::ifstream in(record);
  std::string line;
  std::getline(in, line);
  EXPECT_EQ(line, "films/roll07-f02-3.tif films/roll07-f02-2.dat out8 purge zip");
}

TEST(FrameScan, AFrameThePositiveHolderDoesNotHaveIsSkippedQuietly) {
  TempDir dir;
  auto r = RunProgram({"scan", "5"}, dir.path(), nullptr, Scanner("pos"));
  EXPECT_EQ(r.exit_code, 2);  // quiet on standard output, a failure all the same
  std::string tail = r.output.substr(r.output.find("--Token: 5\r\n"));
  EXPECT_EQ(tail, "--Token: 5\r\n");
  EXPECT_FALSE(Exists(dir.path() + "/-Scan000.tif"));
}

// The lines of the output without the progress, which ends in a bare CR and
// comes as often as the clock allows.
std::string Messages(const std::string& output) {
  std::string out;
  size_t start = 0;
  for (size_t end; (end = output.find("\r\n", start)) != std::string::npos; start = end + 2) {
    const size_t cr = output.rfind('\r', end - 1);
    const size_t from = cr != std::string::npos && cr >= start && cr < end ? cr + 1 : start;
    out += output.substr(from, end + 2 - from);
  }
  return out;
}

// The cleaner words on black-and-white film: the infrared picture beside the
// colour one, 16-bit grey of its size; the picture left uncleaned with the
// reason on standard error; the messages of one read on standard output;
// no temporary file left.
TEST(FrameScan, InfraredPictureBesideTheScanAndBlackAndWhiteLeftUncleaned) {
  TempDir cleaner;
  std::vector<std::string> env = Scanner("pos");
  env.push_back("VSCAN_FILM_KIND=bw");
  auto r = RunProgram({"ir", "clean", "scan", "1"}, cleaner.path(), nullptr, env);
  EXPECT_EQ(r.exit_code, 0) << r.error;
  // The messages of one read: the infrared pass's read says nothing there.
  const std::string said = Messages(r.output);
  EXPECT_EQ(Count(said, "Overflows = "), 1) << said;
  EXPECT_EQ(Count(said, "LPI = 4000, cols = 4040, rows = 5888, shift = 0, inc = 1\r\n"), 1) << said;
  ASSERT_GE(said.size(), 30u);
  EXPECT_EQ(said.substr(said.size() - 30), "** File -Scan000.tif created\r\n");
  EXPECT_NE(r.error.find("infrared picture written to " + cleaner.path() + "/-Scan000ir.tif"),
            std::string::npos)
      << r.error;
  EXPECT_NE(r.error.find("not cleaned: the infrared picture is dark over"), std::string::npos) << r.error;
  TiffImage picture = ReadTiff(cleaner.path() + "/-Scan000.tif");
  TiffImage ir = ReadTiff(cleaner.path() + "/-Scan000ir.tif");
  ASSERT_TRUE(picture.ok && ir.ok);
  EXPECT_EQ(ir.width, picture.width);
  EXPECT_EQ(ir.length, picture.length);
  EXPECT_EQ(ir.bits, 16);
  EXPECT_EQ(ir.samples, 1);
  EXPECT_EQ(ListDir(cleaner.path()).size(), 2u);
}

// Passes with a raw file: the file is written once the passes are averaged,
// of the picture's size, and the TIFF beside it; standard error says how the
// passes lay.
TEST(FrameScan, PassesKeepTheRawFileOfTheAveragedPicture) {
  TempDir dir;
  auto r = RunProgram({"passes", "2", "raw", "scan", "1"}, dir.path(), nullptr, Scanner("pos"));
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_NE(r.error.find("2 passes averaged; lines off the first:"), std::string::npos) << r.error;
  ASSERT_TRUE(Exists(dir.path() + "/-Raw0000.dat"));
  EXPECT_EQ(ReadFile(dir.path() + "/-Raw0000.dat").size(), 512u + 4040u * 6 * 5904);
  EXPECT_TRUE(ReadTiff(dir.path() + "/-Scan000.tif").ok);
}

}  // namespace
}  // namespace lumbra::test
