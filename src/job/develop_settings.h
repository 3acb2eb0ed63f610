// What film is in the holder, for the finished positive a scan is developed
// into (`develop slide`, `develop neg`, `develop bw`; `develop-` turns it
// off). Like the cleaner scans' settings it lives outside the host-visible
// settings record, whose layout is fixed, in a small record of its own that
// every front end (the words, a SANE option) sets alike. The begin of job
// puts it back to its default: pictures as the scanner measured them.
#pragma once

namespace lumbra {

enum class DevelopFilm {
  kNone,            // as scanned: linear, or through the output tables
  kSlide,           // a positive: black and white points from the frame
  kColourNegative,  // inverted in density, film base taken out, per channel
  kBwNegative,      // black-and-white negative: one grey channel
};

struct DevelopSettings {
  DevelopFilm film = DevelopFilm::kNone;
};

const DevelopSettings& Develop();
void SetDevelopFilm(DevelopFilm film);
// The default: nothing developed.
void ResetDevelopSettings();

// The film a follow-up word of `develop` names ("slide", "neg", "bw", any
// case): 0 with *film set, or -1 for any other word (film untouched). Plain,
// so that a check of all the words before any runs can call it too.
int DevelopFilmOfWord(const char* word, DevelopFilm* film);

// The word that names a film ("slide", "neg", "bw"; "none" for kNone).
const char* DevelopFilmWord(DevelopFilm film);

}  // namespace lumbra
