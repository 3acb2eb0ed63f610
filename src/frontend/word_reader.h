// Command words from the command line, command files, redirected standard
// input and a host's pipe.
#pragma once

#include "platform/owned_fd.h"

namespace lumbra {

// Set by the program's main: only then may standard input become a source.
extern int standalone;
// The next command-line argument to hand out; only grows.
extern int arg_index;

// Longest word read from a file, standard input or a pipe.
constexpr int kMaxWord = 255;

// The next word: from *source while it is open (closed at its end or on a
// read error), then from the command line; null when both are exhausted. A
// word read from a source stays valid until the next call.
const char* NextWord(int argc, char** argv, platform::OwnedFd* source);

}  // namespace lumbra
