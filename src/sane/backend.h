// The SANE backend's one device: lumbra drives one scanner per process, so
// there is one record of it, and its address is the handle a frontend holds.
#pragma once
#include <sane/sane.h>

#include <atomic>
#include <string>

#include "job/develop_settings.h"
#include "sane/geometry.h"
#include "sane/picture_stream.h"
#include "sane/scan_thread.h"

namespace lumbra::sane {

// The options, in the order a frontend lists them. Their names are fixed:
// users and scripts rely on them.
enum Option {
  kOptionCount = 0,
  kGroupStandard,
  kMode,
  kDepth,
  kResolution,
  kPreview,
  kFrame,
  kInvert,
  kFilmType,
  kHolder,
  kGroupGeometry,
  kTlX,
  kTlY,
  kBrX,
  kBrY,
  kGroupExposure,
  kAutoExposure,
  kSpeed,
  kRedExposure,
  kGreenExposure,
  kBlueExposure,
  kSensorDepth,
  kGroupCalibration,
  kCalibrationFile,
  kCalibrate,
  kCalibrateNegative,
  kEject,
  kGroupCleaner,
  kPasses,
  kInfrared,
  kClean,
  kGroupHolder,
  kSource,
  kFind,
  kCrop,
  kOptions
};

// The values of the mode option, in its list's order.
enum Mode { kModeColor, kModeGray, kModeInfrared };

// A path option's size, the NUL included.
constexpr int kPathSize = 1024;

// Where the image a frontend reads is: none started; the scan's job running
// on its thread; the picture being handed out; read to its end.
enum class Scan { kIdle, kRunning, kReading, kEnded };

// What the next sane_start does when no cancel came in between: scan (the
// chosen frame, or with "All frames" the feeder's next); hand out the
// infrared picture of the picture just read; or end the batch with "no
// documents". A batch is the picture and its infrared one, or with "All
// frames" each frame of the holder in turn, each followed by its infrared
// picture when asked for.
enum class Next { kScan, kInfrared, kBatchEnd };

// What a start delivers, worked out from the options on the frontend's
// thread before the scan's job begins; the job keeps to it.
struct Plan {
  bool preview = false;   // the thumbnail cut to the frame
  bool infrared = false;  // the infrared picture of the frame (mode Infrared)
  bool hold_infrared = false;  // the picture's infrared one follows it
  int frame_index = 0;
  int holder = 0;
  int dpi = kFrameDpi;
  int channels = 3;       // delivered: R G B, or grey
  bool eight = false;     // 8 bits per sample delivered
  bool invert = false;    // through the inverted table
  DevelopFilm film = DevelopFilm::kNone;  // developed into a positive for this film
  // Mode Gray: the picture made grey by its luminance, its colours brought
  // into register first. (A preview in Infrared mode is the mean of the
  // thumbnail's three colours, a picture only to frame the scan by.)
  bool luminance = false;
  // The frame scan cut to its image: its size, and so the parameters, are
  // known only once the job has cut it (sane_start waits for it).
  bool cut = false;
  SANE_Fixed geometry[4] = {};
  Crop crop;              // delivered pixels, in the frame's grid at dpi
  SANE_Parameters parameters{};
  // The first scan after the scanner opened, with no calibration loaded,
  // tunes first (negative tuning for negatives) and saves the result to
  // calibration_file unless that is empty.
  bool calibrate = false;
  bool negative = false;
  std::string calibration_file;
};

struct Device {
  Device() = default;
  ~Device();
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  bool open = false;
  SANE_Option_Descriptor descriptors[kOptions] = {};

  // The options' values. The exposure options mirror the job's settings,
  // which only the scan's job touches while it runs: they are written to
  // the job's settings when set, and read back from them after every job.
  SANE_Int mode = kModeColor;
  SANE_Int depth = 16;
  SANE_Int resolution = kFrameDpi;
  SANE_Bool preview = SANE_FALSE;
  SANE_Int frame = 1;
  SANE_Bool invert = SANE_FALSE;
  SANE_Fixed geometry[4] = {};  // tl-x, tl-y, br-x, br-y
  SANE_Bool ae = SANE_FALSE;
  SANE_Int speed = 0;
  SANE_Int shutter[3] = {};
  SANE_Int sensor_depth = 14;
  char calibration_file[kPathSize] = "";
  SANE_Int passes = 1;
  SANE_Bool infrared = SANE_FALSE;
  SANE_Bool clean = SANE_FALSE;
  SANE_Int film_type = 0;   // index into the film type list: none, slide, negative, bw-negative
  bool all_frames = false;  // source "All frames": the holder as a document feeder
  SANE_Bool find_frames = SANE_FALSE;
  SANE_Bool crop_image = SANE_FALSE;

