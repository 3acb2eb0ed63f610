// Numbered output file names: a pattern holds a decimal counter directly
// before "+", e.g. "-Scan000+.tif" gives -Scan000.tif, -Scan001.tif, ...
#pragma once
#include <cstdio>

#include "platform/staged_file.h"

namespace lumbra {

// Writes into out (kNameSize bytes) the first name from pattern that names no
// existing file or directory, and returns 0. A pattern without "+" or without
// a digit directly before it returns -1 with the pattern itself in out. When
// no free name fits into kNameSize bytes, -1 with out empty.
int NextFreeName(char* out, const char* pattern);

// Creates the output file for pattern, open for reading and writing, and puts
// its name into name (kNameSize bytes). A numbered name is created only when
// no file of that name exists, even one that appeared after the name was
// chosen (then the next number is taken); an unnumbered pattern names the file
// to replace. Null when it cannot be created; name then holds the name tried
// (empty when the pattern gives no free name: errno is EEXIST then), and
// errno says why.
std::FILE* CreateOutputFile(const char* pattern, char* name);

// The same for a file that gets its name only when complete (a picture):
// written through file, which holds the numbered name as an empty
// placeholder meanwhile, or leaves the file an unnumbered name stands for as
// it is until the commit.
std::FILE* CreateStagedOutputFile(const char* pattern, char* name, platform::StagedFile* file);

}  // namespace lumbra
