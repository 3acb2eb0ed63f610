#include "operations/picture_outcome.h"

#include <atomic>

#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "operations/frames.h"

namespace lumbra {

namespace {
// Written on the thread of the operation; atomic so that a host may look
// from another one.
std::atomic<PictureOutcome> outcome{PictureOutcome::kNone};
}  // namespace

PictureOutcome LastPictureOutcome() { return outcome.load(std::memory_order_relaxed); }

void BeginPictureOutcome() { outcome.store(PictureOutcome::kNone, std::memory_order_relaxed); }

void NotePictureRead(int read_result) {
  PictureOutcome o = PictureOutcome::kMade;
  // A read that stops early returns -1 both for an abort and for a failed
  // READ; only an abort leaves the request in the flag.
  if (read_result != 0)
    o = abort_flag.load(std::memory_order_relaxed) == kAbortRequested ? PictureOutcome::kAborted
                                                                       : PictureOutcome::kFailed;
  outcome.store(o, std::memory_order_relaxed);
}

namespace {

// An operation that ended before its read: stopped by an abort, or by a
// step that failed.
void EndUnread(PictureOutcome reason) {
  if (LastPictureOutcome() != PictureOutcome::kNone) return;
  if (reason == PictureOutcome::kNone)
    reason = abort_flag.load(std::memory_order_relaxed) == kAbortRequested
                 ? PictureOutcome::kAborted
                 : PictureOutcome::kFailed;
  outcome.store(reason, std::memory_order_relaxed);
}

}  // namespace

// The frame scan scans only with a negative or slide holder, and only the
// frames it has.
void EndFrameOutcome(int frame_index) {
  const int holder = g.film_status.film_holder;
  EndUnread(FrameCount(holder) == 0                      ? PictureOutcome::kNoHolder
            : FramePosition(holder, frame_index) < 0 ? PictureOutcome::kNoSuchFrame
                                                     : PictureOutcome::kNone);
}

// The thumbnail needs any holder at all.
void EndThumbnailOutcome() {
  EndUnread(g.film_status.film_holder == kHolderNone ? PictureOutcome::kNoHolder
                                                      : PictureOutcome::kNone);
}

}  // namespace lumbra
