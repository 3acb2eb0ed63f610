// The device's configuration from the environment, all optional:
//   VSCAN_HOLDER      none | neg | pos (default neg)
//   VSCAN_FILM        a TIFF shown in every frame instead of the test charts
//   VSCAN_SEED        seed of the per-cell tables and the noise (default 1)
//   VSCAN_LAMP_ON     seconds the lamp has already been on at start
//                     (default: off and cold)
//   VSCAN_LAMP_STEADY 1: the lamps give their steady light as soon as they
//                     are on, without warming or drift, so that the same
//                     commands give the same pictures in every run (the
//                     noise follows the seed and the scan's number)
//   VSCAN_FAULTS      injected faults (see faults.h)
//   VSCAN_BUS_RATE    bytes per second a READ is held to (default: no limit)
//   VSCAN_LOG         file that receives one line per command and transfer
//   VSCAN_STARTUP_MS  scaled milliseconds the device is becoming ready
//                     after power-on (default 1000)
//   VSCAN_TRAVEL      travel of the scan head axis in carriage units, the
//                     farthest MOVE POSITION with selector 0 goes (default 12500)
//   VSCAN_FILM_KIND   colour | bw: colour film (dyes, default) or black-and-
//                     white film (silver, dark in the infrared); see film.h
//   VSCAN_DUST        pieces of dust on every frame, 0..10000 (default 0);
//                     see dust.h
//   VSCAN_JITTER      largest start error of the carriage per scan, in cells
//                     (1/4000 inch) along the film, 0..16 (default 0: none);
//                     see CarriageOffset in scan.h
//   VSCAN_STRIP       largest offset of a frame from its nominal place, in mm
//                     along the film, 0..2.5 (default 0: every frame in its
//                     nominal place): frames lie where a real strip or mount
//                     puts them, drawn from VSCAN_SEED; see PlaceFrames in holder.h
//   VSCAN_STOCK       the colour negative film: standard (default), contrast
//                     or unequal; see stock.h
//   VSCAN_EXPOSURE    how the negatives were exposed, in stops from -3 (under)
//                     to 3 (over), default 0
#pragma once
#include <cstdint>
#include <string>

#include "faults.h"
#include "holder.h"

namespace vscan {

struct Config {
  HolderType holder = kHolderNegative;
  std::string film;
  uint32_t seed = 1;
  double lamp_on_seconds = -1;  // < 0: lamp off
  bool steady_lamp = false;
  FaultSet faults;
  double bus_rate = 0;  // bytes per second, 0 = unlimited
  std::string log;
  uint32_t startup_ms = 1000;
  int head_travel = 12500;
  Emulsion emulsion = Emulsion::kDye;
  NegativeFilm negative = StandardNegative();
  int dust = 0;       // pieces per frame
  double jitter = 0;  // cells
  double strip_mm = 0;  // largest frame offset, mm
};

// Reads the configuration; false with a reason when a value is unusable.
bool ReadConfig(Config* config, std::string* error);

}  // namespace vscan
