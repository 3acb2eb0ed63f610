// The virtual scanner behind a carrier, as environment entries ("K=V") for
// a program a test starts, or set in this process for the carrier under test.
#pragma once
#include <string>
#include <vector>

namespace lumbra::test {

enum class Carrier { kUsb, kAspi };

// Its front end of the build folder (libvscan_usb.so behind the libusb
// carrier, libvscan_aspi.so behind the ASPI carrier), ready at once; the
// entries in more follow and override.
std::vector<std::string> VirtualScanner(Carrier carrier, const std::vector<std::string>& more = {});
// The same at a hundredfold clock, for whole runs of the program.
std::vector<std::string> FastScanner(Carrier carrier, const std::vector<std::string>& more = {});

// Sets the entries in this process's environment.
void SetEnvironment(const std::vector<std::string>& entries);

}  // namespace lumbra::test
