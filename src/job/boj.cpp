// Begin and end of job.
#include "job/globals.h"
#include "lumbra.h"
#include "platform/file.h"

using namespace lumbra;

// No transport is built in yet: the job runs with its defaults and no
// scanner, and a command that needs the scanner cannot reach one.
extern "C" LUMBRA_EXPORT int LUM_BOJ(void) {
  SetDefaults(65536, platform::kNullHandle);
  return -1;
}

extern "C" LUMBRA_EXPORT int LUM_EOJ(void) { return 0; }
