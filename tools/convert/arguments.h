// The command line of lumbra-convert. It also takes the line the program's
// "export" starts, "PATTERN RAWFILE TABLE purge", where TABLE may be empty,
// and "zip" after it under the program's zip setting.
#pragma once
#include <cstdint>
#include <string>

namespace lumbra {

struct ConvertArgs {
  bool help = false;
  bool version = false;
  bool incomplete = false;  // convert what a raw file of an unfinished read holds
  bool purge = false;       // delete the raw file once the picture is written
  bool zip = false;         // Deflate-compress the picture
  std::string pattern;      // output name pattern (see NextFreeName)
  std::string raw_file;
  uint32_t out_table = 0;   // a Globals out_table value: none, out8 or out8i
};

// Fills args from argv (argv[0] is the program). Returns 0, or -1 with the
// reason in error.
int ParseConvertArgs(int argc, const char* const* argv, ConvertArgs* args, std::string* error);

// The text of --help.
const char* ConvertUsage();

}  // namespace lumbra
