/*
 * One file-scope record holds the cleaner settings; callers read it through Cleaner() and change
 * it only through the setters.
 */
#include "job/cleaner_settings.h"

namespace lumbra {

namespace {
CleanerSettings settings;
}  // namespace

const CleanerSettings& Cleaner() { return settings; }

int SetPasses(int passes) {
  // A count outside 1..kMaxPasses is refused before the store, so passes never leaves that range.
  if (passes < 1 || passes > kMaxPasses) return -1;
  settings.passes = passes;
  return 0;
}

void SetInfrared(bool on) { settings.infrared = on; }
void SetClean(bool on) { settings.clean = on; }
void SetHoldInfrared(bool on) { settings.hold_infrared = on; }
void ResetCleanerSettings() { settings = CleanerSettings{}; }

}  // namespace lumbra
