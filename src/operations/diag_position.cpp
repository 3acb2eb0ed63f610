// The holder and carriage moved through a fixed sequence; with the command
// trace on, the moves and the film status after each show what the
// mechanism did.
#include <cstdint>

#include "commands/commands.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "operations/diagnostics.h"

namespace lumbra {
namespace {

struct Move {
  MoveAxis axis;
  MoveHow how;
  int position;
};

enum class RowKind { kMoves, kTravelProbe, kBackToStart };

struct Row {
  RowKind kind;
  int moves;  // used entries of move
  Move move[4];
  bool query;  // film status again after the row
};

const Row kRows[] = {
    {RowKind::kMoves, 1, {{kMoveHead, kMoveHome, 0}}, true},
    {RowKind::kMoves, 1, {{kMoveHolder, kMoveHome, 0}}, true},
    {RowKind::kMoves, 1, {{kMoveHolder, kMoveForward, 1001}}, true},
    {RowKind::kMoves, 1, {{kMoveHolder, kMoveForward, 1001}}, true},
    {RowKind::kMoves,
     4,
     {{kMoveHead, kMoveForward, 0},
      {kMoveHead, kMoveForward, 100},
      {kMoveHead, kMoveTo, 100},
      {kMoveHead, kMoveForward, 0}},
     false},
    {RowKind::kTravelProbe, 0, {}, false},
    {RowKind::kMoves, 1, {{kMoveHead, kMoveTo, 5000}}, true},
    {RowKind::kMoves, 1, {{kMoveHead, kMoveForward, 5000}}, true},
    {RowKind::kMoves, 1, {{kMoveHead, kMoveForward, 1807}}, true},
    {RowKind::kMoves, 1, {{kMoveHead, kMoveBack, 11307}}, true},
    {RowKind::kBackToStart, 0, {}, true},  // back by the film position less 100
    {RowKind::kMoves, 1, {{kMoveHolder, kMoveBack, 50}}, true},
    {RowKind::kMoves, 1, {{kMoveHolder, kMoveHome, 0}}, true},
};

// Forward steps from 20000 down, halved at every refused move: the carriage
// ends at the end of its travel, and y counts from the 100 where it starts.
// The abort poll stops a scanner that never refuses.
void TravelProbe() {
  int n = 20000, y = 100;
  while (n > 0 && !CheckAbort()) {
    if (MovePosition(kMoveHead, kMoveForward, n) != 0)
      n /= 2;
    else
      y += n;
  }
  Message("y = %d\n", y);
}

}  // namespace

int PositionTest() {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  uint8_t holder = 0, frames = 0, focus = 0;
  uint16_t film_position = 0;
  QueryFilmStatus(0, &holder, &frames, &film_position, &focus);
  if (holder == 0) {
    Message("No film holder\n");
    NoteNoHolder();
  } else {
    for (const Row& row : kRows) {
      switch (row.kind) {
        case RowKind::kMoves:
          for (int i = 0; i < row.moves; ++i)
            MovePosition(row.move[i].axis, row.move[i].how, row.move[i].position);
          break;
        case RowKind::kTravelProbe:
          TravelProbe();
          break;
        case RowKind::kBackToStart:
          MovePosition(kMoveHolder, kMoveBack, static_cast<uint16_t>(film_position - 100));
          break;
      }
      if (row.query) QueryFilmStatus(0, &holder, &frames, &film_position, &focus);
      if (StepPoint()) break;
    }
  }
  ControlLed(kLedOff);
  ReleaseUnit();
  return 0;
}

}  // namespace lumbra
