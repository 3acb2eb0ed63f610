// Folding runs of identical sense lines while the scanner is polled.
#include "transport/sense_repeats.h"

#include <gtest/gtest.h>

#include <string>

#include "support/capture.h"

namespace lumbra::test {
namespace {

const std::string kA = "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 01\n";
const std::string kB = "SENSE: UNIT ATTENTION - POWER ON, RESET, OR BUS DEVICE RESET OCCURRED\n";

struct FoldCase {
  const char* name;
  // A and B: the two sense lines; '.': an exchange without sense; '[' and
  // ']': a poll begins and ends.
  const char* events;
  std::string out;
};
void PrintTo(const FoldCase& c, std::ostream* os) { *os << c.name; }

const FoldCase kCases[] = {
    {"OutsideAPollEveryLineShows", "AAA", kA + kA + kA},
    {"SingleLineUnchanged", "[A]", kA},
    {"IdenticalLinesFolded", "[AAAA]", kA + "sense repeated 3 times\n"},
    {"OneRepeat", "[AA]", kA + "sense repeated 1 time\n"},
    {"DifferentLineEndsTheRun", "[AAABBA]",
     kA + "sense repeated 2 times\n" + kB + "sense repeated 1 time\n" + kA},
    {"SuccessEndsTheRun", "[AAA.AA]",
     kA + "sense repeated 2 times\n" + kA + "sense repeated 1 time\n"},
    {"SuccessWithoutRunPrintsNothing", "[A.A.]", kA + kA},
    {"AfterThePollLinesShowAgain", "[AA]AA", kA + "sense repeated 1 time\n" + kA + kA},
    // A host that embeds the library gets every line, as it always did.
    {"UnfoldedUnlessChosen", "-[AAA]", kA + kA + kA},
};

class SenseRepeats : public testing::TestWithParam<FoldCase> {};

TEST_P(SenseRepeats, RunsAreShownOnceWithTheirCount) {
  const FoldCase& c = GetParam();
  FoldSenseRepeats(true);
  std::string out = CaptureStdout([&] {
    for (const char* e = c.events; *e; ++e) {
      switch (*e) {
        case '-': FoldSenseRepeats(false); break;
        case '[': BeginSensePoll(); break;
        case ']': EndSensePoll(); break;
        case '.': EndSenseRun(); break;
        default: PrintSenseLine((*e == 'A' ? kA : kB).c_str());
      }
    }
  });
  EXPECT_EQ(out, c.out);
  FoldSenseRepeats(false);
}

INSTANTIATE_TEST_SUITE_P(Events, SenseRepeats, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<FoldCase>& i) { return i.param.name; });

}  // namespace
}  // namespace lumbra::test
