// The one device lumbra's backend offers.
#pragma once
#include <sane/sane.h>

namespace lumbra::sane {

// Its name after "lumbra:"; sane_open takes it or "" (the first device).
constexpr const char* kDeviceName = "scanner";

// The scanner as a null-terminated list: one entry, or none when the search
// finds no scanner.
const SANE_Device** ListDevices();
// Names the entry after the scanner just opened.
void NoteOpenedDevice();

}  // namespace lumbra::sane
