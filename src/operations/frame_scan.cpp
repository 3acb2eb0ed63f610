// One film frame at 4000 lines per inch: focus, an optional exposure pass,
// fresh dark offsets, the read and the output files.
#include <cstdio>
#include <iterator>

#include "acquisition/exposure.h"
#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/cleaner_scan.h"
#include "operations/frame_read.h"
#include "operations/frames.h"
#include "operations/picture_outcome.h"
#include "output/converter.h"
#include "output/output_choice.h"
#include "output/output_names.h"
#include "output/output_space.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"
#include "tuning/tune_stages.h"

using namespace lumbra;

namespace {

constexpr int kNegativeFrames[] = {600, 1080, 1558, 2038, 2516, 2996};
constexpr int kPositiveFrames[] = {552, 1330, 2110, 2883};
// The focus window lies half a frame before the frame's end position.
constexpr int kFocusOffset = 236;

// Whether the holder has the frame; says which it has when not.
bool FrameExists(int frame_index, int frames, const char* holder) {
  if (frame_index >= 0 && frame_index < frames) return true;
  // Numbered as the word gave it: from 1, and below 1 as it was.
  const long long number = frame_index >= 0 ? frame_index + 1LL : frame_index;
  FailureNotice("frame %lld: the %s holder has frames 1 to %d", number, holder, frames);
  return false;
}

// The steps up to the end sequence; returning ends the operation.
void ScanFrame(const char* pattern, int frame_index, int auto_exposure) {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  GetFilmStatus(&g.film_status);
  int position;
  switch (g.film_status.film_holder) {
    case kHolderNegative:
      if (!FrameExists(frame_index, 6, "negative")) return;
      position = kNegativeFrames[frame_index];
      break;
    case kHolderPositive:
      if (!FrameExists(frame_index, 4, "slide")) return;
      position = kPositiveFrames[frame_index];
      break;
    default:
      Message("No film holder\r\n");
      NoteNoHolder();
      SetLamp(kLampOff, kLampOff);
      return;
  }
  HintIfUncalibrated();

  WaitLamp(15);
  if (StepPoint()) return;
  SetFrame(0);
  MovePosition(kMoveHead, kMoveHome, 0);
  MovePosition(kMoveHolder, kMoveTo, position - kFocusOffset);
  if (StepPoint()) return;
  ProgressText("Focussing");
  SetScanMode(4, DepthCode());
  ExecuteAfAe(kAfAeAuto, 0, 0, 0, 500, 3500);
  if (StepPoint()) return;
  MovePosition(kMoveHolder, kMoveTo, position);

  bool exposure_pass = false;
  if (auto_exposure) {
    SetFrame(8);
    SetScanWindow(4000, 500, 0, 0, 4000, 5904, g.in_bits);
    g.speed = g.ae_speed;
    SetScanMode(g.speed, DepthCode());
    if (StepPoint()) return;
    ProgressText("Exposure pass");
    StartScan();
    if (ReadScan(&g.scan_record, 3, g.in_bits, 1, 500, nullptr) != 0 || StepPoint()) return;
    ProgressText("Calc exposure");
    CalcExposure(g.scan_record);
    exposure_pass = true;
  }

  LampOff(1);
  if (TuneDigitalOffsets(g.speed, 100) != 0) return;
  // After an exposure pass the carriage is at the far end: read back.
  const FrameRead read{position, exposure_pass ? 1 : 0};
  const FrameOutputs outputs = ChooseFrameOutputs(g);
  InfraredPass infrared;
  if (CleanerBeforeRead(read, outputs, pattern, &infrared) != 0) return;
  WaitLamp(3);
  SetFrame(read.frame_value);
  Message("Frame %d, speed = %d, red = %d, green = %d, blue = %d\r\n", frame_index + 1, g.speed,
          g.shutter[0], g.shutter[1], g.shutter[2]);
  SetScanMode(g.speed, DepthCode());
  SetScanWindow(4000, 4000, 0, 0, 4000, 5904, g.in_bits);
  if (StepPoint()) return;

  char raw_file[kNameSize] = "";
  NextFreeName(raw_file, g.raw_name);
  ProgressText("Reading");
  StartScan();
  // A picture that further passes or a cleaning change has its raw file
  // written once it is done.
  const bool raw_after = outputs.raw_during_read && PictureChangesAfterRead();
  int status = ReadScan(&g.scan_record, 3, g.in_bits, 1, 4000,
                        outputs.raw_during_read && !raw_after ? raw_file : nullptr);
  if (status == 0) status = CleanerAfterRead(read, infrared);
  NotePictureRead(status);
  if (status == 0) {
    ProgressText("Processing");
    char picture[kNameSize] = "";
    if (raw_after && WriteRawFile(g.raw_name, &g.scan_record, raw_file) != 0) raw_file[0] = '\0';
    if (outputs.converter) {
      FreeScanBuffer(&g.scan_record);
      if (raw_file[0]) RunConverter(pattern, raw_file);
    } else if (outputs.tiff) {
      WriteScanTiff(pattern, &g.scan_record, 4000, picture);
    }
    NameInfraredPicture(&infrared, picture, outputs.raw_during_read ? raw_file : nullptr, pattern);
  }
  StepPoint();
}

}  // namespace

extern "C" LUMBRA_EXPORT int LUM_Scan(const char* pattern, int frame_index, int auto_exposure) {
  if (!pattern) pattern = g.scan_name;
  // Refused before any command: a scan that cannot be stored is not begun.
  if (!FrameOutputsWritable(g, pattern) || !FrameOutputsFit(g, pattern, FrameGeometry()))
    return CheckAbort();
  char title[32];
  // Wide enough for any index a host may pass.
  std::snprintf(title, sizeof title, "Scan frame %lld", static_cast<long long>(frame_index) + 1);
  ProgressBegin(title);
  BeginPictureOutcome();
  const int speed = g.speed;
  const int32_t shutter[3] = {g.shutter[0], g.shutter[1], g.shutter[2]};

  ScanFrame(pattern, frame_index, auto_exposure);

  SetFrame(0);
  MovePosition(kMoveHead, kMoveHome, 0);
  ControlLed(kLedOff);
  ReleaseUnit();
  g.speed = speed;
  for (int c = 0; c < 3; ++c) g.shutter[c] = shutter[c];
  EndFrameOutcome(frame_index);
  ProgressEnd();
  return CheckAbort();
}

namespace lumbra {

int FrameCount(int holder) {
  switch (holder) {
    case kHolderNegative: return static_cast<int>(std::size(kNegativeFrames));
    case kHolderPositive: return static_cast<int>(std::size(kPositiveFrames));
    default: return 0;
  }
}

int FramePosition(int holder, int frame_index) {
  if (frame_index < 0 || frame_index >= FrameCount(holder)) return -1;
  return holder == kHolderNegative ? kNegativeFrames[frame_index] : kPositiveFrames[frame_index];
}

}  // namespace lumbra
