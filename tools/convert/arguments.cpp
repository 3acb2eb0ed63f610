/*
 * Parses the lumbra-convert command line in two passes. The first pass pulls out the few exact
 * option words and keeps every other argument, in order, as a word. The second pass takes the
 * first two words as pattern and raw file and accepts the rest only as one table word and at most
 * one purge and one zip, in any order. The text that --help prints is kept here as well.
 */
#include "convert/arguments.h"

#include <strings.h>

#include <cstring>
#include <vector>

#include "job/globals.h"

namespace lumbra {

namespace {

// The match ignores case, so "PURGE", "Zip" and "OUT8I" are accepted like their lower-case forms.
bool Is(const char* arg, const char* word) { return strcasecmp(arg, word) == 0; }

// The table words of the program's vocabulary; the empty word is the one the
// program passes for 16-bit output.
bool TableWord(const char* arg, uint32_t* table) {
  // An empty argument counts as a table word and means the same as out16, so a command line whose
  // TABLE argument is empty still parses.
  if (arg[0] == '\0' || Is(arg, "out16")) {
    *table = kOutTableNone;
  } else if (Is(arg, "out8")) {
    *table = kOutTable8;
  } else if (Is(arg, "out8i")) {
    *table = kOutTable8i;
  } else {
    // The caller turns false into the "unexpected argument" error.
    return false;
  }
  return true;
}

}  // namespace

// Example: "-Scan000+.tif -Raw0000.dat out8 purge" gives that pattern and raw file, kOutTable8 and
// purge. Help and version succeed without any words; every other failure returns -1 with the
// reason in error.
int ParseConvertArgs(int argc, const char* const* argv, ConvertArgs* args, std::string* error) {
  *args = ConvertArgs{};
  std::vector<const char*> words;
  // After "--", every argument is a word, even "--help" or "--version".
  bool options_end = false;
  for (int i = 1; i < argc; ++i) {
    const char* a = argv[i];
    // Only these exact words are options: the program's own names begin with
    // "-" ("-Scan000+.tif", "-Raw0000.dat") and must pass as names.
    if (!options_end && std::strcmp(a, "--") == 0) {
      options_end = true;
    } else if (!options_end && (std::strcmp(a, "-h") == 0 || std::strcmp(a, "--help") == 0)) {
      args->help = true;
    } else if (!options_end && std::strcmp(a, "--version") == 0) {
      args->version = true;
    } else if (!options_end && std::strcmp(a, "--incomplete") == 0) {
      args->incomplete = true;
    } else if (!options_end && std::strncmp(a, "--", 2) == 0) {
      *error = std::string("unknown option ") + a;
      return -1;
    } else {
      words.push_back(a);
    }
  }
  // Help or version ends the parse here, so "--help" alone succeeds even with no pattern or raw
  // file.
  if (args->help || args->version) return 0;
  if (words.size() < 2) {
    *error = "an output pattern and a raw file are needed";
    return -1;
  }
  args->pattern = words[0];
  args->raw_file = words[1];
  // An empty argument is valid only as a table word, never as the pattern or the raw file.
  if (args->pattern.empty() || args->raw_file.empty()) {
    *error = "the output pattern and the raw file must not be empty";
    return -1;
  }
  bool have_table = false;
  // Each check tests its flag first, so a second purge, zip or table word falls through to the
  // error: "purge purge" fails, and so does "out8 out16".
  for (size_t i = 2; i < words.size(); ++i) {
    const char* w = words[i];
    if (Is(w, "purge") && !args->purge) {
      args->purge = true;
    } else if (Is(w, "zip") && !args->zip) {
      args->zip = true;
    } else if (!have_table && TableWord(w, &args->out_table)) {
      have_table = true;
    } else {
      *error = std::string("unexpected argument \"") + w +
               "\" (a table word out16, out8, out8i or empty, then purge and zip)";
      return -1;
    }
  }
  return 0;
}

const char* ConvertUsage() {
  return R"usage(Usage: lumbra-convert [--incomplete] PATTERN RAWFILE [TABLE] [purge] [zip]

Turns a raw file that lumbra wrote (words "raw" and "export") into the TIFF
picture lumbra writes from the same scan: the same writer, the same colour
registration, the same output table.

  PATTERN       name of the picture. A number directly before "+" counts up
                and never replaces a file: "-Scan000+.tif" gives -Scan000.tif,
                then -Scan001.tif, ... A name without one is written as given.
  RAWFILE       the raw file, e.g. -Raw0000.dat
  TABLE         out16 or an empty word: 16-bit samples; out8: 8 bits through
                the gamma table; out8i: 8 bits, inverted (negatives).
                An 8-bit scan always gives 8 bits.
  purge         delete RAWFILE once the picture is completely written
  zip           compress the picture (Deflate with the horizontal predictor);
                lumbra adds it to the line below under its word "zip"

Options:
  --incomplete  convert the complete lines of a raw file whose read did not
                finish (such a file is refused otherwise)
  -h, --help    show this text
  --version     show the version
  --            what follows is not an option

The word "export" makes lumbra start the command line
  Brimvex.exe PATTERN RAWFILE TABLE purge
found through PATH (with zip after purge under the word "zip"). A link to lumbra-convert named Brimvex.exe in a folder on
PATH makes every exported scan end as a TIFF:
  ln -s "$(command -v lumbra-convert)" ~/.local/bin/Brimvex.exe

Exit status: 0 the picture was written (and RAWFILE deleted with purge);
1 the raw file was refused or the picture could not be written (then no
picture is left and RAWFILE is kept); 2 wrong arguments.
)usage";
}

}  // namespace lumbra
