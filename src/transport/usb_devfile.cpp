// The usbfs carrier: the scanner's device file under the usbfs tree, found by
// its vendor and product numbers and confirmed by INQUIRY.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "messages/diagnostics.h"
#include "messages/notices.h"
#include "platform/file.h"
#include "platform/usbfs.h"
#include "transport/search_report.h"
#include "transport/usb_carriers.h"
#include "transport/usb_ids.h"
#include "transport/usb_transport.h"

namespace lumbra {

// Each slot forwards to the platform usbfs function of the same role.
const UsbDeviceFileCalls kUsbfsCalls = {
    platform::UsbfsOpen,           platform::UsbfsClose,
    platform::UsbfsClaimInterface, platform::UsbfsReleaseInterface,
    platform::UsbfsControl,        platform::UsbfsBulk,
};
// Starts as the kernel table, and every usbfs call in this file reads it at the moment of the
// call, so a table a test puts here takes effect from the next open or transfer.
UsbDeviceFileCalls usb_device_file_calls = kUsbfsCalls;

namespace {

bool IsScanner(const uint8_t d[18]) {
  // bDescriptorType 1 is a device descriptor; the numbers are little-endian.
  const int vendor = d[8] | d[9] << 8;
  const int product = d[10] | d[11] << 8;
  // Checking that bDescriptorType is 1 keeps the id bytes of some other kind of descriptor from
  // being taken for a match; bytes 8-9 A9 04 read as 0x04A9.
  return d[1] == 1 && vendor == kScannerVendor && product == kScannerProduct;
}

// Sends a real INQUIRY through UsbExchange, so usb.usbscan_handle must already hold the claimed
// device. It compares the vendor field at bytes 8-13 and the product field at bytes 16-25 of the
// 36-byte reply.
bool AnswersAsScanner() {
  uint8_t inquiry[36] = {};
  return UsbInquiry(inquiry) == 0 && std::memcmp(inquiry + 8, "CANON ", 6) == 0 &&
         std::memcmp(inquiry + 16, "IX-40015G ", 10) == 0;
}

}  // namespace

// Keeps the first device file that passes three tests: the descriptor id, claiming interface 0,
// and the INQUIRY answer. Returns 0 with the handle in usb, or -1 after the search report has
// noted why nothing qualified.
int OpenDeviceFileCarrier() {
  const char* root = std::getenv("LUMBRA_USBFS");
  if (!root || !*root) root = "/dev/bus/usb";
  const UsbDeviceFileCalls& calls = usb_device_file_calls;
  const std::vector<std::string> files = platform::UsbfsDeviceFiles(root);
  // Counts id matches so that the closing note can tell "no device with the id" apart from "found
  // but unusable".
  int scanners = 0;
  for (const std::string& path : files) {
    uint8_t descriptor[18];
    if (platform::UsbfsReadDeviceDescriptor(path.c_str(), descriptor) != 0) continue;
    if (!IsScanner(descriptor)) continue;
    ++scanners;
    const int fd = calls.open(path.c_str());
    if (fd < 0) {
      // errno is saved at once, before SearchNote or ErrorText can change it.
      const int error = errno;
      SearchNote("USB: %s has the scanner's id but cannot be opened: %s", path.c_str(),
                 ErrorText(error));
      // Only a permission refusal is recorded for the notice on how to get access.
      if (error == EACCES || error == EPERM) SearchDenied(path.c_str());
      continue;
    }
    // A device whose interface another program holds is not ours to use; it
    // is passed over like one we may not open.
    const int claimed = calls.claim_interface(fd, 0);
    if (claimed < 0) {
      SearchNote("USB: %s is the scanner, but its interface cannot be claimed: %s%s",
                 path.c_str(), ErrorText(-claimed),
                 -claimed == EBUSY ? " (another program holds it)" : "");
      calls.close(fd);
      continue;
    }
    // Set before the INQUIRY, because UsbExchange reaches the device through this shared state.
    usb.usbscan_handle = fd;
    usb.interface_number = 0;
    if (AnswersAsScanner()) {
      DiagnosticLine("Using %s for scanner access\n", path.c_str());
      return 0;
    }
    SearchNote("USB: %s has the scanner's id but does not answer as the scanner", path.c_str());
    // Releases the interface, closes the file and resets the handle to -1 before the next file is
    // tried.
    CloseDeviceFileCarrier();
  }
  // These summary notes are written only when no per-device note already explains the failure.
  if (files.empty())
    SearchNote("USB device files under %s: %s", root,
               platform::FileExists(root) ? "none" : "no such folder");
  else if (scanners == 0)
    SearchNote("USB device files under %s: %zu, none with the scanner's id %04x:%04x", root,
               files.size(), kScannerVendor, kScannerProduct);
  return -1;
}

// The index is always 0. Returns 0 or -1, not a byte count; a failure is reported with the
// positive error number.
int DeviceFileControl(int request_type, int request, int value, uint8_t* buffer, int length) {
  const int r = usb_device_file_calls.control(usb.usbscan_handle, request_type, request, value, 0,
                                              buffer, length);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return 0;
}

// Returns the bytes received, which may be fewer than length; UsbExchange treats a short read as
// failure.
int DeviceFileBulkRead(uint8_t* data, int length) {
  const int r = usb_device_file_calls.bulk(usb.usbscan_handle, kScannerBulkIn, data, length);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return r;
}

void CloseDeviceFileCarrier() {
  // A handle of -1 means nothing is open, so a repeated close does nothing.
  if (usb.usbscan_handle < 0) return;
  usb_device_file_calls.release_interface(usb.usbscan_handle, usb.interface_number);
  usb_device_file_calls.close(usb.usbscan_handle);
  usb.usbscan_handle = -1;
}

}  // namespace lumbra
