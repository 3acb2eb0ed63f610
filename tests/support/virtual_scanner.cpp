/*
 * Builds "K=V" entries that point the program's transport at the virtual scanner's front end in
 * the build folder, and sets such entries in this process. FastScanner passes its clock entry
 * ahead of the caller's entries, so those come later.
 */
#include "support/virtual_scanner.h"

#include <cstdlib>

#include "support/files.h"

namespace lumbra::test {

std::vector<std::string> VirtualScanner(Carrier carrier, const std::vector<std::string>& more) {
  std::vector<std::string> entries = {
      carrier == Carrier::kUsb ? "LUMBRA_LIBUSB=" + BuildPath("libvscan_usb.so")
                               : "LUMBRA_ASPI=" + BuildPath("libvscan_aspi.so"),
      "VSCAN_STARTUP_MS=0"};
  entries.insert(entries.end(), more.begin(), more.end());
  return entries;
}

std::vector<std::string> FastScanner(Carrier carrier, const std::vector<std::string>& more) {
  std::vector<std::string> entries = {"LUMBRA_TIME_SCALE=100"};
  entries.insert(entries.end(), more.begin(), more.end());
  return VirtualScanner(carrier, entries);
}

void SetEnvironment(const std::vector<std::string>& entries) {
  for (const std::string& e : entries) {
    const size_t eq = e.find('=');
    // Entries without '=' are skipped; "A=b=c" sets A to "b=c".
    if (eq != std::string::npos) setenv(e.substr(0, eq).c_str(), e.c_str() + eq + 1, 1);
  }
}

}  // namespace lumbra::test
