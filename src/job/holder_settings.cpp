/*
 * Holds the whole-holder scan switches and the frame places that finding learnt, in file-local
 * records read through const references. A reset of the settings also forgets the places.
 */
#include "job/holder_settings.h"

namespace lumbra {

namespace {
HolderSettings settings;
FramePlaces places;
}  // namespace

const HolderSettings& HolderScan() { return settings; }
void SetFind(bool on) { settings.find = on; }
void SetCrop(bool on) { settings.crop = on; }

void ResetHolderSettings() {
  settings = HolderSettings{};
  ForgetFramePlaces();
}

const FramePlaces& KnownFramePlaces() { return places; }
void KeepFramePlaces(const FramePlaces& p) { places = p; }
void ForgetFramePlaces() { places = FramePlaces{}; }

}  // namespace lumbra
