/*
 * Keeps the film type chosen for developing and maps it to and from the words slide, neg and bw,
 * ignoring case.
 */
#include "job/develop_settings.h"

#include <strings.h>

namespace lumbra {

namespace {

DevelopSettings settings;

struct Name {
  const char* word;
  DevelopFilm film;
};
constexpr Name kNames[] = {{"slide", DevelopFilm::kSlide},
                           {"neg", DevelopFilm::kColourNegative},
                           {"bw", DevelopFilm::kBwNegative}};

}  // namespace

const DevelopSettings& Develop() { return settings; }
void SetDevelopFilm(DevelopFilm film) { settings.film = film; }
void ResetDevelopSettings() { settings = DevelopSettings{}; }

int DevelopFilmOfWord(const char* word, DevelopFilm* film) {
  // A null word is refused like an unknown one, leaving *film unchanged.
  if (!word) return -1;
  for (const Name& n : kNames) {
    if (strcasecmp(word, n.word) == 0) {
      *film = n.film;
      return 0;
    }
  }
  return -1;
}

const char* DevelopFilmWord(DevelopFilm film) {
  for (const Name& n : kNames)
    if (n.film == film) return n.word;
  // A film with no entry in kNames reads as "none".
  return "none";
}

}  // namespace lumbra