  int holder = 0;                // as the scanner last reported it
  SANE_Word frame_list[7] = {};  // the frame option's constraint: 1 .. frames
  // Options changed behind the frontend's back (a holder swapped, a
  // calibration): the next option it sets says RELOAD_OPTIONS.
  bool reload_pending = false;
  bool auto_calibrate = true;

  // A cancel may come from a signal handler or another thread: it only
  // stores into these and wakes the thread's descriptor.
  std::atomic<bool> cancel{false};
  Scan scan = Scan::kIdle;
  Next next = Next::kScan;
  bool non_blocking = false;
  Plan plan;                     // of the image being made or read
  SANE_Parameters parameters{};  // exact from sane_start on
  // The feeder's next frame (from 0) with "All frames".
  int feeder_next = 0;
  // What the job made (its thread writes it, the frontend's reads it once
  // the job has ended): the picture's parameters and where it lies in the
  // picture it was cut from (the thumbnail's columns for a preview).
  SANE_Parameters made{};
  Crop made_crop;
  ScanThread thread;
  PictureStream stream;          // written by the job, read once it has ended
};

extern Device device;

// Options (options.cpp).
void InitOptions(Device& d);
void UpdateOptions(Device& d);  // activity and the frame list
SANE_Status ControlOption(Device& d, SANE_Int option, SANE_Action action, void* value,
                          SANE_Int* info);
// The exposure options read back from the job's settings; whether any changed.
bool PullSettings(Device& d);

// The session (session.cpp).
SANE_Status OpenDevice(Device& d);
void CloseDevice(Device& d);
// Reads the holder from the scanner; notes a reload when it changed.
void RefreshHolder(Device& d);
// The frame (from 0) the next scan takes: the chosen one, or with "All
// frames" the feeder's next; -1 when the feeder has none left, and the next
// start begins at the first again.
int NextFrame(Device& d);
// Whether a scan's image is being made or handed out, and not cancelled:
// options and buttons wait until it is read or cancelled.
bool Scanning(const Device& d);
// After a cancel, once its job has ended: the image is gone, the batch
// over. Nothing while the job still runs, or without a cancel.
void SettleCancel(Device& d);
// Joins a job that has ended (or, cancelled, is ending) and takes its
// results; nothing when none ran.
void FinishJob(Device& d);
// Takes the result of a job that has returned: the picture ready to read
// with its parameters, or the job's failure (which ends a batch).
SANE_Status TakePicture(Device& d);
Plan MakePlan(const Device& d);
SANE_Status Parameters(Device& d, SANE_Parameters* p);
SANE_Status Start(Device& d);
SANE_Status Read(Device& d, SANE_Byte* data, SANE_Int max, SANE_Int* length);
void Cancel(Device& d);
// The buttons and the calibration file option.
SANE_Status PressButton(Device& d, SANE_Int option, SANE_Int* info);
SANE_Status UseCalibrationFile(Device& d, const char* path, SANE_Int* info);

// The picture (picture.cpp): on the job's thread, after a scan that made
// one, the scan buffer's (or the held infrared) picture as plan cuts and
// maps it, ready in stream. And the held infrared picture of the colour
// picture just read, in that picture's shape, on the frontend's thread.
// DeliverPicture says what it made in made and made_crop.
SANE_Status DeliverPicture(PictureStream& stream, const Plan& plan, SANE_Parameters* made,
                           Crop* made_crop);
SANE_Status DeliverInfrared(PictureStream& stream, const Plan& plan);

// Whether the scanner delivers 8-bit samples (sensor-depth 8), and whether
// 8-bit output through the inverted table applies.
bool EightBitSensor(const Device& d);
bool InvertApplies(const Device& d);
// The film the film-type option names.
DevelopFilm FilmOfOption(const Device& d);

}  // namespace lumbra::sane
