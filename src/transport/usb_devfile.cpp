// The usbfs carrier: the scanner's device file under the usbfs tree, found by
// its vendor and product numbers and confirmed by INQUIRY.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messages/diagnostics.h"
#include "platform/usbfs.h"
#include "transport/usb_carriers.h"
#include "transport/usb_ids.h"
#include "transport/usb_transport.h"

namespace lumbra {

const UsbDeviceFileCalls kUsbfsCalls = {
    platform::UsbfsOpen,           platform::UsbfsClose,
    platform::UsbfsClaimInterface, platform::UsbfsReleaseInterface,
    platform::UsbfsControl,        platform::UsbfsBulk,
};
UsbDeviceFileCalls usb_device_file_calls = kUsbfsCalls;

namespace {

bool IsScanner(const uint8_t d[18]) {
  // bDescriptorType 1 is a device descriptor; the numbers are little-endian.
  const int vendor = d[8] | d[9] << 8;
  const int product = d[10] | d[11] << 8;
  return d[1] == 1 && vendor == kScannerVendor && product == kScannerProduct;
}

bool AnswersAsScanner() {
  uint8_t inquiry[36] = {};
  return UsbInquiry(inquiry) == 0 && std::memcmp(inquiry + 8, "CANON ", 6) == 0 &&
         std::memcmp(inquiry + 16, "IX-40015G ", 10) == 0;
}

}  // namespace

int OpenDeviceFileCarrier() {
  const char* root = std::getenv("LUMBRA_USBFS");
  if (!root || !*root) root = "/dev/bus/usb";
  const UsbDeviceFileCalls& calls = usb_device_file_calls;
  for (const std::string& path : platform::UsbfsDeviceFiles(root)) {
    uint8_t descriptor[18];
    if (platform::UsbfsReadDeviceDescriptor(path.c_str(), descriptor) != 0) continue;
    if (!IsScanner(descriptor)) continue;
    const int fd = calls.open(path.c_str());
    if (fd < 0) continue;
    // A device whose interface another program holds is not ours to use; it
    // is passed over quietly like one we may not open.
    if (calls.claim_interface(fd, 0) < 0) {
      calls.close(fd);
      continue;
    }
    usb.usbscan_handle = fd;
    usb.interface_number = 0;
    if (AnswersAsScanner()) {
      DiagnosticLine("Using %s for scanner access\n", path.c_str());
      return 0;
    }
    CloseDeviceFileCarrier();
  }
  return -1;
}

int DeviceFileControl(int request_type, int request, int value, uint8_t* buffer, int length) {
  const int r = usb_device_file_calls.control(usb.usbscan_handle, request_type, request, value, 0,
                                              buffer, length);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return 0;
}

int DeviceFileBulkRead(uint8_t* data, int length) {
  const int r = usb_device_file_calls.bulk(usb.usbscan_handle, kScannerBulkIn, data, length);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return r;
}

void CloseDeviceFileCarrier() {
  if (usb.usbscan_handle < 0) return;
  usb_device_file_calls.release_interface(usb.usbscan_handle, usb.interface_number);
  usb_device_file_calls.close(usb.usbscan_handle);
  usb.usbscan_handle = -1;
}

}  // namespace lumbra
