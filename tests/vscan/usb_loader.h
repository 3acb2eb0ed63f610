// Loads libvscan_usb.so the way a libusb 0.1 program does: by name, with
// dlopen, and each entry point with dlsym.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/library.h"
#include "transport/usb_api.h"

namespace lumbra::test {

struct UsbApi {
  void* library = nullptr;
  usb_init_fn init;
  usb_set_debug_fn set_debug;
  usb_find_busses_fn find_busses;
  usb_find_devices_fn find_devices;
  usb_get_busses_fn get_busses;
  usb_get_version_fn get_version;
  usb_open_fn open;
  usb_close_fn close;
  usb_set_configuration_fn set_configuration;
  usb_claim_interface_fn claim_interface;
  usb_release_interface_fn release_interface;
  usb_control_msg_fn control_msg;
  usb_bulk_read_fn bulk_read;
};

template <typename T>
bool Look(void* lib, const char* name, T* out) {
  *out = Function<T>(lib, name);
  return *out != nullptr;
}

// Loads the library once per process (its device lives as long as it does).
inline UsbApi* LoadUsb() {
  static UsbApi api;
  if (api.library) return &api;
  setenv("VSCAN_STARTUP_MS", "0", 0);
  setenv("VSCAN_LAMP_ON", "100", 0);
  void* lib = LoadBuildLibrary("libvscan_usb.so");
  if (!lib) return nullptr;
  bool ok = Look(lib, "usb_init", &api.init) && Look(lib, "usb_set_debug", &api.set_debug) &&
            Look(lib, "usb_find_busses", &api.find_busses) &&
            Look(lib, "usb_find_devices", &api.find_devices) &&
            Look(lib, "usb_get_busses", &api.get_busses) &&
            Look(lib, "usb_get_version", &api.get_version) && Look(lib, "usb_open", &api.open) &&
            Look(lib, "usb_close", &api.close) &&
            Look(lib, "usb_set_configuration", &api.set_configuration) &&
            Look(lib, "usb_claim_interface", &api.claim_interface) &&
            Look(lib, "usb_release_interface", &api.release_interface) &&
            Look(lib, "usb_control_msg", &api.control_msg) &&
            Look(lib, "usb_bulk_read", &api.bulk_read);
  if (!ok) return nullptr;
  api.library = lib;
  return &api;
}

// Finds the scanner on the bus list, opens it, sets its configuration and
// claims its interface.
inline usb_dev_handle* OpenScanner(UsbApi* u) {
  u->init();
  u->find_busses();
  u->find_devices();
  for (usb_bus* bus = u->get_busses(); bus; bus = bus->next)
    for (usb_device* dev = bus->devices; dev; dev = dev->next) {
      if (!dev->config || dev->descriptor.idVendor != 0x04A9 ||
          dev->descriptor.idProduct != 0x3042)
        continue;
      usb_dev_handle* h = u->open(dev);
      if (!h) continue;
      EXPECT_EQ(u->set_configuration(h, dev->config[0].bConfigurationValue), 0);
      EXPECT_EQ(u->claim_interface(h, dev->config[0].interface[0].altsetting[0].bInterfaceNumber), 0);
      return h;
    }
  return nullptr;
}

// One framed exchange: command phase, optional bulk data, status; returns the
// status bytes and fills sense when the device flags it.
struct Exchange {
  int command = 0, bulk = 0;
  unsigned char status[4] = {};
  std::vector<unsigned char> sense;
};

inline Exchange Frame(UsbApi* u, usb_dev_handle* h, int value, bool in, std::vector<unsigned char>& payload,
                      std::vector<unsigned char>* bulk = nullptr) {
  Exchange e;
  int size = static_cast<int>(payload.size());
  e.command = u->control_msg(h, in ? 0xC0 : 0x40, size >= 2 ? 0x04 : 0x0C, value, 0,
                             reinterpret_cast<char*>(payload.data()), size, 0);
  if (bulk) e.bulk = u->bulk_read(h, 0x81, reinterpret_cast<char*>(bulk->data()),
                                  static_cast<int>(bulk->size()), 0);
  u->control_msg(h, 0xC0, 0x04, 0xC500, 0, reinterpret_cast<char*>(e.status), 4, 0);
  if (e.status[1]) {
    e.sense.assign(14, 0);
    EXPECT_EQ(u->control_msg(h, 0xC0, 0x04, 0x0300, 0, reinterpret_cast<char*>(e.sense.data()), 14, 0), 14);
  }
  return e;
}

}  // namespace lumbra::test
