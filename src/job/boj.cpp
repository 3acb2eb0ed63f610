// Begin and end of job: the transport is chosen here, USB before ASPI.
#include <cstring>

#include "job/boj.h"
#include "job/globals.h"
#include "job/scanner_identity.h"
#include "lumbra.h"
#include "messages/diagnostics.h"
#include "messages/messages.h"
#include "transport/aspi_transport.h"
#include "transport/exchange.h"
#include "transport/search_report.h"
#include "transport/usb_transport.h"

using namespace lumbra;

namespace {

constexpr uint32_t kUsbMaxTransfer = 65536;

// The three searches: from adapter 2, from adapter 0, and from adapter 0
// with a rescan of each bus before it is searched.
bool FindScanner() {
  struct Pass {
    uint8_t adapter;
    bool rescan;
  } const passes[] = {{2, false}, {0, false}, {0, true}};
  for (const Pass& p : passes) {
    aspi.host_adapter = p.adapter;
    aspi.scsi_target = 0;
    aspi.lun = 0;
    if (FindAspiDevice(6, "CANON", "IX-40015G", p.rescan) == 0) return true;
  }
  return false;
}

// A second BOJ without EOJ opens the transports again without closing the
// earlier ones; a host pairs the two.
int BeginOfJob() {
  SearchReset();
  ForgetScanner();
  if (OpenUsbTransport() == 0) {
    ExecScsi = &UsbExchange;
    CloseTransport = &CloseUsbTransport;
    const int result = BojWorker(kUsbMaxTransfer, usb.event.Get());
    // The pictures name the scanner by its INQUIRY answer. The device-file
    // carrier has it from its search; the libusb carrier finds the scanner
    // by its USB numbers alone and asks here, once the scanner is ready.
    uint8_t inquiry[36];
    if (result == 0 && (usb.inquired || UsbInquiry(inquiry) == 0)) NoteInquiry(usb.inquiry);
    return result;
  }
  if (LoadAspi() != 0) {
    NoticeSearch();
    return -1;
  }
  if (!FindScanner()) {
    Message("Scanner not found\r\n");
    NoticeSearch();
    UnloadAspi();
    return 1;
  }
  ExecScsi = &AspiExchange;
  CloseTransport = &UnloadAspi;
  Message("%d:%d:0 Scanner %.28s\r\n", aspi.host_adapter, aspi.scsi_target,
          reinterpret_cast<const char*>(aspi.inquiry_data + 8));
  Message("  MaxTransfer  = %u\r\n", aspi.adapter_max_transfer);
  NoteInquiry(aspi.inquiry_data);  // the scanner's, from the search
  return BojWorker(aspi.adapter_max_transfer, aspi.event.Get());
}

}  // namespace

namespace lumbra {

// The begin of job's search without the job: the scanner is found the same
// way and left alone but for its INQUIRY.
int ProbeScanner(uint8_t inquiry[36]) {
  int result;
  if (OpenUsbTransport() == 0) {
    result = UsbInquiry(inquiry) == 0 ? 0 : -1;
    CloseUsbTransport();
  } else if (LoadAspi() != 0) {
    result = -1;
  } else {
    result = FindScanner() ? 0 : 1;
    if (result == 0) std::memcpy(inquiry, aspi.inquiry_data, sizeof aspi.inquiry_data);
    UnloadAspi();
  }
  FlushDiagnostics();
  return result;
}

}  // namespace lumbra

extern "C" LUMBRA_EXPORT int LUM_BOJ(void) {
  int r = BeginOfJob();
  // The transports' lines go through stdio; a host sees them before BOJ returns.
  FlushDiagnostics();
  return r;
}

extern "C" LUMBRA_EXPORT int LUM_EOJ(void) {
  if (CloseTransport) CloseTransport();
  return 0;
}
