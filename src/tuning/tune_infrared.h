// The short tuning of the infrared pass: with the visible lamp off and the
// infrared lamp on, one read of the holder's clear opening through the
// per-sample correction in force gives each colour row's response, and the
// shutter times follow that bring the clear opening to kInfraredTarget.
#pragma once
#include <cstdint>

namespace lumbra {

// Where the clear opening lands: below the visible calibration's 64000, so
// that an infrared lamp that lights the line a little less evenly than the
// visible one (the correction was made for that) does not clip.
constexpr int32_t kInfraredTarget = 48000;

// Tunes at speed and puts the result in force (SetInfraredTuning). Leaves
// both lamps off and the exposure settings as they were. 0; 1 after an
// abort; -1 when there is no holder, the infrared lamp does not come on, the
// read failed or the infrared gives too little light (each noticed).
int TuneInfrared(int speed);

}  // namespace lumbra
