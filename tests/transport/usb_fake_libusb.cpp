// A stand-in libusb 0.1 for the carrier's discovery: two busses with devices
// the carrier must pass over and one it must take, shaped by USB_FAKE_CASE:
//   ok            (default) the scanner opens normally
//   no_driver     usb_get_version reports the kernel driver not running
//   config_error  usb_set_configuration fails with -5
//   claim_error   usb_claim_interface fails with -16
//   no_scanner    the last device is not there
// Every call on a device is appended to the file USB_FAKE_LOG.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "transport/usb_api.h"

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

struct usb_dev_handle {
  char name;
};

namespace {

std::string Case() {
  const char* c = std::getenv("USB_FAKE_CASE");
  return c ? c : "ok";
}

void Log(const char* format, int value) {
  const char* path = std::getenv("USB_FAKE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, value);
    std::fputc('\n', f);
    std::fclose(f);
  }
}

usb_interface_descriptor altsetting[2];
usb_interface interfaces[2];
usb_config_descriptor configs[2];
usb_device devices[4];  // A, B on bus 1; C, D on bus 2
usb_bus busses[2];
usb_version version = {{0, 1, 12, 0}, {1, 0, 0, 0}};
usb_dev_handle handle_d{'D'};

void Build() {
  std::memset(devices, 0, sizeof devices);
  std::memset(busses, 0, sizeof busses);
  for (int i = 0; i < 2; ++i) {
    altsetting[i] = {};
    altsetting[i].bInterfaceNumber = static_cast<uint8_t>(i == 0 ? 0 : 2);
    interfaces[i] = {&altsetting[i], 1};
    configs[i] = {};
    configs[i].bNumInterfaces = 1;
    configs[i].bConfigurationValue = static_cast<uint8_t>(i == 0 ? 1 : 3);
    configs[i].interface = &interfaces[i];
  }
  const int products[4] = {0x3042, 0x3041, 0x3042, 0x3042};
  for (int i = 0; i < 4; ++i) {
    devices[i].descriptor.idVendor = 0x04A9;
    devices[i].descriptor.idProduct = static_cast<uint16_t>(products[i]);
    devices[i].devnum = static_cast<uint8_t>('A' + i);
    devices[i].bus = &busses[i / 2];
  }
  devices[0].config = nullptr;  // A: the right numbers but no configuration
  devices[1].config = &configs[0];
  devices[2].config = &configs[0];  // C: will not open
  devices[3].config = &configs[1];
  devices[0].next = &devices[1];
  devices[2].next = Case() == "no_scanner" ? nullptr : &devices[3];
  busses[0].devices = &devices[0];
  busses[0].next = &busses[1];
  busses[1].devices = &devices[2];
  version.driver.major = Case() == "no_driver" ? -1 : 1;
}

}  // namespace

FAKE_EXPORT void usb_init(void) { Build(); }
FAKE_EXPORT void usb_set_debug(int) {}
FAKE_EXPORT int usb_find_busses(void) { return 2; }
FAKE_EXPORT int usb_find_devices(void) { return 4; }
FAKE_EXPORT struct usb_bus* usb_get_busses(void) { return &busses[0]; }
FAKE_EXPORT struct usb_version* usb_get_version(void) { return &version; }

FAKE_EXPORT usb_dev_handle* usb_open(struct usb_device* dev) {
  Log("open %c", dev->devnum);
  return dev == &devices[3] ? &handle_d : nullptr;
}
FAKE_EXPORT int usb_close(usb_dev_handle* h) {
  Log("close %c", h->name);
  return 0;
}
FAKE_EXPORT int usb_set_configuration(usb_dev_handle*, int configuration) {
  Log("set_configuration %d", configuration);
  return Case() == "config_error" ? -5 : 0;
}
FAKE_EXPORT int usb_claim_interface(usb_dev_handle*, int interface) {
  Log("claim_interface %d", interface);
  return Case() == "claim_error" ? -16 : 0;
}
FAKE_EXPORT int usb_release_interface(usb_dev_handle*, int interface) {
  Log("release_interface %d", interface);
  return 0;
}
FAKE_EXPORT int usb_control_msg(usb_dev_handle*, int, int, int, int, char*, int size, int) {
  return size;
}
FAKE_EXPORT int usb_bulk_read(usb_dev_handle*, int, char*, int size, int) { return size; }
