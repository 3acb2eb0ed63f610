// Opening the scanner, scanning and delivering the picture, cancelling.
//
// The begin of job resets every setting, so the calibration file is loaded
// after it, when the scanner opens; the options start from their defaults on
// every open. A scan runs on a thread of the backend (scan_thread.h):
// sane_start checks what it can at once (a holder, the frame), promises the
// parameters and returns; the job scans and makes the picture (the quarter
// turn needs every line of the scan before its first row), and sane_read
// waits for it, or in non-blocking mode says "nothing yet", until the
// picture is there to hand out from the scan buffer, which the core keeps
// until the next scan. A frame cut to its image (crop) has a size only the
// job learns: sane_start waits for it then.
//
// A batch (sane_start after sane_start, with no cancel in between) is the
// picture and then its infrared one; with "All frames" each frame of the
// holder in turn, each followed by its infrared picture when asked for, and
// then "no documents". A cancel, a failed scan, a new holder or a change of
// the source ends it: the next batch begins at the first frame.
#include <algorithm>
#include <atomic>
#include <thread>

#include "commands/commands.h"
#include "job/calibrated.h"
#include "job/cleaner_settings.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "operations/frames.h"
#include "operations/picture_outcome.h"
#include "output/infrared_picture.h"
#include "platform/clock.h"
#include "platform/file.h"
#include "sane/backend.h"
#include "sane/calibration.h"
#include "sane/devices.h"

