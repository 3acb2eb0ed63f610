// The backend as Linux users meet it: Debian's scanimage loads it through
// the dll meta-backend, pointed at a configuration folder whose dll.conf
// lists only lumbra, so that no other backend is ever loaded; the backend is
// found in the build folder (SHLIB_PATH, with LD_LIBRARY_PATH unset). The
// virtual scanner's lamp is steady, so that a frame through scanimage and
// the same frame through the program are the same bytes.
#include <fcntl.h>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sane/frontend_env.h"
#include "sane/interrupted_scan.h"
#include "support/files.h"
#include "support/run.h"
#include "support/tiff_image.h"

namespace lumbra::test {
namespace {

class Scanimage : public testing::Test {
 protected:
  // One calibration for every test, made once by the program.
  static void SetUpTestSuite() {
    unsetenv("LD_LIBRARY_PATH");  // it would also move scanimage's own libsane
    calibration_ = new TempDir;
    RunResult r = RunProgram({"tuneg", "dump"}, calibration_->path(), nullptr, Env("neg"));
    ASSERT_EQ(r.exit_code, 0) << r.output;
  }
  static void TearDownTestSuite() {
    delete calibration_;
    calibration_ = nullptr;
  }
  void SetUp() override {
    config_.Write("dll.conf", "lumbra\n");
    mkdir((dir_.path() + "/data").c_str(), 0755);
    mkdir((dir_.path() + "/data/lumbra").c_str(), 0755);
    const std::string cal = ReadFile(calibration_->path() + "/-Lumbra.cal");
    ASSERT_FALSE(cal.empty());
    dir_.Write("data/lumbra/calibration.cal", cal);
    dir_.Write("-Lumbra.cal", cal);
  }

  // The virtual scanner and the program's calibration, as every run sees them.
  static std::vector<std::string> Env(const std::string& holder,
                                      const std::vector<std::string>& more = {}) {
    return ScannerEnv(holder, more);
  }
  std::vector<std::string> SaneEnv(const std::string& holder,
                                   const std::vector<std::string>& more = {}) {
    return FrontendEnv(config_.path(), dir_.path() + "/data", Env(holder, more));
  }
  // scanimage with args after "-d lumbra:scanner" (never another backend).
  RunResult Scan(const std::vector<std::string>& args, const std::string& holder = "neg",
                 const std::vector<std::string>& more = {}) {
    std::vector<std::string> argv = {"scanimage", "-d", "lumbra:scanner"};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunChild(argv, dir_.path(), SaneEnv(holder, more));
  }
  RunResult Program(const std::vector<std::string>& words, const std::string& holder = "neg") {
    return RunProgram(words, dir_.path(), nullptr, Env(holder));
  }
  TiffImage Picture(const std::string& name) { return ReadTiff(dir_.path() + "/" + name); }
  // Frame 2 through scanimage (into sane.tif) and through the program, each
  // in a fresh process, so that both are the scanner's first frame.
  void BothWays(std::vector<std::string> args, const std::vector<std::string>& words,
                TiffImage* sane, TiffImage* program) {
    args.insert(args.end(), {"--format=tiff", "--frame", "2", "-o", "sane.tif"});
    RunResult r = Scan(args);
    ASSERT_EQ(r.exit_code, 0) << r.error;
    r = Program(words);
    ASSERT_EQ(r.exit_code, 0) << r.output;
    *sane = Picture("sane.tif");
    *program = Picture("-Scan000.tif");
    ASSERT_TRUE(sane->ok && program->ok);
  }

