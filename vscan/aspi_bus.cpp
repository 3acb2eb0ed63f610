/*
 * Parses a VSCAN_BUS text into a BusConfig. The text is split on ';' into adapters, each adapter
 * on its first ':' into a head with an optional "@" maximum transfer and a ',' list of devices.
 * Every number passes through Number with its own range. ParseBus clears the adapters on any
 * error, so a failed parse never leaves a partial bus. FindBusDevice looks up a target only on a
 * bus that has been parsed.
 */
#include "aspi_bus.h"

#include <cstdlib>

namespace vscan {

namespace {

// A string made only of blanks becomes empty.
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(" \t");
  return s.substr(b, e - b + 1);
}

// Empty parts are kept: "a,,b" gives three parts, and an empty string gives one empty part.
std::vector<std::string> Split(const std::string& s, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

// A whole decimal number within [low, high].
bool Number(const std::string& text, long low, long high, long* value) {
  // Digits only, so no sign is accepted. At most 9 digits keeps strtol within range of long.
  std::string t = Trim(text);
  if (t.empty() || t.find_first_not_of("0123456789") != std::string::npos || t.size() > 9)
    return false;
  *value = std::strtol(t.c_str(), nullptr, 10);
  return *value >= low && *value <= high;
}

// error may be null, in which case the reason is dropped.
bool Fail(std::string* error, const std::string& what) {
  if (error) *error = what;
  return false;
}

bool ParseDevice(const std::string& text, int targets, BusDevice* d, std::string* error) {
  size_t eq = text.find('=');
  if (eq == std::string::npos) return Fail(error, "device '" + Trim(text) + "' has no '='");
  long target;
  // A target must be below the adapter's own target count: with 8 targets, 0 to 7 are valid.
  if (!Number(text.substr(0, eq), 0, targets - 1, &target))
    return Fail(error, "target '" + Trim(text.substr(0, eq)) + "' is not below " +
                           std::to_string(targets));
  d->target = static_cast<int>(target);
  std::string what = Trim(text.substr(eq + 1));
  if (what == "scanner") {
    d->scanner = true;
    return true;
  }
  std::vector<std::string> fields = Split(what, '/');
  long type;
  // Split always returns at least one part, so fields[0] exists even when the text after '=' is
  // empty.
  if (fields.size() > 3 || !Number(fields[0], 0, 31, &type))
    return Fail(error, "device '" + what + "' is not scanner or TYPE[/VENDOR[/PRODUCT]]");
  d->type = static_cast<int>(type);
  // A vendor or product that is given but blank, as in "0//DISK", stays empty and does not take
  // the default.
  d->vendor = fields.size() > 1 ? Trim(fields[1]) : "VSCAN";
  d->product = fields.size() > 2 ? Trim(fields[2]) : "STUB DEVICE";
  if (d->vendor.size() > 8 || d->product.size() > 16)
    return Fail(error, "vendor '" + d->vendor + "' or product '" + d->product + "' is too long");
  return true;
}

// Example: "16@131072:3=scanner" gives 16 targets, a maximum of 131072 bytes and the scanner at
// target 3.
bool ParseAdapter(const std::string& text, BusAdapter* a, std::string* error) {
  size_t colon = text.find(':');
  std::string head = text.substr(0, colon);
  size_t at = head.find('@');
  long targets, max_transfer = 65536;
  if (!Number(head.substr(0, at), 1, 255, &targets))
    return Fail(error, "adapter '" + Trim(head) + "' does not start with 1 to 255 targets");
  // The upper bound 16 << 20 is 16777216 bytes.
  if (at != std::string::npos && !Number(head.substr(at + 1), 512, 16 << 20, &max_transfer))
    return Fail(error, "maximum transfer '" + Trim(head.substr(at + 1)) +
                           "' is not 512 to 16777216");
  a->targets = static_cast<int>(targets);
  a->max_transfer = static_cast<uint32_t>(max_transfer);
  // Without a ':', the adapter has no devices. "8:" still goes on to the loop, and its single
  // empty item fails because it has no '='.
  if (colon == std::string::npos) return true;
  for (const std::string& item : Split(text.substr(colon + 1), ',')) {
    BusDevice d;
    if (!ParseDevice(item, a->targets, &d, error)) return false;
    for (const BusDevice& other : a->devices)
      if (other.target == d.target)
        return Fail(error, "two devices at target " + std::to_string(d.target));
    a->devices.push_back(d);
  }
  return true;
}

}  // namespace

bool ParseBus(const char* text, BusConfig* bus, std::string* error) {
  bus->adapters.clear();
  std::string t = Trim(text ? text : "");
  // A null or blank text means the default bus. "none" is matched exactly, with case, after
  // trimming.
  if (t.empty()) t = kDefaultBus;
  if (t == "none") return true;
  std::vector<std::string> parts = Split(t, ';');
  // Adapter ids are one byte, and the support information counts them in one.
  if (parts.size() > 16) return Fail(error, "more than 16 adapters");
  int scanners = 0;
  for (const std::string& part : parts) {
    BusAdapter a;
    if (!ParseAdapter(part, &a, error)) {
      bus->adapters.clear();
      return false;
    }
    // Scanners are counted over all adapters, because only one may be on the whole bus.
    for (const BusDevice& d : a.devices) scanners += d.scanner ? 1 : 0;
    bus->adapters.push_back(a);
  }
  if (scanners > 1) {
    bus->adapters.clear();
    return Fail(error, "more than one scanner");
  }
  return true;
}

// Only the adapter index is checked against the bus. The target is found by search, so a target
// with no device gives null.
const BusDevice* FindBusDevice(const BusConfig& bus, int adapter, int target) {
  if (adapter < 0 || adapter >= static_cast<int>(bus.adapters.size())) return nullptr;
  for (const BusDevice& d : bus.adapters[adapter].devices)
    if (d.target == target) return &d;
  return nullptr;
}

}  // namespace vscan
