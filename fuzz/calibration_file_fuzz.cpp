// The calibration file loader on arbitrary file contents. The first input
// byte picks the first_sample in force (mostly the usual 120; a host may set
// others), the rest is the file. A load may refuse a file whole (-1), and
// then nothing changes; a load that succeeds changes nothing but the fields
// a calibration file holds: no byte of the settings record outside them,
// and nothing beyond the correction table. The load of a whole file only
// (the SANE backend's) takes exactly what the word's load takes, or
// nothing.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "job/calibration_file.h"
#include "job/globals.h"
#include "lumbra.h"
#include "quiet_defaults.h"

namespace {

using lumbra::g;
using lumbra::Globals;

Globals* defaults;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "calibration file: %s\n", what);
  std::abort();
}

// Copies the fields a calibration file may set.
void CopyCalibration(Globals* to, const Globals& from) {
  std::memcpy(to->shutter, from.shutter, sizeof to->shutter);
  std::memcpy(to->gain, from.gain, sizeof to->gain);
  std::memcpy(to->offset, from.offset, sizeof to->offset);
  std::memcpy(to->boost, from.boost, sizeof to->boost);
  to->speed = from.speed;
  to->neg_mode = from.neg_mode;
  std::memcpy(to->pixel_cal, from.pixel_cal, sizeof to->pixel_cal);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  defaults = QuietDefaults();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  static const int32_t kFirstSamples[8] = {120, 120, 120, 120, 0, 12117, 200, INT32_MIN};
  std::memcpy(&g, defaults, sizeof g);
  g.first_sample = kFirstSamples[data[0] & 7];

  int fd = memfd_create("calibration", MFD_CLOEXEC);
  if (fd < 0) Fail("memfd_create");
  if (size > 1 && write(fd, data + 1, size - 1) != static_cast<ssize_t>(size - 1)) Fail("write");
  const std::string path = "/proc/self/fd/" + std::to_string(fd);

  const int result = lumk_LoadCalInfo(path.c_str());
  if (result != 0 && result != -1) Fail("a result other than 0 or -1");
  static Globals lenient;
  std::memcpy(&lenient, &g, sizeof lenient);
  std::memcpy(&g, defaults, sizeof g);
  g.first_sample = kFirstSamples[data[0] & 7];
  const int whole = lumbra::LoadCalibrationFile(path.c_str(), lumbra::CalibrationCheck::kWhole);
  close(fd);
  if (whole == 0 && (result != 0 || std::memcmp(&g, &lenient, sizeof g) != 0))
    Fail("a whole file taken otherwise than by the word's load");
  if (whole != 0) {
    g.first_sample = defaults->first_sample;
    if (std::memcmp(&g, defaults, sizeof g) != 0) Fail("a file not whole changed settings");
  }
  std::memcpy(&g, &lenient, sizeof g);

  // A file refused as a whole (-1) changes nothing at all.
  static Globals rest;
  std::memcpy(&rest, &g, sizeof rest);
  if (result == 0) CopyCalibration(&rest, *defaults);
  rest.first_sample = defaults->first_sample;
  if (std::memcmp(&rest, defaults, sizeof rest) != 0)
    Fail(result == 0 ? "a field outside the calibration changed" : "a refused file changed settings");
  return 0;
}
