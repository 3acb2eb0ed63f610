// Numbered output file names: a pattern holds a decimal counter directly
// before "+", e.g. "-Scan000+.tif" gives -Scan000.tif, -Scan001.tif, ...
#pragma once
#include <cstdio>

#include "job/globals.h"

#include "platform/staged_file.h"

namespace lumbra {

// Writes into out (kNameSize bytes) the first name from pattern that names no
// existing file or directory, and returns 0. A pattern without "+" or without
// a digit directly before it returns -1 with the pattern itself in out. When
// no free name fits into kNameSize bytes, -1 with out empty.
int NextFreeName(char* out, const char* pattern);

// How a pattern names files. kSpecified: as above, where a name without a
// counter is replaced. kNeverReplace (the name word's patterns): a name
// without a counter is tried as it is, then with "-2", "-3", ... before its
// extension ("roll07-f03.tif", "roll07-f03-2.tif"), and no file is ever
// replaced; a counter counts as above.
enum class NameRule { kSpecified, kNeverReplace };

// NextFreeName under rule; 0 when out names a free file (kNeverReplace
// always gives one, or -1 with out empty when none fits).
int NextFreeNameBy(char* out, const char* pattern, NameRule rule);

// The patterns a scan names its files by: the picture pattern it was given
// and raw_name, with the folder and name settings (job/output_settings.h)
// applied. The folder goes before every relative pattern; the name pattern
// replaces both patterns of a frame scan (frame_number from 1; 0 for a
// thumbnail, which it leaves alone): its run of '#' becomes the frame
// number, zero-padded to the run's width, an extension ".tif" or ".tiff" it
// ends in is dropped, and ".tif" and ".dat" are added. Without those
// settings the patterns are the ones given. -1 when a pattern does not fit
// (the patterns are then as given).
struct ScanPatterns {
  char picture[kNameSize];
  char raw[kNameSize];
  NameRule rule;  // kNeverReplace for the name pattern's files
};
int ResolveScanPatterns(const char* picture_pattern, int frame_number, ScanPatterns* out);

// Creates the folder setting's folder (and those above it) when it does not
// exist. 0, or the system's error number.
int MakeOutputFolder();

// Creates the output file for pattern, open for reading and writing, and puts
// its name into name (kNameSize bytes). A numbered name is created only when
// no file of that name exists, even one that appeared after the name was
// chosen (then the next number is taken); an unnumbered pattern names the file
// to replace. Null when it cannot be created; name then holds the name tried
// (empty when the pattern gives no free name: errno is EEXIST then), and
// errno says why.
std::FILE* CreateOutputFile(const char* pattern, char* name, NameRule rule = NameRule::kSpecified);

// The same for a file that gets its name only when complete (a picture):
// written through file, which holds the numbered name as an empty
// placeholder meanwhile, or leaves the file an unnumbered name stands for as
// it is until the commit.
std::FILE* CreateStagedOutputFile(const char* pattern, char* name, platform::StagedFile* file,
                                  NameRule rule = NameRule::kSpecified);

}  // namespace lumbra
