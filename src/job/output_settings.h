// The settings of the files the scans write beyond the specified names:
// Deflate compression, the folder pictures go to and a name pattern for
// frames. Like the cleaner settings they live outside the host-visible
// record, in a small record of their own with plain setters; the begin of
// job puts them back to their defaults (uncompressed, the current folder,
// the name patterns of the settings record).
#pragma once
#include <string>

namespace lumbra {

// Longest folder and name pattern taken: with a number, an extension and the
// counter the name must still fit a 256-byte name field.
constexpr size_t kMaxOutputFolder = 180;
constexpr size_t kMaxNamePattern = 64;

struct OutputSettings {
  bool zip = false;    // pictures Deflate-compressed with the horizontal predictor
  std::string folder;  // scans write their files here; empty: where the patterns say
  std::string name;    // frames are named by this pattern (see output/output_names.h);
                       // empty: the scan_name and raw_name patterns
};

const OutputSettings& Output();

void SetZip(bool on);
// 0, or -1 for a word its check refuses, which leaves the setting as it was.
// An empty word puts the default back.
int SetOutputFolder(const char* folder);
int SetNamePattern(const char* pattern);
void ResetOutputSettings();

// The checks of the word after "folder" and after "name", for whoever looks
// at words before they are carried out: null when the word is taken, else
// why not, as a phrase ("has a control character"). They look at the word
// only, not at the file system.
const char* FolderWordProblem(const char* word);
const char* NameWordProblem(const char* word);

}  // namespace lumbra
