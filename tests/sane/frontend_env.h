// The environment a SANE frontend runs in for the tests: the virtual
// scanner, a configuration folder whose dll.conf names only the backends the
// test allows (never a trailing ':', which adds the system's and loads
// other backends), the build folder as the backend's (SHLIB_PATH, with
// LD_LIBRARY_PATH unset: it would also move the frontend's own libsane), and
// a data folder for the calibration file.
#pragma once
#include <string>
#include <vector>

#include "support/files.h"
#include "support/virtual_scanner.h"

namespace lumbra::test {

// The sanitizer runtime an instrumented backend needs in a frontend that is
// not instrumented (see CMakeLists.txt); none in a normal build.
#ifndef LUMBRA_SANE_PRELOAD
#define LUMBRA_SANE_PRELOAD ""
#endif

// The virtual scanner with holder, steady lamp and no other carrier, as the
// program and the backend see it.
inline std::vector<std::string> ScannerEnv(const std::string& holder,
                                           std::vector<std::string> more = {}) {
  more.insert(more.begin(), {"VSCAN_HOLDER=" + holder, "VSCAN_LAMP_STEADY=1",
                             "LUMBRA_USBFS=/nonexistent", "LUMBRA_ASPI=/nonexistent"});
  return FastScanner(Carrier::kUsb, more);
}

// A frontend's environment: config holds dll.conf (and what else the
// frontend reads), data is XDG_DATA_HOME.
inline std::vector<std::string> FrontendEnv(const std::string& config, const std::string& data,
                                            std::vector<std::string> scanner) {
  scanner.push_back("SANE_CONFIG_DIR=" + config);
  scanner.push_back("SHLIB_PATH=" + BuildPath(""));
  scanner.push_back("XDG_DATA_HOME=" + data);
  if (*LUMBRA_SANE_PRELOAD) scanner.push_back("LD_PRELOAD=" LUMBRA_SANE_PRELOAD);
  return scanner;
}

}  // namespace lumbra::test
