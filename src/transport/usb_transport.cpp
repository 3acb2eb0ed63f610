// The USB framing of a command block, shared by both carriers.
#include "transport/usb_transport.h"

#include <cstdio>
#include <cstring>

#include "messages/diagnostics.h"
#include "platform/event.h"
#include "transport/exchange.h"
#include "transport/sense_repeats.h"
#include "transport/usb_carriers.h"

namespace lumbra {

UsbState usb;

namespace {

constexpr int kRequestOut = 0x40;  // vendor request, host to device
constexpr int kRequestIn = 0xC0;   // vendor request, device to host
constexpr int kStatusValue = 0xC500;
constexpr int kSenseValue = 0x0300;
constexpr int kStatusLength = 4;
constexpr int kSenseLength = 14;

constexpr uint8_t kTestUnitReady = 0x00;
constexpr uint8_t kInquiry = 0x12;
constexpr uint8_t kReserveUnit = 0x16;
constexpr uint8_t kReleaseUnit = 0x17;
constexpr uint8_t kRead = 0x28;
constexpr uint8_t kGetScanMode = 0xD5;
constexpr uint8_t kCancel = 0xE4;
constexpr uint8_t kMovePosition = 0xE6;
constexpr uint8_t kSetLamp = 0xE7;
constexpr uint8_t kSetFrame = 0xE8;

// The command phase of one exchange.
struct CommandPhase {
  int in = 0;
  uint8_t* data = nullptr;
  int length = 0;
  uint8_t fixed[5] = {};
};

// Fills the phase from the block; false when the block is too short for the
// bytes its payload takes from it.
bool ChoosePayload(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                   int data_length, CommandPhase* phase) {
  const uint8_t opcode = cdb[0];
  auto take = [&](int first, int count) {
    if (cdb_length < first + count) return false;
    for (int i = 0; i < count; ++i) phase->fixed[i] = cdb[first + i];
    phase->data = phase->fixed;
    phase->length = count;
    return true;
  };
  if (opcode == kRead) return take(6, 3);  // the transfer length; data comes by bulk
  if (direction != kDirNone && data_length > 0) {
    phase->in = direction == kDirIn;
    phase->data = data;
    phase->length = data_length;
    return true;
  }
  switch (opcode) {
    case kTestUnitReady:
    case kCancel:
      phase->fixed[0] = 1;
      break;
    case kMovePosition:
      return take(1, 5);
    case kSetLamp:
      return take(2, 2);
    case kSetFrame:
      return take(1, 1);
    default:
      break;  // one byte of 0
  }
  phase->data = phase->fixed;
  phase->length = 1;
  return true;
}

bool SenseKeyIsBenign(int key) {
  // NO SENSE, RECOVERED ERROR and UNIT ATTENTION (which also brings the
  // film loaded / unloaded notices) leave the command done; any other key is
  // a refusal, and reporting it as success would let callers that wait for
  // a result (the readiness poll, the travel probe) go on wrongly.
  return key == 0x0 || key == 0x1 || key == 0x6;
}

int CreateCompletionEvent() {
  usb.event.Reset(platform::EventCreate());
  if (!usb.event) {
    DiagnosticText("ERROR: Could not create the event object.\n");
    CloseUsbTransport();  // nothing stays open when the transport is refused
    return -1;
  }
  return 0;
}

int UsbBulkRead(uint8_t* data, int length) {
  return usb.libusb_library ? LibusbBulkRead(data, length) : DeviceFileBulkRead(data, length);
}

}  // namespace

void ReportUsbError(int code) {
  EndSenseRun();
  DiagnosticLine("USB DeviceIoControl error = %d\n", code);
}

int OpenUsbTransport() {
  // A second opening without a close in between would otherwise leak the
  // first device and find its interface busy.
  if (usb.usbscan_handle >= 0 || usb.libusb_library || usb.event) CloseUsbTransport();
  usb = UsbState{};
  if (OpenDeviceFileCarrier() == 0) return CreateCompletionEvent();
  usb.usbscan_handle = -1;
  if (OpenLibusbCarrier() == 0) return CreateCompletionEvent();
  return -1;
}

int UsbControl(int value, int in, uint8_t* buffer, int length) {
  const int request_type = in ? kRequestIn : kRequestOut;
  const int request = length >= 2 ? 0x04 : 0x0C;
  return usb.libusb_library ? LibusbControl(request_type, request, value, buffer, length)
                            : DeviceFileControl(request_type, request, value, buffer, length);
}

int UsbExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                int data_length) {
  if (!cdb || cdb_length < 1 || data_length < 0 || (data_length > 0 && !data)) return -1;
  if (direction != kDirNone && direction != kDirIn && direction != kDirOut) return -1;
  const uint8_t opcode = cdb[0];

  CommandPhase phase;
  if (!ChoosePayload(cdb, cdb_length, direction, data, data_length, &phase)) return -1;
  int value = opcode << 8;
  if ((opcode == kInquiry || opcode == kGetScanMode) && cdb_length > 2) value += cdb[2];
  if (UsbControl(value, phase.in, phase.data, phase.length) != 0) return -1;

  if (opcode == kRead && data_length > 0 && UsbBulkRead(data, data_length) != data_length)
    return -1;

  uint8_t status[kStatusLength] = {};
  if (UsbControl(kStatusValue, 1, status, kStatusLength) != 0) return -1;

  int result = 0;
  const bool unechoed = status[0] == 0 && (opcode == kReserveUnit || opcode == kReleaseUnit);
  const bool mismatch = status[0] != opcode && !unechoed;
  if (mismatch || status[1] == 0) EndSenseRun();
  if (mismatch) {
    DiagnosticLine("cmd mismatch %02X %02X\n", opcode, status[0]);
    // The device ran something else than we sent: not a success.
    result = -1;
  }
  if (status[1] != 0) {
    uint8_t sense[kSenseLength] = {};
    if (UsbControl(kSenseValue, 1, sense, kSenseLength) != 0) return -1;
    char line[8 + 3 * kSenseLength];
    int n = std::snprintf(line, sizeof line, "sense");
    for (uint8_t b : sense) n += std::snprintf(line + n, sizeof line - n, " %02X", b);
    std::snprintf(line + n, sizeof line - n, "\n");
    PrintSenseLine(line);
    if (!SenseKeyIsBenign(sense[2] & 0x0F)) result = -1;
  }
  if (result == 0 && usb.event) platform::EventSignal(usb.event.Get());
  return result;
}

int UsbInquiry(uint8_t* buffer) {
  const uint8_t cdb[6] = {kInquiry, 0x00, 0x00, 0x00, 0x24, 0x00};
  const int result = UsbExchange(cdb, 6, kDirIn, buffer, 36);
  if (result == 0) {
    std::memcpy(usb.inquiry, buffer, sizeof usb.inquiry);
    usb.inquired = true;
  }
  return result;
}

int CloseUsbTransport() {
  usb.event.Reset();
  CloseDeviceFileCarrier();
  CloseLibusbCarrier();
  return 0;
}

}  // namespace lumbra
