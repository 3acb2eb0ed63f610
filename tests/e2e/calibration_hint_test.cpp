// The hint before a picture of a scanner that nothing has calibrated since
// it was found: on standard error, once a run, and only when it applies.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/files.h"
#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

const std::string kHint =
    "not calibrated since the scanner was found, so pictures get an orange cast: "
    "run 'tune' ('tuneg' for negatives) first, then 'dump' to keep it for 'load' next "
    "time.\n";

TEST(CalibrationHint, ComesBeforeAnUncalibratedPictureOnly) {
  struct Case {
    const char* name;
    std::vector<std::string> words;
    std::string faults;
    const char* holder;
    int hints;
  } cases[] = {
      {"ThumbnailsOnceARun", {"thumb", "thumb"}, "", "neg", 1},
      // Every READ fails, so the frame scan ends at its dark reference.
      {"FrameScan", {"scan", "1"}, "read_fail", "neg", 1},
      {"AfterTune", {"tune", "thumb"}, "", "pos", 0},
      {"AfterNegativeTune", {"tuneg", "thumb"}, "", "neg", 0},
      // The file dump writes right after the start holds the defaults; a
      // loaded calibration counts whatever it holds.
      {"AfterLoad", {"dump", "load", "thumb"}, "", "neg", 0},
      {"AFailedLoadDoesNotCount", {"load", "thumb"}, "", "neg", 1},
      // No picture is taken: nothing to warn about.
      {"NoHolder", {"thumb"}, "", "none", 0},
      {"NoSuchFrame", {"scan", "9"}, "", "neg", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    RunResult r = RunProgram(
        c.words, dir.path(), nullptr,
        FastScanner(Carrier::kUsb, {std::string("VSCAN_HOLDER=") + c.holder, "VSCAN_FAULTS=" + c.faults}));
    EXPECT_EQ(Count(r.error, kHint), c.hints) << r.error;
    EXPECT_EQ(r.output.find("calibrated"), std::string::npos) << r.output;
    EXPECT_EQ(Count(r.output, "--Token: "), static_cast<int>(c.words.size())) << r.output;
  }
}

}  // namespace
}  // namespace lumbra::test
