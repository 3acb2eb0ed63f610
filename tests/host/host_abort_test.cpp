// A host that loads liblumbra.so and aborts a thumbnail while its picture is
// written: no picture and no temporary file remain, the host hears "not
// written" and nothing more, the next thumbnail takes the same number, and
// the host's own signal dispositions stay as it set them.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <string>

#include "lumbra.h"
#include "support/files.h"
#include "support/run.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {
namespace {

struct Library {
  int (*BOJ)(void);
  int (*EOJ)(void);
  int (*Thumbnail)(const char*);
  int (*ProcessWord)(const char*);
  void* (*SetCallback)(LumbraProgressCallback);
  void (*SetAbort)(void);
  bool abort_while_writing = false;
  bool aborted = false;
  std::string last_text;
} lib;

template <class F>
bool LookUp(void* handle, const char* name, F* slot) {
  *slot = reinterpret_cast<F>(dlsym(handle, name));
  return *slot != nullptr;
}

// Aborts at the picture's first percentage, once.
void OnProgress(void* record) {
  const auto* p = static_cast<const LumbraProgress*>(record);
  if (p->value == -1) lib.last_text.assign(p->text, strnlen(p->text, sizeof p->text));
  if (lib.abort_while_writing && !lib.aborted && lib.last_text == "Processing" && p->value >= 1 &&
      p->value <= 100) {
    lib.SetAbort();
    lib.aborted = true;
  }
}

void HostHandler(int) {}

bool Disposition(int sig, void (*want)(int)) {
  struct sigaction now{};
  return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == want;
}

TEST(HostAbort, WhileThePictureIsWrittenLeavesNoFileAndTheHostsSignals) {
  TempDir dir;
  const RunResult r = RunInChild([&] {
    UseNoScanner();
    SetEnvironment(FastScanner(Carrier::kUsb, {"VSCAN_HOLDER=neg"}));
    if (chdir(dir.path().c_str()) != 0) return 90;
    signal(SIGINT, HostHandler);
    void* handle = dlopen(BuildPath("liblumbra.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle || !LookUp(handle, "LUM_BOJ", &lib.BOJ) || !LookUp(handle, "LUM_EOJ", &lib.EOJ) ||
        !LookUp(handle, "LUM_Thumbnail", &lib.Thumbnail) ||
        !LookUp(handle, "LUM_ProcessWord", &lib.ProcessWord) ||
        !LookUp(handle, "LUM_SetCallback", &lib.SetCallback) ||
        !LookUp(handle, "LUM_SetAbort", &lib.SetAbort))
      return 91;
    if (lib.BOJ() != 0) return 92;
    lib.SetCallback(OnProgress);
    lib.abort_while_writing = true;
    if (lib.Thumbnail(nullptr) != 1 || !lib.aborted) return 93;
    if (lib.last_text != "** File -Thumb00.tif not written\r\n") return 94;
    if (!ListDir(".").empty()) return 95;
    // Only a word clears an abort; this one does nothing else.
    lib.abort_while_writing = false;
    if (lib.ProcessWord("continue") != 0 || lib.Thumbnail(nullptr) != 0) return 96;
    if (lib.last_text != "** File -Thumb00.tif created\r\n") return 97;
    lib.EOJ();
    // The library never took the host's signals over.
    return Disposition(SIGINT, HostHandler) && Disposition(SIGTERM, SIG_DFL) &&
                   Disposition(SIGPIPE, SIG_DFL)
               ? 0
               : 98;
  }, ReportingRun());
  EXPECT_EQ(r.exit_code, 0) << r.output;
  // The in-place line is left as a host's output always was: no line end
  // is added after the abort.
  EXPECT_NE(r.output.find("line =    0\r** File -Thumb00.tif not written\r\n"), std::string::npos)
      << r.output;
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"-Thumb00.tif"});
}

}  // namespace
}  // namespace lumbra::test
