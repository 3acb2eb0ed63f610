// The calibration file: exposure settings and the per-sample correction kept
// between jobs as fixed-column text. The two operations are exported for
// hosts (lumbra.h: lumk_DumpCalInfo, lumk_LoadCalInfo).
#pragma once

namespace lumbra {

// The file the words "dump" and "load" use, in the current directory.
constexpr const char* kCalFileName = "-Lumbra.cal";

// Pixel lines a full dump holds: the 4000 image pixels of a line.
constexpr int kCalPixels = 4000;

// Largest file the loader reads; a dump is about 200 KB, so anything this
// large is not a calibration file.
constexpr long kCalFileLimit = 4L << 20;

// How a load treats a file that is not a whole calibration. Both read it
// with the same checks and report every bad line on the message channel.
enum class CalibrationCheck {
  // The word `load` and lumk_LoadCalInfo: every line that parses is taken,
  // and a file without a usable line is noted as a failure.
  kLenient,
  // A file taken without a person to read the report (the SANE backend):
  // only a file whose every line parses and that holds every line a dump
  // writes (the exposure settings and each pixel of the table) is taken;
  // anything less changes nothing.
  kWhole,
};

// Loads the calibration file at path: 0 taken, -1 not readable or refused
// (nothing changed).
int LoadCalibrationFile(const char* path, CalibrationCheck check);

}  // namespace lumbra