  static TempDir* calibration_;
  TempDir config_;
  TempDir dir_;
};
TempDir* Scanimage::calibration_ = nullptr;

// Rows y0 .. y1 - 1 of a picture, columns x0 .. x1 - 1, as bytes.
std::string Cut(const TiffImage& image, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  const size_t pixel = image.samples * image.bits / 8;
  std::string out;
  for (uint32_t y = y0; y < y1; ++y)
    out.append(reinterpret_cast<const char*>(image.rows.data()) +
                   (static_cast<size_t>(y) * image.width + x0) * pixel,
               (x1 - x0) * pixel);
  return out;
}

TEST_F(Scanimage, ListsTheScanner) {
  RunResult r = RunChild({"scanimage", "-L"}, dir_.path(), SaneEnv("neg"));
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(r.output, "device `lumbra:scanner' is a CANON IX-40015G film scanner\n");
}

// scanimage's own test of a backend: options, parameters, reads of every
// size. On previews, which cost a thumbnail each.
TEST_F(Scanimage, PassesItsConsistencyTest) {
  RunResult r = Scan({"-T", "--preview=yes"});
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(r.error.find("FAIL"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("stepped read, 3 bytes... \tPASS"), std::string::npos) << r.error;
}

TEST_F(Scanimage, AFrameIsTheProgramsPictureByteForByte) {
  TiffImage sane, program;
  ASSERT_NO_FATAL_FAILURE(BothWays({}, {"load", "scan", "2"}, &sane, &program));
  EXPECT_EQ(sane.width, 5888u);
  EXPECT_EQ(sane.length, 4000u);
  EXPECT_EQ(sane.bits, 16);
  EXPECT_EQ(program.width, sane.width);
  EXPECT_TRUE(sane.rows == program.rows);
}

// 5.08 mm is 800 pixels at 4000 dpi; scanimage's -x and -y are the width
// and height.
TEST_F(Scanimage, AnEightBitCropIsThatPartOfTheProgramsEightBitPicture) {
  TiffImage sane, program;
  ASSERT_NO_FATAL_FAILURE(BothWays(
      {"--depth", "8", "-l", "5.08", "-t", "2.54", "-x", "12.7", "-y", "10.16"},
      {"load", "out8", "scan", "2"}, &sane, &program));
  EXPECT_EQ(sane.width, 2000u);
  EXPECT_EQ(sane.length, 1600u);
  EXPECT_EQ(sane.bits, 8);
  std::string picture(sane.rows.begin(), sane.rows.end());
  EXPECT_TRUE(picture == Cut(program, 800, 400, 2800, 2000));
}

// The preview is the program's thumbnail cut to the frame, on standard
// output with nothing else there: the transports' lines stay off it.
TEST_F(Scanimage, APreviewOnStandardOutputIsTheThumbnailCutToTheFrame) {
  RunResult r = Scan({"--preview=yes", "--frame", "2", "--format=pnm"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  const std::string header = "P6\n# SANE data follows\n236 160\n65535\n";
  ASSERT_EQ(r.output.substr(0, header.size()), header);
  ASSERT_EQ(r.output.size(), header.size() + 236 * 160 * 6);
  RunResult p = Program({"load", "thumb"});
  ASSERT_EQ(p.exit_code, 0) << p.output;
  const TiffImage thumb = Picture("-Thumb00.tif");
  ASSERT_TRUE(thumb.ok);
  // PNM holds 16-bit samples most significant byte first.
  std::string expected = Cut(thumb, 286, 0, 522, 160);
  for (size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
  EXPECT_TRUE(r.output.substr(header.size()) == expected);
}

// A film type develops the preview as the program's develop word develops
// the thumbnail; Gray gives one channel.
TEST_F(Scanimage, ADevelopedPreviewIsTheDevelopedThumbnailCutToTheFrame) {
  RunResult r = Scan({"--preview=yes", "--frame", "2", "--film-type", "negative", "--format=pnm"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  const std::string header = "P6\n# SANE data follows\n236 160\n65535\n";
  ASSERT_EQ(r.output.substr(0, header.size()), header);
  RunResult p = Program({"load", "develop", "neg", "thumb"});
  ASSERT_EQ(p.exit_code, 0) << p.output;
  const TiffImage thumb = Picture("-Thumb00.tif");
  ASSERT_TRUE(thumb.ok);
  std::string expected = Cut(thumb, 286, 0, 522, 160);
  for (size_t i = 0; i + 1 < expected.size(); i += 2) std::swap(expected[i], expected[i + 1]);
  EXPECT_TRUE(r.output.substr(header.size()) == expected);

  r = Scan({"--preview=yes", "--frame", "2", "--film-type", "negative", "--mode", "Gray", "--depth", "8",
            "--format=pnm"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  const std::string grey = "P5\n# SANE data follows\n236 160\n255\n";
  ASSERT_EQ(r.output.substr(0, grey.size()), grey);
  ASSERT_EQ(r.output.size(), grey.size() + 236 * 160);
  // The chart's wedge runs from black to white.
  const unsigned char* row = reinterpret_cast<const unsigned char*>(r.output.data()) + grey.size() + 30 * 236;
  EXPECT_LT(*std::min_element(row + 20, row + 216), 40);
  EXPECT_GT(*std::max_element(row + 20, row + 216), 220);
}

TEST_F(Scanimage, NoHolderAndAMissingFrameGiveTheirErrors) {
  RunResult r = Scan({"--format=tiff", "-o", "none.tif"}, "none");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error.find("sane_start: Document feeder out of documents"), std::string::npos)
      << r.error;
  // With slides there are four frames: the option's list says so, and
  // scanimage refuses a fifth before it starts anything.
  r = Scan({"--frame", "5", "--format=tiff", "-o", "five.tif"}, "pos");
  EXPECT_NE(r.exit_code, 0);
  EXPECT_NE(r.error.find("--frame"), std::string::npos) << r.error;
}

// The holder as a document feeder: scanimage's batch takes the frames one
// after the other and ends at the holder's end. At 160 dpi (each frame cut
// from a thumbnail) the six take a second; see the README for whole frames.
TEST_F(Scanimage, ABatchOfAllFramesTakesTheHolderThenEnds) {
  RunResult r = Scan({"--source", "All frames", "--resolution", "160", "--depth", "8",
                      "--format=pnm", "--batch=frame%d.pnm"});
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_NE(r.error.find("6 pages"), std::string::npos) << r.error;
  for (int k = 1; k <= 6; ++k) {
    const std::string page = ReadFile(dir_.path() + "/frame" + std::to_string(k) + ".pnm");
    const size_t header = page.find("\n236 160\n255\n");
    ASSERT_NE(header, std::string::npos) << k;
    EXPECT_EQ(page.size() - header - 13, 236u * 160 * 3) << k;
  }
  EXPECT_FALSE(Exists(dir_.path() + "/frame7.pnm"));
}

// SIGINT while the frame is being read: scanimage's handler calls
// sane_cancel, the scan (running on the backend's thread while scanimage
// waits in sane_read) ends as cancelled, and the next scan works.
TEST_F(Scanimage, SigintDuringTheScanCancelsItAndTheNextScanWorks) {
  const std::string log = dir_.path() + "/vscan.log";
  const std::vector<std::string> env = SaneEnv("neg", {"VSCAN_LOG=" + log});
  const std::string err = dir_.path() + "/stderr.txt";
  // The final read has begun when the scanner has answered a READ of the
  // frame (the exposure-free scan reads nothing before it but dark lines of
  // the offset tuning, which come after SET WINDOW at 4000 x 4000).
  const InterruptedScan cut = InterruptScanimage(
      dir_.path(), env, {"-d", "lumbra:scanner", "--format=tiff", "--frame", "2", "-o", "cut.tif"}, err,
      log, 60);
  ASSERT_TRUE(cut.reading) << ReadFile(log).substr(0, 2000);
  ASSERT_TRUE(cut.ended) << "scanimage still runs 60 s after SIGINT";
  EXPECT_TRUE(WIFEXITED(cut.status) && WEXITSTATUS(cut.status) != 0);
  const std::string said = ReadFile(err);
  EXPECT_NE(said.find("sane_read: Operation was canceled"), std::string::npos) << said;
  // The scanner was left as every scan leaves it: unit released.
  const std::string text = ReadFile(log);
  EXPECT_NE(text.find("cmd 17 ", text.rfind("cmd 28 ")), std::string::npos);

  RunResult r = Scan({"--preview=yes", "--format=tiff", "-o", "after.tif"});
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(Picture("after.tif").width, 236u);
}

// An infrared batch as scanimage asks for it: two images, the colour
// picture and the infrared one in its shape (all three colours the same
// grey). At 300 dpi a 35 mm wide part of the frame is 413.4 pixels: 414.
TEST_F(Scanimage, AnInfraredBatchOfTwoAt300Dpi) {
  RunResult r = Scan({"--infrared=yes", "--resolution", "300", "-x", "35", "--format=tiff",
                      "--batch=page%d.tif", "--batch-count=2"},
                     "pos");
  ASSERT_EQ(r.exit_code, 0) << r.error;
  EXPECT_NE(r.error.find("Batch terminated, 2 pages scanned"), std::string::npos) << r.error;
  const TiffImage colour = Picture("page1.tif"), infrared = Picture("page2.tif");
  ASSERT_TRUE(colour.ok && infrared.ok);
  for (const TiffImage* t : {&colour, &infrared}) {
    EXPECT_EQ(t->width, 414u);
    EXPECT_EQ(t->length, 300u);
    EXPECT_EQ(t->samples, 3);
    EXPECT_EQ(t->bits, 16);
  }
  std::vector<uint16_t> s(infrared.rows.size() / 2);
  std::memcpy(s.data(), infrared.rows.data(), s.size() * 2);
  size_t differ = 0;
  for (size_t i = 0; i + 2 < s.size(); i += 3) differ += s[i] != s[i + 1] || s[i] != s[i + 2];
  EXPECT_EQ(differ, 0u);
  EXPECT_FALSE(colour.rows == infrared.rows);
}

// The calibration buttons with scanimage: -n (no scan) presses them and
// stops, with nothing on standard output.
TEST_F(Scanimage, TheCalibrationButtonsWithDashN) {
  const std::string file = dir_.path() + "/data/lumbra/calibration.cal";
  ASSERT_EQ(unlink(file.c_str()), 0);
  RunResult r = Scan({"-n", "--calibrate-negative"});
  EXPECT_EQ(r.exit_code, 0) << r.error;
  EXPECT_EQ(r.output, "");
  EXPECT_NE(ReadFile(file).find("NegMode TRUE"), std::string::npos);
}

// With no calibration file, the first scan calibrates for the film in the
// holder (negatives here) and says so with SANE_DEBUG_LUMBRA on; the
// calibration it saves is the program's tuneg on the same scanner.
TEST_F(Scanimage, TheFirstScanCalibratesAndSaysSo) {
  const std::string file = dir_.path() + "/data/lumbra/calibration.cal";
  ASSERT_EQ(unlink(file.c_str()), 0);
  RunResult r = Scan({"--preview=yes", "--format=tiff", "-o", "preview.tif"}, "neg",
                     {"SANE_DEBUG_LUMBRA=1"});
  ASSERT_EQ(r.exit_code, 0) << r.error;
  EXPECT_NE(r.error.find("No calibration loaded: calibrating for negatives before the first scan"),
            std::string::npos)
      << r.error;
  EXPECT_NE(r.error.find("Calibration saved to " + file), std::string::npos) << r.error;
  EXPECT_TRUE(ReadFile(file) == ReadFile(calibration_->path() + "/-Lumbra.cal"));
}

}  // namespace
}  // namespace lumbra::test