namespace lumbra::sane {

Device device;

// A frontend that exits with a scan still running (no close) waits only for
// the cancel, not for the whole scan.
Device::~Device() {
  if (thread.Running() && !thread.Done()) Cancel(*this);
}

namespace {

// A scanner that never becomes ready would hold the begin of job, and with
// it the frontend's sane_open, for ever: after this long (on the scaled
// clock) it is given up as an abort.
constexpr uint32_t kReadyLimitMs = 30000;
constexpr uint32_t kWatchPollMs = 50;

int BeginJob() {
  std::atomic<bool> done{false};
  std::thread watchdog([&done] {
    for (uint32_t waited = 0; !done.load(); waited += kWatchPollMs) {
      if (waited >= kReadyLimitMs) {
        abort_flag.store(kAbortRequested, std::memory_order_relaxed);
        return;
      }
      platform::SleepMs(kWatchPollMs);
    }
  });
  abort_flag.store(0, std::memory_order_relaxed);
  const int result = LUM_BOJ();
  done.store(true);
  watchdog.join();
  return result;
}

// The job's output files stay off: the picture goes to the frontend.
void NoFiles() {
  g.tif = 0;
  g.raw = 0;
  g.export_ = 0;
  g.show_progress = 0;
}

SANE_Status StatusOf(PictureOutcome o) {
  switch (o) {
    case PictureOutcome::kMade: return SANE_STATUS_GOOD;
    case PictureOutcome::kNoHolder: return SANE_STATUS_NO_DOCS;
    case PictureOutcome::kNoSuchFrame: return SANE_STATUS_INVAL;
    case PictureOutcome::kAborted: return SANE_STATUS_CANCELLED;
    default: return SANE_STATUS_IO_ERROR;
  }
}

bool Aborted() { return abort_flag.load(std::memory_order_relaxed) == kAbortRequested; }

// The options behind the core's settings, set from the backend's own values
// before the job starts (the job owns them while it runs). The cleaner
// scans': the infrared picture stays in memory, for mode Infrared and the
// image after the picture. The film: a thumbnail to be developed is read
// for it (the job develops the picture after the read). Find; crop stays
// off in the core: the job cuts the picture itself, once it has measured
// its development on the film around the frame (picture.cpp).
void ApplySettings(const Device& d, const Plan& plan) {
  const bool picture = !plan.infrared;
  SetPasses(picture ? d.passes : 1);
  SetInfrared(plan.infrared || (picture && d.infrared));
  SetClean(picture && d.clean);
  SetHoldInfrared(true);
  SetDevelopFilm(plan.film);
  SetFind(d.find_frames);
  SetCrop(false);
}

// The first scan's calibration, when nothing was loaded: the tuning of the
// film in the holder, saved where the next open loads it.
SANE_Status Calibrate(const Plan& plan) {
  Message("No calibration loaded: calibrating for %s before the first scan\r\n",
          plan.negative                             ? "negatives"
          : plan.film == DevelopFilm::kBwNegative ? "black-and-white negatives"
                                                  : "slides");
  if (plan.negative)
    LUM_NegTune(-1);
  else
    LUM_Tune(-1);
  if (Aborted()) return SANE_STATUS_CANCELLED;
  if (!Calibrated()) {
    Message("The calibration failed: no scan\r\n");
    return SANE_STATUS_IO_ERROR;
  }
  if (!plan.calibration_file.empty()) {
    if (SaveCalibration(plan.calibration_file.c_str()) != 0) return SANE_STATUS_IO_ERROR;
    Message("Calibration saved to %s\r\n", plan.calibration_file.c_str());
  }
  return SANE_STATUS_GOOD;
}

// The scan's job, on its thread: everything it touches is the core's, the
// stream or what it made, which the frontend's thread leaves alone until
// it has ended.
SANE_Status ScanJob(PictureStream* stream, Plan plan, SANE_Parameters* made, Crop* made_crop) {
  if (plan.calibrate) {
    const SANE_Status status = Calibrate(plan);
    if (status != SANE_STATUS_GOOD) return status;
  }
  if (plan.preview)
    LUM_Thumbnail(nullptr);
  else
    LUM_Scan(nullptr, plan.frame_index, g.ae);
  SANE_Status status = StatusOf(LastPictureOutcome());
  if (Aborted()) status = SANE_STATUS_CANCELLED;
  if (status != SANE_STATUS_GOOD) return status;
  return DeliverPicture(*stream, plan, made, made_crop);
}

// Stops a job that still runs: the abort ends the core's operation at its
// next poll, through the scanner's end sequence.
void StopJob(Device& d) {
  if (d.thread.Running() && !d.thread.Done()) Cancel(d);
  FinishJob(d);
}

// What follows an image read to its end: the picture's infrared one; the
// feeder's next frame or, at the holder's end, no more; after a picture
// and its infrared one of the chosen frame, no more.
Next After(const Device& d) {
  const bool infrared_read = d.next == Next::kInfrared;
  if (!infrared_read && d.plan.hold_infrared && HeldInfrared().samples) return Next::kInfrared;
  if (d.all_frames) return d.feeder_next < FrameCount(d.holder) ? Next::kScan : Next::kBatchEnd;
  return infrared_read ? Next::kBatchEnd : Next::kScan;
}

// The colour negative's tuning brings its orange base to a known level; a
// slide or a black-and-white negative (no mask) wants the ordinary one,
// and the negative tuning needs the negative holder. With no film type the
// holder tells.
bool NegativeTuning(const Device& d) {
  switch (FilmOfOption(d)) {
    case DevelopFilm::kNone:
    case DevelopFilm::kColourNegative: return d.holder == kHolderNegative;
    default: return false;
  }
}

}  // namespace

bool Scanning(const Device& d) {
  return (d.scan == Scan::kRunning || d.scan == Scan::kReading) && !d.cancel.load();
}

void SettleCancel(Device& d) {
  if (!d.cancel.load() || (d.thread.Running() && !d.thread.Done())) return;
  FinishJob(d);
  d.stream.End();
  d.scan = Scan::kIdle;
  d.next = Next::kScan;
  d.feeder_next = 0;
}

SANE_Status TakePicture(Device& d) {
  const SANE_Status status = d.thread.Result();
  FinishJob(d);
  if (status != SANE_STATUS_GOOD) {
    d.scan = Scan::kIdle;
    d.feeder_next = 0;  // the batch ends with a failed scan
    return status;
  }
  // Exact before too, unless the job cut the picture; the infrared image
  // of a batch takes them over.
  d.parameters = d.plan.parameters = d.made;
  d.scan = Scan::kReading;
  return SANE_STATUS_GOOD;
}

void FinishJob(Device& d) {
  if (!d.thread.Running()) return;
  d.thread.Join();
  if (PullSettings(d)) d.reload_pending = true;
  if (Calibrated()) d.auto_calibrate = false;
}

SANE_Status OpenDevice(Device& d) {
  if (d.open) return SANE_STATUS_DEVICE_BUSY;
  if (d.thread.Fd() < 0) return SANE_STATUS_NO_MEM;
  const int result = BeginJob();
  if (result != 0) {
    LUM_EOJ();  // whatever the begin of job left open
    // No scanner at all is the standard's INVAL; one that never became
    // ready (the watchdog's abort) is an I/O error.
    const bool gave_up = abort_flag.exchange(0, std::memory_order_relaxed) != 0;
    return gave_up ? SANE_STATUS_IO_ERROR : SANE_STATUS_INVAL;
  }
  NoFiles();
  NoteOpenedDevice();
  d.open = true;
  d.scan = Scan::kIdle;
  d.next = Next::kScan;
  d.non_blocking = false;
  d.reload_pending = false;
  d.auto_calibrate = true;
  d.cancel.store(false);
  InitOptions(d);
  DefaultCalibrationFile(d.calibration_file, sizeof d.calibration_file);
  LoadCalibrationIfPresent(d.calibration_file);
  PullSettings(d);
  RefreshHolder(d);
  d.reload_pending = false;
  return SANE_STATUS_GOOD;
}

void CloseDevice(Device& d) {
  if (!d.open) return;
  StopJob(d);
  d.stream.End();
  d.scan = Scan::kIdle;
  d.next = Next::kScan;
  HeldInfrared() = GreyPicture{};
  LUM_EOJ();
  d.open = false;
}

void RefreshHolder(Device& d) {
  const int before = d.holder;
  d.holder = lumk_GetHolderType();
  if (d.holder != before) {
    d.reload_pending = true;
    d.feeder_next = 0;  // another holder, another batch
  }
  UpdateOptions(d);
}

int NextFrame(Device& d) {
  if (!d.all_frames) return d.frame - 1;
  if (d.feeder_next < FrameCount(d.holder)) return d.feeder_next;
  d.feeder_next = 0;
  return -1;
}

Plan MakePlan(const Device& d) {
  Plan p;
  p.preview = d.preview || d.resolution == kPreviewDpi;
  p.infrared = d.mode == kModeInfrared && !p.preview;
  p.hold_infrared = d.mode != kModeInfrared && d.infrared && !p.preview;
  p.frame_index = d.frame - 1;  // Start takes the feeder's
  p.holder = d.holder;
  p.dpi = p.preview ? kPreviewDpi : d.resolution;
  p.channels = d.mode == kModeColor ? 3 : 1;
  // The infrared picture is 16-bit whatever the sensor delivers; a picture
  // of an 8-bit sensor is 8-bit as it stands.
  p.eight = d.depth == 8 || (EightBitSensor(d) && !p.infrared);
  p.invert = InvertApplies(d) && d.invert;
  // The infrared picture is never developed (nor a preview in Infrared
  // mode, the frame's picture in grey as scanned): the film type is
  // inactive there.
  p.film = d.mode == kModeInfrared ? DevelopFilm::kNone : FilmOfOption(d);
  p.cut = d.crop_image && !p.preview;
  p.luminance = d.mode == kModeGray;
  std::copy(d.geometry, d.geometry + 4, p.geometry);
  p.crop = FrameCrop(d.geometry, p.dpi);
  SANE_Parameters& m = p.parameters;
  m.format = p.channels == 3 ? SANE_FRAME_RGB : SANE_FRAME_GRAY;
  m.last_frame = SANE_TRUE;
  m.pixels_per_line = p.crop.Width();
  m.lines = p.crop.Height();
  m.depth = p.eight ? 8 : 16;
  m.bytes_per_line = m.pixels_per_line * p.channels * m.depth / 8;
  p.negative = NegativeTuning(d);
  return p;
}

SANE_Status Parameters(Device& d, SANE_Parameters* p) {
  if (!p) return SANE_STATUS_INVAL;
  if (Scanning(d) && !d.cancel.load()) {
    *p = d.parameters;
    return SANE_STATUS_GOOD;
  }
  // Exact for the next start: the infrared image of a batch has the colour
  // picture's parameters; otherwise the options say what a scan gives.
  *p = d.next == Next::kInfrared && !d.cancel.load() ? d.plan.parameters : MakePlan(d).parameters;
  return SANE_STATUS_GOOD;
}

SANE_Status Start(Device& d) {
  if (!d.open) return SANE_STATUS_INVAL;
  StopJob(d);
  d.stream.End();
  // A cancel since the last start ends a batch: the next image is a scan.
  // The abort is cleared first: a cancel that comes in between then still
  // ends the scan about to start.
  abort_flag.store(0, std::memory_order_relaxed);
  if (d.cancel.exchange(false)) {
    d.next = Next::kScan;
    d.feeder_next = 0;
  }
  const Next next = d.next;
  d.next = Next::kScan;
  d.scan = Scan::kIdle;
  if (next == Next::kBatchEnd) {
    d.feeder_next = 0;
    return SANE_STATUS_NO_DOCS;
  }
  if (next == Next::kInfrared) {
    // Already in memory: ready at once.
    const SANE_Status status = DeliverInfrared(d.stream, d.plan);
    if (status != SANE_STATUS_GOOD) return status;
    d.parameters = d.plan.parameters;
    d.next = Next::kInfrared;  // what the image's end looks at
    d.scan = Scan::kReading;
    d.thread.Wake();
    return SANE_STATUS_GOOD;
  }

  NoFiles();
  RefreshHolder(d);
  if (FrameCount(d.holder) == 0) return SANE_STATUS_NO_DOCS;
  const int index = NextFrame(d);
  if (index < 0) return SANE_STATUS_NO_DOCS;
  // Also for a preview, which shows the frame: INVAL tells the frontend to
  // reload the options, whose frame list now follows the holder.
  if (FramePosition(d.holder, index) < 0) return SANE_STATUS_INVAL;

  Plan plan = MakePlan(d);
  plan.frame_index = index;
  if (d.auto_calibrate && !Calibrated()) {
    plan.calibrate = true;
    // A file of that name that was refused is not replaced behind the
    // user's back.
    if (d.calibration_file[0] && !platform::FileExists(d.calibration_file))
      plan.calibration_file = d.calibration_file;
  }
  ApplySettings(d, plan);
  d.plan = plan;
  d.parameters = plan.parameters;
  HeldInfrared() = GreyPicture{};
  PictureStream* stream = &d.stream;
  SANE_Parameters* made = &d.made;
  Crop* made_crop = &d.made_crop;
  if (!d.thread.Start([stream, plan, made, made_crop] { return ScanJob(stream, plan, made, made_crop); }))
    return SANE_STATUS_NO_MEM;
  d.scan = Scan::kRunning;
  if (d.all_frames) d.feeder_next = index + 1;
  if (!plan.cut) return SANE_STATUS_GOOD;
  // The parameters of a picture cut to its image are known once the job
  // has cut it: the frontend waits here instead of in sane_read. A cancel
  // still ends the job (which the next start or the close waits for).
  while (!d.thread.Wait())
    if (d.cancel.load()) return SANE_STATUS_CANCELLED;
  // A cancel that came as the job ended still ends this start.
  if (d.cancel.load()) return SANE_STATUS_CANCELLED;
  return TakePicture(d);
}

SANE_Status Read(Device& d, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  if (length) *length = 0;
  if (!d.open || !data || !length || max < 0) return SANE_STATUS_INVAL;
  if (d.cancel.load()) {
    // A job still running ends on its own, soon; the next start or the
    // close waits for it.
    SettleCancel(d);
    return SANE_STATUS_CANCELLED;
  }
  switch (d.scan) {
    case Scan::kIdle: return SANE_STATUS_INVAL;
    case Scan::kEnded: return SANE_STATUS_EOF;
    case Scan::kRunning: {
      if (!d.thread.Done()) {
        if (d.non_blocking) return SANE_STATUS_GOOD;
        while (!d.thread.Wait())
          if (d.cancel.load()) return SANE_STATUS_CANCELLED;
      }
      const SANE_Status status = TakePicture(d);
      if (status != SANE_STATUS_GOOD) return status;
      break;
    }
    case Scan::kReading: break;
  }
  const size_t n = d.stream.Read(data, static_cast<size_t>(max));
  if (n == 0 && max > 0) {
    d.stream.End();
    d.scan = Scan::kEnded;
    d.next = After(d);
    return SANE_STATUS_EOF;
  }
  *length = static_cast<SANE_Int>(n);
  return SANE_STATUS_GOOD;
}

// Safe in a signal handler and from any thread: lock-free stores and a
// write to the thread's descriptor. A running job sees the abort at the
// core's next poll and ends the scan with the scanner's end sequence;
// sane_read, also one waiting now, returns CANCELLED; the next sane_start
// waits for the job and clears both.
void Cancel(Device& d) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<int32_t>::is_always_lock_free);
  d.cancel.store(true);
  abort_flag.store(kAbortRequested, std::memory_order_relaxed);
  d.thread.Wake();
}

