// lumbra-convert: makes the TIFF picture of a raw file that lumbra wrote.
#include <cstdio>
#include <string>

#include "convert/arguments.h"
#include "convert/convert.h"

// The exit status is 2 for wrong arguments and 0 for help or version; otherwise it is whatever
// ConvertRawFile returns. When both --help and --version are given, help is shown.
int main(int argc, char** argv) {
  lumbra::ConvertArgs args;
  std::string error;
  if (lumbra::ParseConvertArgs(argc, argv, &args, &error) != 0) {
    std::fprintf(stderr, "lumbra-convert: %s\nTry 'lumbra-convert --help'.\n", error.c_str());
    return lumbra::kConvertUsage;
  }
  if (args.help) {
    std::fputs(lumbra::ConvertUsage(), stdout);
    return lumbra::kConvertDone;
  }
  if (args.version) {
    std::printf("lumbra-convert %s\n", LUMBRA_VERSION);
    return lumbra::kConvertDone;
  }
  return lumbra::ConvertRawFile(args);
}
