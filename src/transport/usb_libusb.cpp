// The libusb 0.1 carrier: the library is loaded at run time, so the program
// runs without it, and a test or a user can point LUMBRA_LIBUSB at another
// implementation of the same API.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "messages/diagnostics.h"
#include "messages/notices.h"
#include "platform/dynlib.h"
#include "transport/search_report.h"
#include "transport/usb_api.h"
#include "transport/usb_carriers.h"
#include "transport/usb_ids.h"
#include "transport/usb_transport.h"

namespace lumbra {

namespace {

struct LibusbApi {
  usb_open_fn open;
  usb_close_fn close;
  usb_bulk_read_fn bulk_read;
  usb_control_msg_fn control_msg;
  usb_set_configuration_fn set_configuration;
  usb_claim_interface_fn claim_interface;
  usb_release_interface_fn release_interface;
  usb_init_fn init;
  usb_set_debug_fn set_debug;
  usb_find_busses_fn find_busses;
  usb_find_devices_fn find_devices;
  usb_get_busses_fn get_busses;
  usb_get_version_fn get_version;  // optional
};
LibusbApi api;

template <typename Fn>
bool Find(const platform::Library& library, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(library.Symbol(name));
  return *slot != nullptr;
}

// The twelve functions every libusb 0.1 has. usb_get_version exists only in
// the port for another system, so it is used when present and never
// required: requiring it would refuse every Linux installation.
bool FindEntryPoints(const platform::Library& library) {
  bool all = true;
  all &= Find(library, "usb_open", &api.open);
  all &= Find(library, "usb_close", &api.close);
  all &= Find(library, "usb_bulk_read", &api.bulk_read);
  all &= Find(library, "usb_control_msg", &api.control_msg);
  all &= Find(library, "usb_set_configuration", &api.set_configuration);
  all &= Find(library, "usb_claim_interface", &api.claim_interface);
  all &= Find(library, "usb_release_interface", &api.release_interface);
  all &= Find(library, "usb_init", &api.init);
  all &= Find(library, "usb_set_debug", &api.set_debug);
  all &= Find(library, "usb_find_busses", &api.find_busses);
  all &= Find(library, "usb_find_devices", &api.find_devices);
  all &= Find(library, "usb_get_busses", &api.get_busses);
  Find(library, "usb_get_version", &api.get_version);
  return all;
}

bool Matches(const usb_device* dev) {
  return dev->config && dev->descriptor.idVendor == kScannerVendor &&
         dev->descriptor.idProduct == kScannerProduct;
}

// The first interface of the first configuration, guarded against a
// library that lists a configuration without interfaces.
int FirstInterfaceNumber(const usb_config_descriptor* config) {
  if (config->bNumInterfaces == 0 || !config->interface) return 0;
  const usb_interface& first = config->interface[0];
  if (first.num_altsetting <= 0 || !first.altsetting) return 0;
  return first.altsetting[0].bInterfaceNumber;
}

// Looks the functions up and opens the first scanner on the library's
// busses, which then keeps the library; false when there is none.
bool OpenFirstScanner(platform::Library& library, const char* name) {
  if (!FindEntryPoints(library)) {
    DiagnosticText("ERROR: LIBUSB0.DLL function(s) not found.\n");
    SearchNote("libusb %s: loaded, but it lacks functions of the libusb 0.1 API", name);
    return false;
  }
  api.init();
  api.find_busses();
  api.find_devices();
  if (api.get_version) {
    const usb_version* version = api.get_version();
    if (version && version->driver.major == -1) {
      DiagnosticText("LibUSB driver not running\r\n");
      SearchNote("libusb %s: loaded, but its driver is not running", name);
      return false;
    }
  }
  int devices = 0, scanners = 0;
  for (usb_bus* bus = api.get_busses(); bus; bus = bus->next) {
    for (usb_device* dev = bus->devices; dev; dev = dev->next) {
      ++devices;
      if (!Matches(dev)) continue;
      ++scanners;
      errno = 0;
      usb_dev_handle* handle = api.open(dev);
      if (!handle) {
        const int error = errno;
        const std::string path = std::string("/dev/bus/usb/") + bus->dirname + "/" + dev->filename;
        SearchNote("libusb %s: the scanner is device %s, which cannot be opened: %s", name,
                   path.c_str(), ErrorText(error));
        if (error == EACCES || error == EPERM) SearchDenied(path.c_str());
        continue;
      }
      int r = api.set_configuration(handle, dev->config[0].bConfigurationValue);
      if (r < 0) DiagnosticLine("set config error = %d\n", r);
      usb.libusb_library = std::move(library);
      usb.libusb_handle = handle;
      usb.interface_number = static_cast<uint8_t>(FirstInterfaceNumber(&dev->config[0]));
      r = api.claim_interface(handle, usb.interface_number);
      if (r < 0) DiagnosticLine("claim interface error = %d\n", r);
      DiagnosticText("Using LibUSB for scanner access\n");
      return true;
    }
  }
  if (scanners == 0)
    SearchNote("libusb %s: loaded; %d devices on its busses, none with the scanner's id %04x:%04x",
               name, devices, kScannerVendor, kScannerProduct);
  return false;
}

}  // namespace

int OpenLibusbCarrier() {
  const char* name = std::getenv("LUMBRA_LIBUSB");
  if (!name || !*name) name = "libusb-0.1.so.4";
  platform::Library library = platform::LibraryLoad(name);
  if (!library)
    SearchNote("libusb %s: cannot be loaded (%s)", name, platform::LibraryError());
  else if (OpenFirstScanner(library, name))
    return 0;
  api = {};  // the functions go with the library
  return -1;
}

// The result of usb_control_msg is checked: a failed transfer must fail the
// exchange, and it is reported like the device-file carrier's failures.
int LibusbControl(int request_type, int request, int value, uint8_t* buffer, int length) {
  const int r = api.control_msg(usb.libusb_handle, request_type, request, value, 0,
                                reinterpret_cast<char*>(buffer), length, 0);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return 0;
}

int LibusbBulkRead(uint8_t* data, int length) {
  const int r =
      api.bulk_read(usb.libusb_handle, kScannerBulkIn, reinterpret_cast<char*>(data), length, 0);
  if (r < 0) {
    ReportUsbError(-r);
    return -1;
  }
  return r;
}

void CloseLibusbCarrier() {
  if (!usb.libusb_library) return;
  if (usb.libusb_handle) {
    api.release_interface(usb.libusb_handle, usb.interface_number);
    api.close(usb.libusb_handle);
  }
  usb.libusb_library.Reset();
  api = {};
  usb.libusb_handle = nullptr;
}

}  // namespace lumbra
