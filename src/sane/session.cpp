// Opening the scanner, scanning and delivering the picture, cancelling.
//
// The begin of job resets every setting, so the calibration file is loaded
// after it, when the scanner opens; the options start from their defaults on
// every open. The picture is made whole in sane_start (the quarter turn needs
// every line of the scan before its first row) and handed out by sane_read
// from the scan buffer, which the core keeps until the next scan.
#include <algorithm>
#include <atomic>
#include <thread>

#include "acquisition/scan_buffer.h"
#include "commands/commands.h"
#include "job/calibrated.h"
#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "operations/develop_scan.h"
#include "operations/frames.h"
#include "operations/picture_outcome.h"
#include "output/infrared_picture.h"
#include "output/scan_picture.h"
#include "platform/clock.h"
#include "sane/backend.h"
#include "sane/calibration.h"
#include "sane/devices.h"

namespace lumbra::sane {

Device device;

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

// Before any work for the frontend: an earlier cancel (sane_cancel follows
// every scan) no longer applies.
void ClearCancel(Device& d) {
  d.cancel.store(false);
  abort_flag.store(0, std::memory_order_relaxed);
}

// The job's output files stay off: the picture goes to the frontend.
void NoFiles() {
  g.tif = 0;
  g.raw = 0;
  g.export_ = 0;
  g.show_progress = 0;
}

bool Preview(const Device& d) { return d.preview || d.resolution == kPreviewDpi; }

void Describe(SANE_Parameters* p, const Crop& c, int depth, bool grey) {
  p->format = grey ? SANE_FRAME_GRAY : SANE_FRAME_RGB;
  p->last_frame = SANE_TRUE;
  p->pixels_per_line = c.Width();
  p->lines = c.Height();
  p->depth = depth;
  p->bytes_per_line = c.Width() * (grey ? 1 : 3) * depth / 8;
}

// The picture the options ask for, made of the scan in the buffer: developed
// into a finished positive for the film type, in one channel for Gray.
PictureEncoding DevelopForFrontend(const Device& d, bool preview) {
  return DevelopScan(FilmOfOption(d), preview ? ScanKind::kThumbnail : ScanKind::kFrame, GreyMode(d));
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

bool Cancelled(const Device& d) {
  return d.cancel.load() || abort_flag.load(std::memory_order_relaxed) == kAbortRequested;
}

}  // namespace

SANE_Status OpenDevice(Device& d) {
  if (d.open) return SANE_STATUS_DEVICE_BUSY;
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
  ClearCancel(d);
  InitOptions(d);
  DefaultCalibrationFile(d.calibration_file, sizeof d.calibration_file);
  LoadCalibrationIfPresent(d.calibration_file);
  RefreshHolder(d);
  return SANE_STATUS_GOOD;
}

void CloseDevice(Device& d) {
  if (!d.open) return;
  d.stream.End();
  d.scan = Scan::kIdle;
  d.infrared_next = false;
  HeldInfrared() = GreyPicture{};
  LUM_EOJ();
  d.open = false;
}

void RefreshHolder(Device& d) {
  d.holder = lumk_GetHolderType();
  UpdateOptions(d);
}

SANE_Status Parameters(Device& d, SANE_Parameters* p) {
  if (!p) return SANE_STATUS_INVAL;
  if (d.scan != Scan::kIdle && !d.cancel.load()) {
    *p = d.parameters;
    return SANE_STATUS_GOOD;
  }
  // An estimate: the frame's picture is always the same size.
  const int depth = EightBitSensor() ? 8 : d.depth;
  Describe(p, FrameCrop(d.geometry, Preview(d) ? kPreviewDpi : kFrameDpi), depth, GreyMode(d));
  return SANE_STATUS_GOOD;
}

// The infrared picture of the frame scan whose colour picture was read to
// its end, as the next image: a frontend that asks for one more (a batch of
// two, say) gets it; any other step in between forgoes it.
SANE_Status DeliverInfrared(Device& d) {
  d.infrared_next = false;
  const GreyPicture& ir = HeldInfrared();
  if (!ir.samples || ir.width < d.crop.x1 || ir.height < d.crop.y1) return SANE_STATUS_IO_ERROR;
  d.stream.BeginGrey(ir.samples.get(), ir.width, d.crop);
  d.parameters.format = SANE_FRAME_GRAY;
  d.parameters.last_frame = SANE_TRUE;
  d.parameters.pixels_per_line = d.crop.Width();
  d.parameters.lines = d.crop.Height();
  d.parameters.depth = 16;
  d.parameters.bytes_per_line = d.crop.Width() * 2;
  d.scan = Scan::kReading;
  return SANE_STATUS_GOOD;
}

// The cleaner scans' options as the core's settings; the infrared picture
// stays in memory for DeliverInfrared. The film type too: a thumbnail to be
// developed is read for it (DevelopForFrontend develops it after).
void ApplyCleaner(const Device& d) {
  SetPasses(d.passes);
  SetInfrared(d.infrared);
  SetClean(d.clean);
  SetHoldInfrared(true);
  SetDevelopFilm(FilmOfOption(d));
}

void ApplyHolder(const Device& d) {
  SetFind(d.find_frames);
  SetCrop(d.crop_image);
}

SANE_Status Start(Device& d) {
  if (!d.open) return SANE_STATUS_INVAL;
  const bool infrared_next = d.infrared_next && d.scan == Scan::kEnded;
  d.infrared_next = false;
  if (infrared_next) {
    d.stream.End();
    ClearCancel(d);
    return DeliverInfrared(d);
  }
  // A batch broken off by a cancel begins again at the first frame.
  if (d.cancel.load() && d.scan == Scan::kReading) d.feeder_next = 0;
  d.stream.End();
  d.scan = Scan::kIdle;
  ClearCancel(d);
  NoFiles();
  RefreshHolder(d);
  if (FrameCount(d.holder) == 0) return SANE_STATUS_NO_DOCS;
  const int index = NextFrame(d);
  if (index < 0) return SANE_STATUS_NO_DOCS;
  // Also for a preview, which shows the frame: INVAL tells the frontend to
  // reload the options, whose frame list now follows the holder.
  if (FramePosition(d.holder, index) < 0) return SANE_STATUS_INVAL;

  const bool preview = Preview(d);
  ApplyCleaner(d);
  ApplyHolder(d);
  if (preview)
    LUM_Thumbnail(nullptr);
  else
    LUM_Scan(nullptr, index, g.ae);
  SANE_Status status = StatusOf(LastPictureOutcome());
  if (Cancelled(d)) status = SANE_STATUS_CANCELLED;
  if (status != SANE_STATUS_GOOD) {
    d.feeder_next = 0;
    return status;
  }

  d.scanning = index;
  if (d.all_frames) d.feeder_next = index + 1;
  status = DeliverPicture(d, preview);
  d.infrared_next = status == SANE_STATUS_GOOD && !preview && d.infrared && HeldInfrared().samples;
  return status;
}

int NextFrame(Device& d) {
  if (!d.all_frames) return d.frame - 1;
  if (d.feeder_next < FrameCount(d.holder)) return d.feeder_next;
  d.feeder_next = 0;
  return -1;
}

SANE_Status DeliverPicture(Device& d, bool preview) {
  const PictureEncoding encoding = DevelopForFrontend(d, preview);
  // The table rule is the TIFF writer's: 8-bit output of a deeper sensor
  // through out8 or, inverted, out8i (a developed picture cut to 8 bits); an
  // 8-bit scan as it is.
  if (EightBitSensor() || d.depth == 16)
    g.out_table = kOutTableNone;
  else
    g.out_table = InvertApplies(d) && d.invert ? kOutTable8i : kOutTable8;
  const ScanPicture picture = PictureOfScan(g.scan_record, scan_buffer, g.first_sample,
                                            EightBitTable(encoding, OutTable()), GreyMode(d) ? 1 : 3);
  if (!PictureHasPixels(picture)) return SANE_STATUS_IO_ERROR;
  // The frame the feeder took, or the chosen one.
  const int frame = d.all_frames ? d.scanning : d.frame - 1;
  const Crop crop = PictureCrop(d.geometry, preview, d.holder, frame, picture.turn.rows, picture.height);
  if (crop.Width() <= 0) return SANE_STATUS_INVAL;
  d.crop = crop;
  if (!d.stream.Begin(picture.turn, crop)) return SANE_STATUS_NO_MEM;
  const bool sixteen = picture.turn.in_bytes == 2 && !picture.turn.table;
  Describe(&d.parameters, crop, sixteen ? 16 : 8, GreyMode(d));
  d.scan = Scan::kReading;
  return SANE_STATUS_GOOD;
}

SANE_Status Read(Device& d, SANE_Byte* data, SANE_Int max, SANE_Int* length) {
  if (length) *length = 0;
  if (!d.open || !data || !length || max < 0) return SANE_STATUS_INVAL;
  if (d.cancel.load()) {
    d.stream.End();
    if (d.scan == Scan::kReading) d.feeder_next = 0;  // the batch ends with it
    d.scan = Scan::kIdle;
    d.infrared_next = false;
    return SANE_STATUS_CANCELLED;
  }
  switch (d.scan) {
    case Scan::kIdle: return SANE_STATUS_INVAL;
    case Scan::kEnded: return SANE_STATUS_EOF;
    case Scan::kReading: break;
  }
  const size_t n = d.stream.Read(data, static_cast<size_t>(max));
  if (n == 0 && max > 0) {
    d.stream.End();
    d.scan = Scan::kEnded;
    return SANE_STATUS_EOF;
  }
  *length = static_cast<SANE_Int>(n);
  return SANE_STATUS_GOOD;
}

// Safe in a signal handler: two lock-free stores. The running sane_start
// sees the abort at the core's next poll, ends the scan with the scanner's
// end sequence and returns CANCELLED; sane_read sees the flag at its next
// call; the next sane_start clears both.
void Cancel(Device& d) {
  static_assert(std::atomic<bool>::is_always_lock_free);
  static_assert(std::atomic<int32_t>::is_always_lock_free);
  d.cancel.store(true);
  abort_flag.store(kAbortRequested, std::memory_order_relaxed);
}

SANE_Status PressButton(Device& d, SANE_Int option, SANE_Int* info) {
  d.stream.End();
  d.scan = Scan::kIdle;
  ClearCancel(d);
  if (option == kEject) {
    MovePosition(kMoveHead, kMoveHome, 0);
    MovePosition(kMoveHolder, kMoveEject, 0);
    // The holder that comes back may hold other film.
    ForgetFramePlaces();
    d.feeder_next = 0;
    RefreshHolder(d);
    if (info) *info |= SANE_INFO_RELOAD_OPTIONS;
    return SANE_STATUS_GOOD;
  }
  const bool negative = option == kCalibrateNegative;
  RefreshHolder(d);
  if (FrameCount(d.holder) == 0) return SANE_STATUS_NO_DOCS;
  // The tunings need the sensor's full depth, and the negative one the
  // negative holder; they would refuse with a message nobody here reads.
  if (g.in_bits < 14 || (negative && d.holder != kHolderNegative)) return SANE_STATUS_INVAL;
  // A tuning that runs to its end notes the scanner calibrated: forgotten
  // first, that note tells whether this one did.
  const bool was_calibrated = Calibrated();
  ForgetCalibration();
  if (negative)
    LUM_NegTune(-1);
  else
    LUM_Tune(-1);
  if (!Calibrated()) {
    if (was_calibrated) NoteCalibrated();
    return Cancelled(d) ? SANE_STATUS_CANCELLED : SANE_STATUS_IO_ERROR;
  }
  if (info) *info |= SANE_INFO_RELOAD_OPTIONS;  // the exposure options
  if (d.calibration_file[0] && SaveCalibration(d.calibration_file) != 0)
    return SANE_STATUS_IO_ERROR;
  return SANE_STATUS_GOOD;
}

SANE_Status UseCalibrationFile(Device& d, const char* path, SANE_Int* info) {
  if (std::char_traits<char>::length(path) >= sizeof d.calibration_file) return SANE_STATUS_INVAL;
  const int loaded = LoadCalibrationIfPresent(path);
  // A file of that name that is no calibration is refused with the name.
  if (loaded < 0) return SANE_STATUS_INVAL;
  if (loaded > 0 && info) *info |= SANE_INFO_RELOAD_OPTIONS;
  std::char_traits<char>::copy(d.calibration_file, path,
                               std::char_traits<char>::length(path) + 1);
  return SANE_STATUS_GOOD;
}

}  // namespace lumbra::sane
