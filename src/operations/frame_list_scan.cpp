#include "operations/frame_list_scan.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/frame_places.h"
#include "operations/frame_read.h"
#include "operations/frame_scan.h"
#include "operations/frames.h"
#include "operations/picture_outcome.h"
#include "output/output_choice.h"
#include "output/output_space.h"

namespace lumbra {

namespace {

void BeginFrameProgress(int frame) {
  char title[32];
  std::snprintf(title, sizeof title, "Scan frame %d", frame);
  ProgressBegin(title);
}

// The frames of the list on this holder; false (noticed) when it has none
// or lacks one, and nothing is scanned.
bool ListedFrames(const FrameList& list, int holder, std::vector<int>* frames) {
  if (FrameCount(holder) == 0) {
    Message("No film holder\r\n");
    NoteNoHolder();
    SetLamp(kLampOff, kLampOff);
    return false;
  }
  std::string reason;
  if (ResolveFrames(list, FrameCount(holder), frames, &reason) != 0) {
    FailureNotice("scan: %s; nothing was scanned", reason.c_str());
    return false;
  }
  return true;
}

// The frames one after the other, up to the first that fails or an abort.
void ScanFrames(const char* pattern, const std::vector<int>& frames, int auto_exposure, int holder,
                const FrameRead& window) {
  HintIfUncalibrated();
  if (LookForFrames(holder) != 0) return;
  WaitLamp(15);
  if (StepPoint()) return;
  SetFrame(0);
  MovePosition(kMoveHead, kMoveHome, 0);
  DarkOffsets dark;
  const int n = static_cast<int>(frames.size());
  for (int k = 0; k < n; ++k) {
    const int frame = frames[k];
    // The first frame's progress began with the list.
    if (k > 0) BeginFrameProgress(frame);
    if (frame == k + 1 && n == FrameCount(holder))
      Notice("frame %d of %d", k + 1, n);
    else
      Notice("frame %d of %d: frame %d of the holder", k + 1, n, frame);
    BeginPictureOutcome();
    const int speed = g.speed;
    const int32_t shutter[3] = {g.shutter[0], g.shutter[1], g.shutter[2]};
    FrameRead where = window;
    where.position = FrameScanPosition(holder, frame - 1);
    ScanPatterns p;
    ResolveScanPatterns(pattern, frame, &p);
    const int status = ReadFrame(p, frame - 1, where, auto_exposure, &dark);
    g.speed = speed;
    for (int c = 0; c < 3; ++c) g.shutter[c] = shutter[c];
    EndFrameOutcome(frame - 1);
    if (k + 1 < n) ProgressEnd();
    if (status != 0 || CheckAbort()) {
      if (k + 1 < n && !CheckAbort())
        Notice("scan: frame %d failed; the frames after it were not scanned", frame);
      return;
    }
  }
}

}  // namespace

int ScanFrameList(const char* pattern, const FrameList& list, int auto_exposure, const FrameRead& window) {
  if (!pattern) pattern = g.scan_name;
  const int first = list.kind == FrameWord::kList && !list.frames.empty() ? list.frames[0] : 1;
  ScanPatterns p;
  ResolveScanPatterns(pattern, first, &p);
  // Refused before any command: a scan that cannot be stored is not begun.
  if (!OutputFolderReady() || !FrameOutputsWritable(g, p.picture, p.raw)) return CheckAbort();
  BeginFrameProgress(first);
  BeginPictureOutcome();
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  GetFilmStatus(&g.film_status);
  const int holder = g.film_status.film_holder;
  std::vector<int> frames;
  const bool listed = ListedFrames(list, holder, &frames);
  // Room for every frame's files, once the holder says how many there are.
  if (listed && FrameOutputsFit(g, p.picture, p.raw, FrameGeometry(window), static_cast<int>(frames.size()))) {
    ScanFrames(pattern, frames, auto_exposure, holder, window);
    SetFrame(0);
    MovePosition(kMoveHead, kMoveHome, 0);
    // Says why, when the list ended before its first frame was read.
    EndFrameOutcome(frames.front() - 1);
  } else {
    // No holder, a frame beyond the holder's, or no room for the files.
    EndFrameOutcome(listed ? frames.front() - 1 : FrameCount(holder));
  }
  ControlLed(kLedOff);
  ReleaseUnit();
  ProgressEnd();
  return CheckAbort();
}

}  // namespace lumbra
