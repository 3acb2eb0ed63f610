/*
 * Checks and stores the output folder, name pattern and compression switch in one file-local
 * record. Each setter runs the same check the header exposes, and changes nothing when that check
 * refuses, so words checked ahead of time and the setters agree.
 */
#include "job/output_settings.h"

#include <cstring>

namespace lumbra {

namespace {

OutputSettings settings;

bool HasControl(const char* w) {
  for (const char* p = w; *p; ++p)
    if (static_cast<unsigned char>(*p) < 0x20 || *p == 0x7F) return true;
  return false;
}

}  // namespace

const OutputSettings& Output() { return settings; }

void SetZip(bool on) { settings.zip = on; }

const char* FolderWordProblem(const char* word) {
  if (!word) return "is missing";
  if (std::strlen(word) > kMaxOutputFolder) return "is longer than 180 characters";
  if (HasControl(word)) return "has a control character";
  return nullptr;
}

// A name is a name: the folder is the folder word's, and "+" only ends the
// counter, so that the pattern cannot be read two ways.
const char* NameWordProblem(const char* word) {
  if (!word) return "is missing";
  const size_t n = std::strlen(word);
  if (n > kMaxNamePattern) return "is longer than 64 characters";
  if (HasControl(word)) return "has a control character";
  if (std::strchr(word, '/')) return "has a '/' (the word folder chooses the folder)";
  if (std::strcmp(word, ".") == 0 || std::strcmp(word, "..") == 0) return "is not a file name";
  const char* hash = std::strchr(word, '#');
  if (hash) {
    // end is the first character after the run of '#'. "img##_#" is refused for a second run, and
    // "#####" for five.
    const char* end = hash + std::strspn(hash, "#");
    if (std::strchr(end, '#')) return "has more than one run of '#'";
    if (end - hash > 4) return "has more than four '#'";
  }
  const char* plus = std::strchr(word, '+');
  if (plus) {
    if (std::strchr(plus + 1, '+')) return "has more than one '+'";
    // The '+' must follow a digit: "roll01+" is taken, while "+x" and "a+" are refused.
    if (plus == word || plus[-1] < '0' || plus[-1] > '9')
      return "has a '+' without a counter's digits before it";
  }
  return nullptr;
}

int SetOutputFolder(const char* folder) {
  // An empty word passes the check, so it stores an empty folder, which is the default.
  if (FolderWordProblem(folder)) return -1;
  std::string f = folder;
  // "roll07/" and "roll07" are the same folder; "/" stays itself.
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  settings.folder = f;
  return 0;
}

int SetNamePattern(const char* pattern) {
  // An empty pattern also passes, and that restores the default naming.
  if (NameWordProblem(pattern)) return -1;
  settings.name = pattern;
  return 0;
}

void ResetOutputSettings() { settings = OutputSettings{}; }

}  // namespace lumbra
