// One film frame at 4000 lines per inch: focus, an optional exposure pass,
// fresh dark offsets, the read and the output files. A frame list
// (frame_list_scan.h) reads each of its frames with the same steps.
#include <cstdio>
#include <iterator>
#include <string>

#include "acquisition/exposure.h"
#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/cleaner_settings.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/cleaner_scan.h"
#include "operations/develop_scan.h"
#include "operations/frame_places.h"
#include "operations/frame_read.h"
#include "operations/frame_scan.h"
#include "operations/frames.h"
#include "operations/picture_crop.h"
#include "operations/picture_outcome.h"
#include "output/converter.h"
#include "output/output_choice.h"
#include "output/output_names.h"
#include "output/output_space.h"
#include "output/picture_description.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"
#include "tuning/tune_stages.h"

using namespace lumbra;

namespace {

constexpr int kNegativeFrames[] = {600, 1080, 1558, 2038, 2516, 2996};
constexpr int kPositiveFrames[] = {552, 1330, 2110, 2883};

// Whether the holder has the frame; says which it has when not.
bool FrameExists(int frame_index, int frames, const char* holder) {
  if (frame_index >= 0 && frame_index < frames) return true;
  // Numbered as the word gave it: from 1, and below 1 as it was.
  const long long number = frame_index >= 0 ? frame_index + 1LL : frame_index;
  FailureNotice("frame %lld: the %s holder has frames 1 to %d", number, holder, frames);
  return false;
}

// The steps up to the end sequence; returning ends the operation. The
// files are named by the patterns p.
void ScanFrame(const ScanPatterns& p, int frame_index, int auto_exposure, const FrameRead& window) {
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  GetFilmStatus(&g.film_status);
  const int holder = g.film_status.film_holder;
  switch (holder) {
    case kHolderNegative:
      if (!FrameExists(frame_index, 6, "negative")) return;
      break;
    case kHolderPositive:
      if (!FrameExists(frame_index, 4, "slide")) return;
      break;
    default:
      Message("No film holder\r\n");
      NoteNoHolder();
      SetLamp(kLampOff, kLampOff);
      return;
  }
  HintIfUncalibrated();
  if (LookForFrames(holder) != 0) return;

  WaitLamp(15);
  if (StepPoint()) return;
  SetFrame(0);
  MovePosition(kMoveHead, kMoveHome, 0);
  FrameRead where = window;
  where.position = FrameScanPosition(holder, frame_index);
  ReadFrame(p, frame_index, where, auto_exposure, nullptr);
}

}  // namespace

extern "C" LUMBRA_EXPORT int LUM_Scan(const char* pattern, int frame_index, int auto_exposure) {
  return ScanOneFrame(pattern, frame_index, auto_exposure, FrameRead{});
}

