// Holder type, calibration positions and carriage moves.
#include "job/holder.h"

#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/notices.h"

namespace lumbra {
namespace {

struct CalPositions {
  int offset, gain;
};

CalPositions PositionsOf(int holder) {
  switch (holder) {
    case kHolderNegative: return {90, 34};
    case kHolderPositive: return {798, 674};
    default: return {-1, -1};
  }
}

}  // namespace

int OffsetCalPosition() { return PositionsOf(lumk_GetHolderType()).offset; }
int GainCalPosition() { return PositionsOf(lumk_GetHolderType()).gain; }

// A failed film status read leaves the previous image to decide on.
int MoveTo(int position) {
  GetFilmStatus(&g.film_status);
  if (position == g.film_status.film_position) return 0;
  if (position > 0) return MovePosition(kMoveHolder, kMoveTo, position);
  return MovePosition(kMoveHolder, kMoveHome, 0);
}

void NoteNoHolder() {
  // Whatever holder comes in next may hold other film.
  ForgetFramePlaces();
  FailureNotice("the scanner holds no film holder: insert the negative or the slide holder "
                "and give the word again");
}

int ReportedFrame() {
  GetFilmStatus(&g.film_status);
  return g.film_status.frame_bits >> 3;
}

int SetFrame(int value) {
  SelectFrame(value);
  g.frame_setting = value;
  return 0;
}

}  // namespace lumbra

using namespace lumbra;

extern "C" LUMBRA_EXPORT int lumk_GetHolderType(void) {
  GetFilmStatus(&g.film_status);
  return g.film_status.film_holder;
}
