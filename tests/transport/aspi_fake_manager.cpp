// A scripted ASPI manager for the carrier's tests, built three times:
// ASPI_FAKE_ENTRIES 0 exports neither entry point, 1 only
// GetASPI32SupportInfo, 2 both. The test loads it first to script it through
// FakeAspiScript, then lets the carrier load the same library.
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>

#include "transport/aspi_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

uint32_t support = SS_COMP << 8 | 1;
int exec_mode = 0;
SRB_ExecSCSICmd last{};  // the execute request as it was sent
struct Completer {
  std::thread thread;
  ~Completer() { Join(); }
  void Join() {
    if (thread.joinable()) thread.join();
  }
} completer;

void Finish() { completer.Join(); }

}  // namespace

// exec_mode: 0 completes at once with SS_COMP and signals; 1 completes later
// on a thread and never signals (as if someone else had reset the event
// first); 2 refuses with SS_INVALID_SRB and leaves the block pending.
FAKE_EXPORT void FakeAspiScript(uint32_t support_info, int mode) {
  Finish();
  support = support_info;
  exec_mode = mode;
}

FAKE_EXPORT void FakeAspiLastExec(SRB_ExecSCSICmd* out) {
  Finish();
  *out = last;
}

#if ASPI_FAKE_ENTRIES >= 1
FAKE_EXPORT uint32_t GetASPI32SupportInfo(void) { return support; }
#endif

#if ASPI_FAKE_ENTRIES >= 2
FAKE_EXPORT uint32_t SendASPI32Command(void* request) {
  auto* srb = static_cast<SRB_ExecSCSICmd*>(request);
  if (srb->SRB_Cmd != SC_EXEC_SCSI_CMD) {
    srb->SRB_Status = SS_INVALID_CMD;
    return SS_INVALID_CMD;
  }
  Finish();
  last = *srb;
  switch (exec_mode) {
    case 1:
      completer.thread = std::thread([srb] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        aspi_srb_publish(srb, SS_COMP);
      });
      return SS_PENDING;
    case 2: return SS_INVALID_SRB;
    default: {
      aspi_srb_publish(srb, SS_COMP);
      uint64_t one = 1;
      (void)!write(aspi_event_fd(srb->SRB_PostProc), &one, sizeof one);
      return SS_PENDING;
    }
  }
}
#endif