int lumbra::ScanOneFrame(const char* pattern, int frame_index, int auto_exposure, const FrameRead& window) {
  if (!pattern) pattern = g.scan_name;
  ScanPatterns p;
  // Numbered as the word gave it; a frame the holder lacks is refused later.
  ResolveScanPatterns(pattern, frame_index >= 0 ? frame_index + 1 : 0, &p);
  // Refused before any command: a scan that cannot be stored is not begun.
  if (!OutputFolderReady() || !FrameOutputsWritable(g, p.picture, p.raw) ||
      !FrameOutputsFit(g, p.picture, p.raw, FrameGeometry(window)))
    return CheckAbort();
  char title[32];
  // Wide enough for any index a host may pass.
  std::snprintf(title, sizeof title, "Scan frame %lld", static_cast<long long>(frame_index) + 1);
  ProgressBegin(title);
  BeginPictureOutcome();
  const int speed = g.speed;
  const int32_t shutter[3] = {g.shutter[0], g.shutter[1], g.shutter[2]};

  ScanFrame(p, frame_index, auto_exposure, window);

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

int ReadFrame(const ScanPatterns& p, int frame_index, const FrameRead& where, int auto_exposure,
              DarkOffsets* dark) {
  const char* pattern = p.picture;
  const int position = where.position;
  MovePosition(kMoveHolder, kMoveTo, position - kFocusOffset);
  if (StepPoint()) return -1;
  ProgressText("Focussing");
  SetScanMode(4, DepthCode());
  ExecuteAfAe(kAfAeAuto, 0, 0, 0, 500, 3500);
  if (StepPoint()) return -1;
  MovePosition(kMoveHolder, kMoveTo, position);

  bool exposure_pass = false;
  if (auto_exposure) {
    SetFrame(8);
    SetScanWindow(4000, 500, where.x, 0, where.width, where.length, g.in_bits);
    g.speed = g.ae_speed;
    SetScanMode(g.speed, DepthCode());
    if (StepPoint()) return -1;
    ProgressText("Exposure pass");
    StartScan();
    if (ReadScan(&g.scan_record, 3, g.in_bits, 1, 500, nullptr) != 0 || StepPoint()) return -1;
    ProgressText("Calc exposure");
    CalcExposure(g.scan_record);
    exposure_pass = true;
  }

  // A frame of a list keeps the offsets an earlier frame renewed at the same
  // speed: the sensor's dark signal does not change in the minutes a holder
  // takes, and every renewal costs the lamp's cooling and warming again.
  if (!dark || !dark->renewed || dark->speed != g.speed) {
    LampOff(1);
    if (TuneDigitalOffsets(g.speed, 100) != 0) return -1;
    if (dark) *dark = DarkOffsets{true, g.speed};
  }
  // After an exposure pass the carriage is at the far end: read back.
  FrameRead read = where;
  read.frame_value = exposure_pass ? 1 : 0;
  read.frame_number = frame_index + 1;
  const FrameOutputs outputs = ChooseFrameOutputs(g);
  InfraredPass infrared;
  if (CleanerBeforeRead(read, outputs, pattern, p.raw, &infrared) != 0) return -1;
  WaitLamp(3);
  SetFrame(read.frame_value);
  Message("Frame %d, speed = %d, red = %d, green = %d, blue = %d\r\n", frame_index + 1, g.speed,
          g.shutter[0], g.shutter[1], g.shutter[2]);
  SetScanMode(g.speed, DepthCode());
  SetScanWindow(4000, 4000, read.x, 0, read.width, read.length, g.in_bits);
  if (StepPoint()) return -1;

  char raw_file[kNameSize] = "";
  NextFreeNameBy(raw_file, p.raw, p.rule);
  const int passes = Cleaner().passes;
  if (passes > 1) Notice("pass 1 of %d", passes);
  ProgressText("Reading");
  StartScan();
  // A picture that further passes, a cleaning or a cut change has its raw
  // file written once it is done.
  const bool crop = HolderScan().crop;
  const bool raw_after = outputs.raw_during_read && (PictureChangesAfterRead() || crop);
  int status = ReadScan(&g.scan_record, 3, g.in_bits, 1, 4000,
                        outputs.raw_during_read && !raw_after ? raw_file : nullptr);
  if (status == 0) status = CleanerAfterRead(read, infrared);
  NotePictureRead(status);
  if (status == 0) {
    // A picture developed after its cut is measured before it, on the film
    // around the frame that the cut takes away.
    const DevelopFilm film = Develop().film;
    const bool develops = outputs.tiff && !outputs.converter && film != DevelopFilm::kNone;
    MeasuredDevelop measured;
    if (crop && develops) measured = MeasureFrameDevelop(film);
    if (crop) CutInfrared(&infrared, CropPicture(frame_index + 1, g.film_status.film_holder));
    ProgressText("Processing");
    char picture[kNameSize] = "";
    if (raw_after && WriteRawFile(p.raw, &g.scan_record, raw_file, p.rule) != 0) {
      raw_file[0] = '\0';
      status = -1;
    }
    // The converter counts names as specified: a name that must not replace
    // a file is chosen here, free, and handed over as it is.
    char target[kNameSize];
    const char* converter_pattern = pattern;
    if (p.rule != NameRule::kSpecified && NextFreeNameBy(target, pattern, p.rule) == 0)
      converter_pattern = target;
    if (outputs.converter || outputs.tiff) NoteDevelopOutputs(film, outputs.converter);
    if (outputs.converter) {
      FreeScanBuffer(&g.scan_record);
      if (raw_file[0]) RunConverter(converter_pattern, raw_file);
    } else if (outputs.tiff) {
      const std::string description = DescribeScan(frame_index + 1);
      PictureNotes notes;
      notes.description = description.c_str();
      notes.rule = p.rule;
      // The raw file, written before, keeps the scan as it was read.
      notes.encoding =
          crop && develops ? DevelopMeasuredFrame(measured) : DevelopScan(film, ScanKind::kFrame);
      if (WriteScanTiff(pattern, &g.scan_record, 4000, picture, &notes) < 0) status = -1;
    }
    NameInfraredPicture(&infrared, picture, outputs.raw_during_read ? raw_file : nullptr,
                        converter_pattern);
  }
  StepPoint();
  return status;
}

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
