// Handing a raw file to the separate converter program.
#pragma once

namespace lumbra {

// Starts "Brimvex.exe output_pattern raw_file word purge" as a detached
// process (found through PATH, never waited for), where word names the output
// table in force: "out8", "out8i", or empty for 16-bit output; under the zip
// setting "zip" follows "purge". Returns the result of CheckAbort.
int RunConverter(const char* output_pattern, const char* raw_file);

}  // namespace lumbra
