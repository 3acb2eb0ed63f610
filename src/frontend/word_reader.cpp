#include "frontend/word_reader.h"

#include "platform/file.h"

namespace lumbra {

int standalone = 0;
int arg_index = 1;

namespace {
char word[kMaxWord + 1];

bool IsWordByte(unsigned char b) { return b >= 0x21 && b <= 0x7E; }
}  // namespace

const char* NextWord(int argc, char** argv, platform::OwnedFd* source) {
  int stored = 0;
  while (*source) {
    unsigned char b = 0;
    if (platform::FileRead(source->Get(), &b, 1) != 1) {
      source->Reset();
      b = 0;
    }
    if (!IsWordByte(b)) {
      if (stored == 0) continue;
      word[stored] = '\0';
      return word;
    }
    // Past 255 bytes the last position is overwritten, and the final
    // terminator drops it: a word keeps its first 255 bytes.
    if (stored < kMaxWord) {
      word[stored++] = static_cast<char>(b);
    } else {
      word[kMaxWord] = static_cast<char>(b);
    }
  }
  if (argv && arg_index < argc) return argv[arg_index++];
  return nullptr;
}

}  // namespace lumbra
