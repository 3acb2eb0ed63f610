// Every abort says on standard error what was stopped, at which stage, and
// what became of its files: Esc at the terminal and a signal, at the lamp
// warm-up, at focus, in the exposure pass and in the read. (The stop while
// the picture is written is in stop_test.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "support/files.h"
#include "support/terminal.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

constexpr int kEsc = 0;

struct StageStop {
  const char* stage;
  int sig;  // or kEsc
};

void PrintTo(const StageStop& c, std::ostream* os) {
  *os << c.stage << ", " << (c.sig == kEsc ? "Esc" : strsignal(c.sig));
}

class AbortReport : public ::testing::TestWithParam<StageStop> {
 protected:
  void Stop(TerminalRun* run, int sig) {
    if (sig == kEsc)
      run->Type("\x1b");
    else
      run->Signal(sig);
  }

  // Starts a run that reads with progress and holds its output in the middle
  // of the read that the first progress line belongs to: before the text
  // that would follow that read (after) shows. A busy machine may have
  // finished the read first; that run is made again.
  std::unique_ptr<TerminalRun> HoldInTheRead(const std::vector<std::string>& words,
                                             const std::vector<std::string>& env, const std::string& after) {
    for (int attempt = 1;; ++attempt) {
      for (const std::string& name : ListDir(dir_.path())) std::remove((dir_.path() + "/" + name).c_str());
      auto run = std::make_unique<TerminalRun>();
      if (!run->Start(words, env, dir_.path()) || !run->WaitScreen("Reading ")) {
        ADD_FAILURE() << "no read began: " << run->screen();
        return nullptr;
      }
      run->HoldOutput();
      run->WaitScreen("never shown", 0, 0.3);  // what was written before the hold
      const bool held = run->screen().find(after) == std::string::npos;
      if (held) return run;
      if (attempt == 3) {
        ADD_FAILURE() << "the read ended before the output was held: " << run->screen();
        return nullptr;
      }
    }
  }

  TempDir dir_;
};

TEST_P(AbortReport, SaysWhatWasStoppedWhereAndWhatWasKept) {
  const StageStop& c = GetParam();
  const std::string stage = c.stage;
  const std::string cause = c.sig == kEsc ? "Esc" : std::string("signal ") + strsignal(c.sig);
  auto run = std::make_unique<TerminalRun>();
  std::string said;
  if (stage == "lamp") {
    // At the real clock, the lamp warms up for seconds.
    ASSERT_TRUE(run->Start({"thumb"}, VirtualScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}), dir_.path()));
    ASSERT_TRUE(run->WaitScreen("Waiting for lamp")) << run->screen();
    Stop(run.get(), c.sig);
    said = "Thumbnail was stopped by " + cause + " during the lamp warm-up: nothing was written";
  } else if (stage == "focus") {
    // The third step point follows the focus.
    ASSERT_TRUE(run->Start({"step", "scan", "1"}, FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}),
                           dir_.path()));
    size_t at = 0;
    for (int prompt = 1; prompt <= 3; ++prompt) {
      ASSERT_TRUE(run->WaitScreen("--- ", at)) << run->screen();
      at = run->screen().find("--- ", at) + 4;
      if (prompt < 3) run->Type(" ");
    }
    Stop(run.get(), c.sig);
    said = "Scan frame 1 was stopped by " + cause + " during focus: nothing was written";
  } else {
    // A slow bus keeps the read going while the output is held.
    const bool pass = stage == "exposure pass";
    run = HoldInTheRead(pass ? std::vector<std::string>{"ae", "scan", "1"}
                             : std::vector<std::string>{"raw", "scan", "1"},
                        FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg", pass ? "VSCAN_BUS_RATE=90000"
                                                                             : "VSCAN_BUS_RATE=300000"}),
                        pass ? "Frame 1," : "LPI = ");
    ASSERT_TRUE(run);
    Stop(run.get(), c.sig);
    run->ReleaseOutput();
    said = "Scan frame 1 was stopped by " + cause + (pass ? " during the exposure pass at " : " during the read at ");
  }
  EXPECT_EQ(run->WaitExit(), c.sig == kEsc ? 1 : 128 + c.sig) << run->screen();
  const std::string& screen = run->screen();
  const size_t at = screen.find(said);
  ASSERT_NE(at, std::string::npos) << said << "\nin:\n" << screen;
  const std::string line = screen.substr(at, screen.find('\n', at) - at);
  if (stage == "read") {
    // The raw file of a stopped read stays, marked unfinished.
    EXPECT_NE(line.find(" %: -Raw0000.dat kept, marked unfinished"), std::string::npos) << line;
    const std::string raw = ReadFile(dir_.path() + "/-Raw0000.dat");
    ASSERT_GE(raw.size(), 4u);
    EXPECT_EQ(std::memcmp(raw.data(), "\0\0\0\0", 4), 0);
  } else if (stage == "exposure pass") {
    EXPECT_NE(line.find(" %: nothing was written"), std::string::npos) << line;
  }
  if (stage != "read") {
    EXPECT_TRUE(ListDir(dir_.path()).empty());
  }
}

INSTANTIATE_TEST_SUITE_P(
    Stages, AbortReport,
    ::testing::Values(StageStop{"lamp", kEsc}, StageStop{"lamp", SIGINT}, StageStop{"focus", kEsc},
                      StageStop{"focus", SIGTERM}, StageStop{"exposure pass", kEsc},
                      StageStop{"exposure pass", SIGHUP}, StageStop{"read", kEsc},
                      StageStop{"read", SIGINT}),
    [](const auto& info) {
      std::string name = info.param.stage;
      for (char& ch : name)
        if (ch == ' ') ch = '_';
      return name + (info.param.sig == kEsc ? "_Esc" : "_Signal" + std::to_string(info.param.sig));
    });

}  // namespace
}  // namespace lumbra::test
