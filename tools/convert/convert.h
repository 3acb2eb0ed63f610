// One conversion: raw file in, TIFF out, raw file deleted on request.
#pragma once
#include "convert/arguments.h"

namespace lumbra {

// Exit codes of lumbra-convert.
constexpr int kConvertDone = 0;
constexpr int kConvertFailed = 1;
constexpr int kConvertUsage = 2;

// Carries out args (not help or version): loads the raw file, writes the
// picture with the program's TIFF writer and settings, and with purge
// deletes the raw file once the picture is safely on disk. On any failure no
// picture made here is left and the raw file is kept. Writes the writer's
// messages to standard output and its own failures to standard error.
int ConvertRawFile(const ConvertArgs& args);

}  // namespace lumbra
