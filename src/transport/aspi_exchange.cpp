// One command block as one ASPI execute request with event notification.
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/event.h"
#include "transport/aspi_transport.h"
#include "transport/exchange.h"
#include "transport/sense.h"
#include "transport/sense_repeats.h"

namespace lumbra {

namespace {

// The completion event is shared with the scan reader, which resets it while
// it waits for data. A reset that lands between the manager's signal and our
// wait would leave an unbounded wait asleep for good, so we never wait longer
// than this before looking at the request status again: the status, not the
// event, says whether the request is done. A stolen signal costs at most this
// much delay, and the scan reader may reset and wait on the event freely.
constexpr int kStatusRecheckMs = 20;

// The manager signals just after it stores the final status, so a request
// seen complete by its status may still have its signal on the way; such a
// signal must land before the event is closed, or it could hit whatever file
// gets the descriptor next.
constexpr int kLateSignalMs = 250;
bool signal_owed = false;

int Fail(const SRB_ExecSCSICmd& srb) {
  ReportSense(srb.SenseArea[2] & 0x0F, srb.SenseArea[12], srb.SenseArea[13]);
  return -1;
}

// Waits until the manager has stored a final status, and returns it.
uint8_t AwaitCompletion(const SRB_ExecSCSICmd& srb) {
  uint8_t status;
  while ((status = aspi_srb_status(&srb)) == SS_PENDING) {
    int woken = platform::EventWait(aspi.event.Get(), kStatusRecheckMs);
    if (woken == 1) {
      // Signalled but still pending: a stale signal; clear it and wait again.
      if (aspi_srb_status(&srb) == SS_PENDING)
        platform::EventReset(aspi.event.Get());
      else
        signal_owed = false;  // this request's own signal has landed
    } else if (woken < 0) {
      // The event is unusable; go on looking at the status without spinning hard.
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  return status;
}

}  // namespace

int AspiExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                 int data_length) {
  SRB_ExecSCSICmd& srb = aspi.exec_srb;
  srb = SRB_ExecSCSICmd{};
  // A closed transport (a command after the end of job), a block that does
  // not fit the request, or a data phase without a buffer fails like any
  // refused request: one sense line of zeros and -1.
  if (!aspi.send_command || !aspi.event || !cdb || cdb_length < 1 ||
      cdb_length > static_cast<int>(sizeof srb.CDBByte) || data_length < 0 ||
      (direction != kDirNone && direction != kDirIn && direction != kDirOut) ||
      (data_length > 0 && (!data || direction == kDirNone)))
    return Fail(srb);

  platform::EventReset(aspi.event.Get());
  srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
  srb.SRB_Status = SS_PENDING;
  srb.SRB_HaId = aspi.host_adapter;
  srb.SRB_Flags = static_cast<uint8_t>(direction | SRB_EVENT_NOTIFY);
  srb.SRB_Target = aspi.scsi_target;
  srb.SRB_Lun = aspi.lun;
  srb.SRB_BufLen = static_cast<uint32_t>(data_length);
  srb.SRB_BufPointer = data;
  srb.SRB_SenseLen = SENSE_LEN;
  srb.SRB_CDBLen = static_cast<uint8_t>(cdb_length);
  srb.SRB_PostProc = aspi_event_from_fd(aspi.event.Get());
  std::memcpy(srb.CDBByte, cdb, static_cast<size_t>(cdb_length));

  signal_owed = true;
  const uint32_t sent = aspi.send_command(&srb) & 0xFF;
  // A manager that refuses a request outright may return the refusal without
  // ever completing the block (or signalling); waiting would never end.
  if (sent != SS_PENDING && sent != SS_COMP && aspi_srb_status(&srb) == SS_PENDING) {
    signal_owed = false;
    return Fail(srb);
  }
  if (AwaitCompletion(srb) != SS_COMP) return Fail(srb);
  EndSenseRun();
  return 0;
}

void SettleAspiEvent() {
  if (!aspi.event) return;
  if (signal_owed) platform::EventWait(aspi.event.Get(), kLateSignalMs);
  signal_owed = false;
  platform::EventReset(aspi.event.Get());
}

int AspiInquiry(uint8_t* buffer) {
  const uint8_t cdb[6] = {0x12, 0x00, 0x00, 0x00, 0x24, 0x00};
  return AspiExchange(cdb, sizeof cdb, kDirIn, buffer, 36);
}

}  // namespace lumbra
