// The two USB carriers behind UsbControl and the READ data phase. Each one's
// open fills `usb` on success and leaves it clear on failure.
#pragma once
#include <cstdint>

namespace lumbra {

// What the transfers print when a control or bulk transfer fails; code is a
// positive system error number.
void ReportUsbError(int code);

// usbfs device files. The requests go through this table so that tests can
// record and answer them; results as in platform/usbfs.h (-errno on failure).
struct UsbDeviceFileCalls {
  int (*open)(const char* path);
  void (*close)(int fd);
  int (*claim_interface)(int fd, int interface);
  int (*release_interface)(int fd, int interface);
  int (*control)(int fd, int request_type, int request, int value, int index, uint8_t* data,
                 int length);
  int (*bulk)(int fd, int endpoint, uint8_t* data, int length);
};
extern UsbDeviceFileCalls usb_device_file_calls;
// The table that reaches the kernel.
extern const UsbDeviceFileCalls kUsbfsCalls;

int OpenDeviceFileCarrier();
int DeviceFileControl(int request_type, int request, int value, uint8_t* buffer, int length);
int DeviceFileBulkRead(uint8_t* data, int length);  // bytes received, or -1
void CloseDeviceFileCarrier();

// libusb 0.1, loaded from LUMBRA_LIBUSB or by its usual file name.
int OpenLibusbCarrier();
int LibusbControl(int request_type, int request, int value, uint8_t* buffer, int length);
int LibusbBulkRead(uint8_t* data, int length);  // bytes received, or -1
void CloseLibusbCarrier();

}  // namespace lumbra
