// The simulated SCSI bus behind the virtual scanner's ASPI front end, read
// from VSCAN_BUS:
//
//   bus     = "none" | adapter *( ";" adapter )
//   adapter = TARGETS [ "@" MAX_TRANSFER ] [ ":" device *( "," device ) ]
//   device  = TARGET "=" ( "scanner" | TYPE [ "/" VENDOR [ "/" PRODUCT ] ] )
//
// Adapters are numbered from 0 in the order written. TARGETS (1-255) is the
// number of target ids the adapter reports, MAX_TRANSFER (512 to 16 MiB,
// default 65536) its largest data phase in bytes. A device sits at LUN 0 of
// TARGET (below TARGETS); "scanner" is the virtual scanner (at most one on
// the bus), anything else a plain device of peripheral TYPE (0-31) that
// answers INQUIRY with VENDOR (up to 8 characters, default "VSCAN") and
// PRODUCT (up to 16, default "STUB DEVICE"). Blanks around tokens are
// ignored. "none" is a bus without adapters.
//
// Unset or empty: "8:2=scanner", one adapter with the scanner at target 2.
// Examples: "8;8:5=scanner" (scanner at 1:5),
//           "8:1=6/CANON/IX-99999X,3=scanner" (another type-6 device first).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vscan {

struct BusDevice {
  int target = 0;
  bool scanner = false;
  int type = 0;  // peripheral device type of a plain device
  std::string vendor, product;
};

struct BusAdapter {
  int targets = 8;
  uint32_t max_transfer = 65536;
  std::vector<BusDevice> devices;
};

struct BusConfig {
  std::vector<BusAdapter> adapters;
};

constexpr const char* kDefaultBus = "8:2=scanner";

// Parses a VSCAN_BUS text (null or empty: the default); false with a reason
// when it is malformed.
bool ParseBus(const char* text, BusConfig* bus, std::string* error);

// The device at adapter:target (LUN 0), or null.
const BusDevice* FindBusDevice(const BusConfig& bus, int adapter, int target);

}  // namespace vscan
