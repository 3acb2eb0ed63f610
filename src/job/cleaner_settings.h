// The settings of the cleaner scans: repeated passes averaged into one
// picture, an infrared pass and dust cleaning from it. They live outside the
// host-visible settings record, whose layout is fixed, in a small record of
// their own with plain setters, so that every front end (the words, a SANE
// option) sets them alike. The begin of job puts them back to their defaults.
#pragma once

namespace lumbra {

constexpr int kMaxPasses = 16;

struct CleanerSettings {
  int passes = 1;         // frame scans read the frame this many times and average
  bool infrared = false;  // frame scans write the infrared picture beside the colour one
  bool clean = false;     // frame scans clean dust from the colour picture (needs the
                          // infrared pass, not the infrared file)
  bool hold_infrared = false;  // the infrared picture is held in memory for the host
                               // (output/infrared_picture.h), not written to a file
};

const CleanerSettings& Cleaner();

// 0, or -1 for a count outside 1..kMaxPasses, which leaves the setting as it was.
int SetPasses(int passes);
void SetInfrared(bool on);
void SetClean(bool on);
void SetHoldInfrared(bool on);
// The defaults: one pass, no infrared, no cleaning.
void ResetCleanerSettings();

// Whether a frame scan with these settings reads the infrared pass.
inline bool InfraredPassWanted(const CleanerSettings& s) { return s.infrared || s.clean; }

}  // namespace lumbra
