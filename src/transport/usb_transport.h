// The scanner on USB: every command block becomes a vendor control transfer
// whose value carries the opcode, READ data follows on the bulk endpoint, and
// a short status read (and, when the device has it, a sense read) ends each
// exchange. Two carriers bring the transfers to the device: the kernel's
// usbfs device files, tried first, and a libusb 0.1 library loaded at run
// time.
#pragma once
#include <cstdint>

#include "platform/dynlib.h"
#include "platform/owned_fd.h"

struct usb_dev_handle;

namespace lumbra {

// The open carrier. At most one of usbscan_handle and libusb_library is in
// use; libusb_library also selects the carrier for every transfer. The
// device file and the libusb handle are released through their carrier
// (interface first, then the handle), so they are plain handles here.
struct UsbState {
  platform::Library libusb_library;        // loaded libusb, or none
  int usbscan_handle = -1;                 // usbfs device file, or -1
  usb_dev_handle* libusb_handle = nullptr;
  uint8_t interface_number = 0;            // the claimed interface
  platform::OwnedFd event;  // completion event (platform/event.h), or none
  uint8_t inquiry[36] = {};  // the last INQUIRY answer, when inquired
  bool inquired = false;
};

extern UsbState usb;

// 0 when a scanner was opened on either carrier and its completion event
// created; -1 otherwise (nothing stays open then).
int OpenUsbTransport();

// The carrier's exchange (see transport/exchange.h). 0 when the command
// completed; -1 when a transfer failed, the READ data came short, the status
// named another command, or the device reported sense other than NO SENSE,
// RECOVERED ERROR or UNIT ATTENTION. Signals `usb.event` on success.
int UsbExchange(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                int data_length);

// Releases device, library and event; always 0.
int CloseUsbTransport();

// One vendor control transfer with index 0 on the open carrier: device to
// host when in is non-zero; bRequest 04h for two or more bytes, else 0Ch.
// 0, or -1 after a message when the transfer failed.
int UsbControl(int value, int in, uint8_t* buffer, int length);

// INQUIRY of the standard 36 bytes into buffer; the UsbExchange result. An
// answer is kept in usb.inquiry too.
int UsbInquiry(uint8_t* buffer);

}  // namespace lumbra