SANE_Status PressButton(Device& d, SANE_Int option, SANE_Int* info) {
  if (Scanning(d) || (d.thread.Running() && !d.thread.Done())) return SANE_STATUS_DEVICE_BUSY;
  FinishJob(d);
  d.stream.End();
  d.scan = Scan::kIdle;
  d.next = Next::kScan;
  d.cancel.store(false);
  abort_flag.store(0, std::memory_order_relaxed);
  if (option == kEject) {
    MovePosition(kMoveHead, kMoveHome, 0);
    MovePosition(kMoveHolder, kMoveEject, 0);
    // The holder that comes back may hold other film.
    ForgetFramePlaces();
    d.feeder_next = 0;
    RefreshHolder(d);
    d.reload_pending = false;
    if (info) *info |= SANE_INFO_RELOAD_OPTIONS;
    return SANE_STATUS_GOOD;
  }
  const bool negative = option == kCalibrateNegative;
  RefreshHolder(d);
  if (FrameCount(d.holder) == 0) return SANE_STATUS_NO_DOCS;
  // The tunings need the sensor's full depth, and the negative one the
  // negative holder (the option is inactive with slides; a holder swapped
  // since is found here).
  if (d.sensor_depth < 14 || (negative && d.holder != kHolderNegative)) {
    if (info && d.reload_pending) *info |= SANE_INFO_RELOAD_OPTIONS;
    d.reload_pending = false;
    return SANE_STATUS_INVAL;
  }
  // A tuning that runs to its end notes the scanner calibrated: forgotten
  // first, that note tells whether this one did.
  const bool was_calibrated = Calibrated();
  ForgetCalibration();
  if (negative)
    LUM_NegTune(-1);
  else
    LUM_Tune(-1);
  PullSettings(d);
  if (!Calibrated()) {
    if (was_calibrated) NoteCalibrated();
    return Aborted() ? SANE_STATUS_CANCELLED : SANE_STATUS_IO_ERROR;
  }
  d.auto_calibrate = false;
  d.reload_pending = false;
  if (info) *info |= SANE_INFO_RELOAD_OPTIONS;  // the exposure options
  if (d.calibration_file[0] && SaveCalibration(d.calibration_file) != 0)
    return SANE_STATUS_IO_ERROR;
  return SANE_STATUS_GOOD;
}

SANE_Status UseCalibrationFile(Device& d, const char* path, SANE_Int* info) {
  if (std::char_traits<char>::length(path) >= sizeof d.calibration_file) return SANE_STATUS_INVAL;
  const int loaded = LoadCalibrationIfPresent(path);
  // A file of that name that is no whole calibration is refused.
  if (loaded < 0) return SANE_STATUS_INVAL;
  if (loaded > 0) {
    PullSettings(d);
    d.auto_calibrate = false;
    if (info) *info |= SANE_INFO_RELOAD_OPTIONS;
  }
  std::char_traits<char>::copy(d.calibration_file, path,
                               std::char_traits<char>::length(path) + 1);
  return SANE_STATUS_GOOD;
}

}  // namespace lumbra::sane
