#include "support/vscan_device.h"

#include <cstdlib>

namespace lumbra::test {

vscan::Device* MakeDevice(std::initializer_list<std::pair<const char*, const char*>> env) {
  // Each device starts from the defaults plus env, whatever an earlier test set.
  for (const char* name : {"VSCAN_HOLDER", "VSCAN_FILM", "VSCAN_SEED", "VSCAN_LAMP_ON",
                           "VSCAN_FAULTS", "VSCAN_BUS_RATE", "VSCAN_LOG", "VSCAN_TRAVEL",
                           "VSCAN_FILM_KIND", "VSCAN_DUST", "VSCAN_JITTER", "VSCAN_STRIP"})
    unsetenv(name);
  setenv("VSCAN_STARTUP_MS", "0", 1);
  for (auto& [name, value] : env) {
    if (value)
      setenv(name, value, 1);
    else
      unsetenv(name);
  }
  return vscan::DeviceCreate();
}

}  // namespace lumbra::test
