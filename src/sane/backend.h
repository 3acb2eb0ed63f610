// The SANE backend's one device: lumbra drives one scanner per process, so
// there is one record of it, and its address is the handle a frontend holds.
#pragma once
#include <sane/sane.h>

#include <atomic>

#include "job/develop_settings.h"
#include "sane/picture_stream.h"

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

// A path option's size, the NUL included.
constexpr int kPathSize = 1024;

enum class Scan { kIdle, kReading, kEnded };

struct Device {
  bool open = false;
  SANE_Option_Descriptor descriptors[kOptions] = {};

  // The options that are the backend's own; the exposure options are the
  // job's settings themselves.
  SANE_Int depth = 16;
  SANE_Int resolution = kFrameDpi;
  SANE_Bool preview = SANE_FALSE;
  SANE_Int frame = 1;
  SANE_Bool invert = SANE_FALSE;
  int mode = 0;       // index into the mode list: colour, grey
  int film_type = 0;  // index into the film type list: none, slide, negative, bw-negative
  SANE_Fixed geometry[4] = {};  // tl-x, tl-y, br-x, br-y
  char calibration_file[kPathSize] = "";
  SANE_Int passes = 1;
  SANE_Bool infrared = SANE_FALSE;
  SANE_Bool clean = SANE_FALSE;
  bool all_frames = false;  // source "All frames": the holder as a document feeder
  SANE_Bool find_frames = SANE_FALSE;
  SANE_Bool crop_image = SANE_FALSE;

  int holder = 0;                // as the scanner last reported it
  SANE_Word frame_list[7] = {};  // the frame option's constraint: 1 .. frames

  // A cancel may come from a signal handler: it only stores into these.
  std::atomic<bool> cancel{false};
  Scan scan = Scan::kIdle;
  PictureStream stream;
  SANE_Parameters parameters{};  // exact while a picture is being read
  // With infrared: the colour picture read to its end leaves the infrared
  // one to come, with the same crop, from the next sane_start.
  bool infrared_next = false;
  Crop crop{};
  // The feeder: the frame (from 0) the next sane_start scans with "All
  // frames", and the frame of the picture being delivered.
  int feeder_next = 0;
  int scanning = 0;
};

extern Device device;

// Options (options.cpp).
void InitOptions(Device& d);
void UpdateOptions(Device& d);  // activity and the frame list
SANE_Status ControlOption(Device& d, SANE_Int option, SANE_Action action, void* value,
                          SANE_Int* info);

// The frame (from 0) this sane_start scans: the chosen one, or with "All
// frames" the next of the holder's; -1 when the feeder has none left, and
// the next start begins at the first again (session.cpp).
int NextFrame(Device& d);

// The session (session.cpp).
SANE_Status OpenDevice(Device& d);
void CloseDevice(Device& d);
void RefreshHolder(Device& d);
SANE_Status Parameters(Device& d, SANE_Parameters* p);
SANE_Status Start(Device& d);
// After a scan that made a picture: makes the scan buffer's picture, as the
// options cut and map it, the one Read delivers.
SANE_Status DeliverPicture(Device& d, bool preview);
SANE_Status Read(Device& d, SANE_Byte* data, SANE_Int max, SANE_Int* length);
void Cancel(Device& d);
// The buttons and the calibration file option.
SANE_Status PressButton(Device& d, SANE_Int option, SANE_Int* info);
SANE_Status UseCalibrationFile(Device& d, const char* path, SANE_Int* info);

// Whether 8-bit output and its inverted table apply: the scanner delivers
// more than 8 bits and the frontend asked for 8, and the picture is not
// developed into a positive.
bool EightBitSensor();
bool InvertApplies(const Device& d);

// The film the film-type option names, and whether the mode asks for grey.
DevelopFilm FilmOfOption(const Device& d);
bool GreyMode(const Device& d);

}  // namespace lumbra::sane
