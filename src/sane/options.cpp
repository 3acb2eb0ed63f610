// The options a frontend sees: descriptors, values and the standard's rules
// for setting them (constraints, rounding with INFO_INEXACT, what to reload).
//
// Units and ranges: the geometry is in millimetres within the frame, over
// the frame's picture at 4000 dpi (0 .. 37.3888 x 0 .. 25.4 mm, see
// geometry.h); resolution is one of a list (resolution.h), 160 dpi being
// the preview's thumbnail, which preview on also chooses. Exposure options
// are the scanner's own units: speed codes and shutter times (the tuning
// keeps them below 890; the scanner takes 16 bits), and the sensor's bits
// per sample.
//
// `mode` is Color (R G B), Gray (one channel: the luminance of the picture,
// a black-and-white negative's own grey) or Infrared, the grey picture of
// the infrared pass as a scan of its own. A `film-type` develops the Color
// or Gray picture into a finished positive (as `develop` does); the
// infrared picture is never developed, so the film type is inactive in
// Infrared mode (its value still chooses the first scan's calibration).
// `invert` maps 16-bit samples to 8 bits through the inverted output table,
// so it needs 8-bit output of the picture as scanned (no film type) from a
// sensor that delivers more than 8 bits: it is inactive otherwise, and
// `depth` is inactive for Color or Gray from an 8-bit sensor, whose picture
// is 8 bits as it stands. The cleaner scans' options make the Color or Gray
// picture and are inactive in Infrared mode; calibrate-negative is inactive
// with the slide holder; `frame` is inactive with the source "All frames",
// which takes the holder's frames in turn. Nothing is forced to another
// value: a frontend that sets depth 16 sees invert go inactive
// (INFO_RELOAD_OPTIONS) and gets the 16-bit picture it asked for.
//
// While a scan's image is being made or read, values are read from the
// backend's own copies (the job owns the core's settings) and setting one
// waits: DEVICE_BUSY. Once it is idle, every set first looks at the holder,
// so that a holder ejected, inserted or swapped shows in the frontend
// (RELOAD_OPTIONS) at its next step.
#include <sane/saneopts.h>

#include <algorithm>
#include <cstring>
#include <iterator>

#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "operations/frames.h"
#include "sane/backend.h"
#include "sane/resolution.h"

namespace lumbra::sane {

namespace {

// In the order of enum Mode.
const SANE_String_Const kModes[] = {SANE_VALUE_SCAN_MODE_COLOR, SANE_VALUE_SCAN_MODE_GRAY, "Infrared",
                                    nullptr};
const SANE_String_Const kFilmTypes[] = {"none", "slide", "negative", "bw-negative", nullptr};
constexpr DevelopFilm kFilms[] = {DevelopFilm::kNone, DevelopFilm::kSlide, DevelopFilm::kColourNegative,
                                  DevelopFilm::kBwNegative};
const SANE_String_Const kHolders[] = {"none", "negative", "positive", nullptr};
const SANE_String_Const kSources[] = {"Frame", "All frames", nullptr};
const SANE_Word kDepths[] = {2, 8, 16};
const SANE_Word kSpeeds[] = {9, 1, 2, 3, 4, 5, 6, 8, 10, 12};
const SANE_Word kSensorDepths[] = {3, 8, 14, 16};
const SANE_Range kShutterRange = {0, 65535, 1};
const SANE_Range kPassesRange = {1, kMaxPasses, 1};
SANE_Range width_range, height_range;

constexpr SANE_Int kSettable = SANE_CAP_SOFT_SELECT | SANE_CAP_SOFT_DETECT;

void Describe(Device& d, int option, const char* name, const char* title, const char* desc,
              SANE_Value_Type type, SANE_Unit unit, SANE_Int cap) {
  SANE_Option_Descriptor& o = d.descriptors[option];
  o.name = name;
  o.title = title;
  o.desc = desc;
  o.type = type;
  o.unit = unit;
  o.cap = cap;
  o.constraint_type = SANE_CONSTRAINT_NONE;
  switch (type) {
    case SANE_TYPE_BOOL:
    case SANE_TYPE_INT:
    case SANE_TYPE_FIXED:
      o.size = sizeof(SANE_Word);
      break;
    default:
      o.size = 0;
  }
}

void Group(Device& d, int option, const char* title) {
  Describe(d, option, "", title, "", SANE_TYPE_GROUP, SANE_UNIT_NONE, 0);
}

void WordList(Device& d, int option, const SANE_Word* list) {
  d.descriptors[option].constraint_type = SANE_CONSTRAINT_WORD_LIST;
  d.descriptors[option].constraint.word_list = list;
}

void StringList(Device& d, int option, const SANE_String_Const* list) {
  SANE_Option_Descriptor& o = d.descriptors[option];
  o.constraint_type = SANE_CONSTRAINT_STRING_LIST;
  o.constraint.string_list = list;
  size_t longest = 0;
  for (const SANE_String_Const* s = list; *s; ++s) longest = std::max(longest, std::strlen(*s));
  o.size = static_cast<SANE_Int>(longest + 1);
}

void Range(Device& d, int option, const SANE_Range* range) {
  d.descriptors[option].constraint_type = SANE_CONSTRAINT_RANGE;
  d.descriptors[option].constraint.range = range;
}

void SetActive(Device& d, int option, bool active) {
  SANE_Int& cap = d.descriptors[option].cap;
  cap = active ? cap & ~SANE_CAP_INACTIVE : cap | SANE_CAP_INACTIVE;
}

// The value of an int, bool or fixed option, where it lives.
SANE_Word* Word(Device& d, int option) {
  switch (option) {
    case kDepth: return &d.depth;
    case kResolution: return &d.resolution;
    case kPreview: return &d.preview;
    case kFrame: return &d.frame;
    case kInvert: return &d.invert;
    case kTlX: case kTlY: case kBrX: case kBrY: return &d.geometry[option - kTlX];
    case kAutoExposure: return &d.ae;
    case kSpeed: return &d.speed;
    case kRedExposure: case kGreenExposure: case kBlueExposure:
      return &d.shutter[option - kRedExposure];
    case kSensorDepth: return &d.sensor_depth;
    case kPasses: return &d.passes;
    case kInfrared: return &d.infrared;
    case kClean: return &d.clean;
    case kFind: return &d.find_frames;
    case kCrop: return &d.crop_image;
    default: return nullptr;
  }
}

// The same option of the job's settings, which scans use; null for the
// backend's own options.
int32_t* JobSetting(int option) {
  switch (option) {
    case kAutoExposure: return &g.ae;
    case kSpeed: return &g.speed;
    case kRedExposure: case kGreenExposure: case kBlueExposure:
      return &g.shutter[option - kRedExposure];
    case kSensorDepth: return &g.in_bits;
    default: return nullptr;
  }
}

// A word brought within the option's constraint: the nearest list entry (a
// resolution: the nearest at or above), or the range's bound or step. True
// when it had to change.
bool Constrain(int option, const SANE_Option_Descriptor& o, SANE_Word* v) {
  const SANE_Word before = *v;
  if (o.type == SANE_TYPE_BOOL) return false;
  if (option == kResolution) {
    *v = ChooseResolution(*v);
  } else if (o.constraint_type == SANE_CONSTRAINT_WORD_LIST) {
    const SANE_Word* list = o.constraint.word_list;
    SANE_Word best = list[1];
    for (int i = 1; i <= list[0]; ++i) {
      const long long a = static_cast<long long>(list[i]) - *v, b = static_cast<long long>(best) - *v;
      if ((a < 0 ? -a : a) < (b < 0 ? -b : b)) best = list[i];
    }
    *v = best;
  } else if (o.constraint_type == SANE_CONSTRAINT_RANGE) {
    const SANE_Range& r = *o.constraint.range;
    *v = std::clamp(*v, r.min, r.max);
    if (r.quant > 1) *v = r.min + (*v - r.min + r.quant / 2) / r.quant * r.quant;
    *v = std::min(*v, r.max);
  }
  return *v != before;
}

// Whether a change of this option may change the parameters. Which other
// options change (their activity) is found by looking.
SANE_Int Reloads(int option) {
  switch (option) {
    case kMode:
    case kCrop:
    case kDepth:
    case kSensorDepth:
    case kResolution:
    case kPreview:
    case kTlX: case kTlY: case kBrX: case kBrY:
      return SANE_INFO_RELOAD_PARAMS;
    default:
      return 0;
  }
}

// A string list option's value as its index in the list; false when the
// list lacks it.
bool IndexIn(const SANE_String_Const* list, const char* value, SANE_Int* index) {
  for (int i = 0; list[i]; ++i)
    if (std::strcmp(list[i], value) == 0) {
      *index = i;
      return true;
    }
  return false;
}

// Where a string list option's index lives; null for other options.
SANE_Int* StringIndex(Device& d, int option, const SANE_String_Const** list) {
  switch (option) {
    case kMode: *list = kModes; return &d.mode;
    case kFilmType: *list = kFilmTypes; return &d.film_type;
    default: return nullptr;
  }
}

}  // namespace

bool EightBitSensor(const Device& d) { return d.sensor_depth == 8; }

bool InvertApplies(const Device& d) {
  return d.mode != kModeInfrared && !EightBitSensor(d) && d.depth == 8 &&
         FilmOfOption(d) == DevelopFilm::kNone;
}

DevelopFilm FilmOfOption(const Device& d) { return kFilms[d.film_type]; }

bool PullSettings(Device& d) {
  bool changed = false;
  for (int option : {kAutoExposure, kSpeed, kRedExposure, kGreenExposure, kBlueExposure,
                     kSensorDepth}) {
    SANE_Word* mine = Word(d, option);
    changed |= *mine != *JobSetting(option);
    *mine = *JobSetting(option);
  }
  if (changed) UpdateOptions(d);
  return changed;
}

void InitOptions(Device& d) {
  width_range = {0, FrameWidthMm(), 0};
  height_range = {0, FrameHeightMm(), 0};
  Describe(d, kOptionCount, SANE_NAME_NUM_OPTIONS, SANE_TITLE_NUM_OPTIONS, SANE_DESC_NUM_OPTIONS,
           SANE_TYPE_INT, SANE_UNIT_NONE, SANE_CAP_SOFT_DETECT);

  Group(d, kGroupStandard, SANE_TITLE_STANDARD);
  Describe(d, kMode, SANE_NAME_SCAN_MODE, SANE_TITLE_SCAN_MODE,
           "Color: red, green and blue as the scanner reads them. Gray: one channel, the "
           "luminance of the picture (a black-and-white negative's own grey). Infrared: the grey "
           "picture of the frame in infrared, where dust and scratches show dark.",
           SANE_TYPE_STRING, SANE_UNIT_NONE, kSettable);
  StringList(d, kMode, kModes);
  Describe(d, kDepth, SANE_NAME_BIT_DEPTH, SANE_TITLE_BIT_DEPTH,
           "Bits per sample of the picture: 16 as the scanner measured it, or 8 through the "
           "output table (gamma 2.2).",
           SANE_TYPE_INT, SANE_UNIT_BIT, kSettable);
  WordList(d, kDepth, kDepths);
  Describe(d, kResolution, SANE_NAME_SCAN_RESOLUTION, SANE_TITLE_SCAN_RESOLUTION,
           "4000 dpi scans the frame; a lower resolution is that scan reduced by averaging; "
           "160 dpi cuts the frame from a thumbnail of the whole holder, as a preview does.",
           SANE_TYPE_INT, SANE_UNIT_DPI, kSettable);
  WordList(d, kResolution, kResolutions);
  Describe(d, kPreview, SANE_NAME_PREVIEW, SANE_TITLE_PREVIEW,
           "The selected frame cut from a thumbnail of the whole holder, at 160 dpi.",
           SANE_TYPE_BOOL, SANE_UNIT_NONE, kSettable);
  Describe(d, kFrame, "frame", "Frame",
           "The frame to scan: 1 to 6 in the negative holder, 1 to 4 in the slide holder.",
           SANE_TYPE_INT, SANE_UNIT_NONE, kSettable);
  WordList(d, kFrame, d.frame_list);
  Describe(d, kInvert, "invert", "Invert",
           "8-bit output through the inverted table, for negatives.", SANE_TYPE_BOOL,
           SANE_UNIT_NONE, kSettable);
  Describe(d, kFilmType, "film-type", "Film type",
           "What film is in the holder, for a finished positive: slide, (colour) negative or "
           "bw-negative (black-and-white), developed with black and white points from the frame "
           "and sRGB colours, previews included; none: the picture as the scanner measured it. "
           "Before the first scan of a scanner with no calibration, a colour negative is tuned for "
           "with the negative tuning, a slide or black-and-white negative with the ordinary one.",
           SANE_TYPE_STRING, SANE_UNIT_NONE, kSettable);
  StringList(d, kFilmType, kFilmTypes);
  Describe(d, kHolder, "holder", "Film holder",
           "The holder in the scanner, as it reports it: none, negative or positive (slides).",
           SANE_TYPE_STRING, SANE_UNIT_NONE, SANE_CAP_SOFT_DETECT);
  StringList(d, kHolder, kHolders);

  Group(d, kGroupGeometry, SANE_TITLE_GEOMETRY);
  Describe(d, kTlX, SANE_NAME_SCAN_TL_X, SANE_TITLE_SCAN_TL_X, SANE_DESC_SCAN_TL_X, SANE_TYPE_FIXED,
           SANE_UNIT_MM, kSettable);
  Describe(d, kTlY, SANE_NAME_SCAN_TL_Y, SANE_TITLE_SCAN_TL_Y, SANE_DESC_SCAN_TL_Y, SANE_TYPE_FIXED,
           SANE_UNIT_MM, kSettable);
  Describe(d, kBrX, SANE_NAME_SCAN_BR_X, SANE_TITLE_SCAN_BR_X, SANE_DESC_SCAN_BR_X, SANE_TYPE_FIXED,
           SANE_UNIT_MM, kSettable);
  Describe(d, kBrY, SANE_NAME_SCAN_BR_Y, SANE_TITLE_SCAN_BR_Y, SANE_DESC_SCAN_BR_Y, SANE_TYPE_FIXED,
           SANE_UNIT_MM, kSettable);
  Range(d, kTlX, &width_range);
  Range(d, kBrX, &width_range);
  Range(d, kTlY, &height_range);
  Range(d, kBrY, &height_range);

  Group(d, kGroupExposure, "Exposure");
  Describe(d, kAutoExposure, "ae", "Automatic exposure",
           "A quick pass before the frame sets speed and shutter times for it.", SANE_TYPE_BOOL,
           SANE_UNIT_NONE, kSettable);
  Describe(d, kSpeed, SANE_NAME_SCAN_SPEED, SANE_TITLE_SCAN_SPEED,
           "The scanner's speed code: higher is slower and gathers more light.", SANE_TYPE_INT,
           SANE_UNIT_NONE, kSettable | SANE_CAP_ADVANCED);
  WordList(d, kSpeed, kSpeeds);
  const char* const colours[3][2] = {{"red-exposure", "Red exposure"},
                                     {"green-exposure", "Green exposure"},
                                     {"blue-exposure", "Blue exposure"}};
  for (int c = 0; c < 3; ++c) {
    Describe(d, kRedExposure + c, colours[c][0], colours[c][1],
             "Shutter time of the colour, in the scanner's units; the calibration sets it.",
             SANE_TYPE_INT, SANE_UNIT_NONE, kSettable | SANE_CAP_ADVANCED);
    Range(d, kRedExposure + c, &kShutterRange);
  }
  Describe(d, kSensorDepth, "sensor-depth", "Sensor depth",
           "Bits per sample the scanner delivers: 14 (scaled to 16), 16 or 8.", SANE_TYPE_INT,
           SANE_UNIT_BIT, kSettable | SANE_CAP_ADVANCED);
  WordList(d, kSensorDepth, kSensorDepths);

  Group(d, kGroupCalibration, "Calibration");
  Describe(d, kCalibrationFile, "calibration-file", "Calibration file",
           "Loaded when the scanner opens and when set, if it exists; the calibrate buttons "
           "save to it. Empty: none.",
           SANE_TYPE_STRING, SANE_UNIT_NONE, kSettable);
  d.descriptors[kCalibrationFile].size = kPathSize;
  Describe(d, kCalibrate, "calibrate", "Calibrate",
           "Tunes the exposure and the correction of every sensor cell on the clear opening "
           "of the holder, then saves them to the calibration file.",
           SANE_TYPE_BUTTON, SANE_UNIT_NONE, kSettable);
  Describe(d, kCalibrateNegative, "calibrate-negative", "Calibrate for negatives",
           "As calibrate, then adapts the exposure to the film base of the colour negatives "
           "in the negative holder, and saves.",
           SANE_TYPE_BUTTON, SANE_UNIT_NONE, kSettable);
  Describe(d, kEject, "eject", "Eject", "Ejects the film holder.", SANE_TYPE_BUTTON,
           SANE_UNIT_NONE, kSettable);

  // Frame scans only; a preview ignores them.
  Group(d, kGroupCleaner, "Cleaner scans");
  Describe(d, kPasses, "passes", "Passes",
           "Reads the frame this many times and averages the passes: less noise, about as many "
           "times the reading time.",
           SANE_TYPE_INT, SANE_UNIT_NONE, kSettable);
  Range(d, kPasses, &kPassesRange);
  Describe(d, kInfrared, "infrared", "Infrared picture",
           "Also reads the frame in infrared: a batch of two images, the picture and then the "
           "infrared one in the same shape (in Color its grey in all three colours), then no "
           "more documents (with All frames: the next frame). Mode Infrared gives it alone, as "
           "grey.",
           SANE_TYPE_BOOL, SANE_UNIT_NONE, kSettable);
  Describe(d, kClean, "clean", "Remove dust (experimental)",
           "Finds dust in an infrared pass and fills it from its surroundings; unproven on the "
           "hardware, and not for black-and-white film, which is left as it is.",
           SANE_TYPE_BOOL, SANE_UNIT_NONE, kSettable);

  // The holder as a document feeder; frames found and cut. Frame scans
  // only: a preview shows the frame where it is found, uncut.
  Group(d, kGroupHolder, "Whole holder");
  Describe(d, kSource, SANE_NAME_SCAN_SOURCE, SANE_TITLE_SCAN_SOURCE,
           "Frame scans the chosen frame; All frames makes the holder a document feeder: each "
           "scan takes the next frame, and the holder's end ends the batch.",
           SANE_TYPE_STRING, SANE_UNIT_NONE, kSettable);
  StringList(d, kSource, kSources);
  Describe(d, kFind, "find", "Find frames",
           "Looks for each frame in a thumbnail of the holder, once per holder, and scans it "
           "centred where it really lies (strips and mounts place frames a millimetre or two off).",
           SANE_TYPE_BOOL, SANE_UNIT_NONE, kSettable);
  Describe(d, kCrop, "crop", "Crop to the image",
           "Cuts each frame scan to the frame's image, a few pixels beyond its edges against the "
           "film base or mount; a picture whose edges are not found stays whole. Its size is "
           "known only once the frame is read, so the scan's start waits for it.",
           SANE_TYPE_BOOL, SANE_UNIT_NONE, kSettable);

  d.mode = kModeColor;
  d.film_type = 0;
  d.all_frames = false;
  d.find_frames = SANE_FALSE;
  d.crop_image = SANE_FALSE;
  d.feeder_next = 0;
  d.passes = 1;
  d.infrared = SANE_FALSE;
  d.clean = SANE_FALSE;
  d.depth = 16;
  d.resolution = kFrameDpi;
  d.preview = SANE_FALSE;
  d.frame = 1;
  d.invert = SANE_FALSE;
  d.geometry[0] = d.geometry[1] = 0;
  d.geometry[2] = FrameWidthMm();
  d.geometry[3] = FrameHeightMm();
  UpdateOptions(d);
}

void UpdateOptions(Device& d) {
  const int frames = FrameCount(d.holder);
  // Without a holder every frame number stays selectable: there is nothing
  // to scan until one is inserted, and then the holder decides.
  const int n = frames > 0 ? frames : FrameCount(kHolderNegative);
  d.frame_list[0] = n;
  for (int i = 1; i <= n; ++i) d.frame_list[i] = i;
  // The picture in Color or Gray; the infrared picture is another.
  const bool picture = d.mode != kModeInfrared;
  SetActive(d, kDepth, !(picture && EightBitSensor(d)));
  SetActive(d, kInvert, InvertApplies(d));
  SetActive(d, kFilmType, picture);
  for (int option : {kPasses, kInfrared, kClean}) SetActive(d, option, picture);
  SetActive(d, kCalibrateNegative, d.holder != kHolderPositive);
  SetActive(d, kFrame, !d.all_frames);
}

SANE_Status ControlOption(Device& d, SANE_Int option, SANE_Action action, void* value,
                          SANE_Int* info) {
  if (info) *info = 0;
  if (option < 0 || option >= kOptions) return SANE_STATUS_INVAL;
  const SANE_Option_Descriptor& o = d.descriptors[option];
  if (o.type == SANE_TYPE_GROUP) return SANE_STATUS_INVAL;
  // A cancelled image is gone; a job that has ended hands the core's
  // settings back first.
  SettleCancel(d);
  if (!Scanning(d) && !(d.thread.Running() && !d.thread.Done())) FinishJob(d);
  const bool busy = Scanning(d) || d.thread.Running();
  if (action == SANE_ACTION_GET_VALUE && option == kHolder && !busy) RefreshHolder(d);
  if (!SANE_OPTION_IS_ACTIVE(o.cap)) return SANE_STATUS_INVAL;

  if (action == SANE_ACTION_GET_VALUE) {
    if (!value || o.type == SANE_TYPE_BUTTON) return SANE_STATUS_INVAL;
    switch (option) {
      case kOptionCount: *static_cast<SANE_Word*>(value) = kOptions; break;
      case kMode: std::strcpy(static_cast<char*>(value), kModes[d.mode]); break;
      case kFilmType: std::strcpy(static_cast<char*>(value), kFilmTypes[d.film_type]); break;
      case kSource: std::strcpy(static_cast<char*>(value), kSources[d.all_frames ? 1 : 0]); break;
      case kHolder: {
        const int h = d.holder == kHolderNegative ? 1 : d.holder == kHolderPositive ? 2 : 0;
        std::strcpy(static_cast<char*>(value), kHolders[h]);
        break;
      }
      case kCalibrationFile: std::strcpy(static_cast<char*>(value), d.calibration_file); break;
      default: *static_cast<SANE_Word*>(value) = *Word(d, option);
    }
    return SANE_STATUS_GOOD;
  }
  if (action != SANE_ACTION_SET_VALUE || !SANE_OPTION_IS_SETTABLE(o.cap))
    return SANE_STATUS_INVAL;
  if (busy) return SANE_STATUS_DEVICE_BUSY;
  // The holder may have changed since the frontend last looked.
  RefreshHolder(d);
  SANE_Int flags = d.reload_pending ? SANE_INFO_RELOAD_OPTIONS : 0;
  d.reload_pending = false;
  if (!SANE_OPTION_IS_ACTIVE(o.cap)) {
    if (info) *info = flags;
    return SANE_STATUS_INVAL;
  }
  SANE_Int before[kOptions];
  for (int i = 0; i < kOptions; ++i) before[i] = d.descriptors[i].cap;
  SANE_Status status = SANE_STATUS_GOOD;
  if (o.type == SANE_TYPE_BUTTON) {
    status = PressButton(d, option, &flags);
  } else if (!value) {
    status = SANE_STATUS_INVAL;
  } else if (option == kCalibrationFile) {
    status = UseCalibrationFile(d, static_cast<const char*>(value), &flags);
  } else if (option == kSource) {
    SANE_Int all = 0;
    if (IndexIn(kSources, static_cast<const char*>(value), &all)) {
      // A batch begins at the holder's first frame.
      d.feeder_next = 0;
      d.next = Next::kScan;
      d.all_frames = all == 1;
    } else {
      status = SANE_STATUS_INVAL;
    }
  } else if (const SANE_String_Const* list = nullptr; SANE_Int* index = StringIndex(d, option, &list)) {
    SANE_Int i = 0;
    if (!IndexIn(list, static_cast<const char*>(value), &i)) {
      status = SANE_STATUS_INVAL;
    } else if (*index != i) {
      *index = i;
      // The infrared image of a batch belongs to the picture before it.
      d.next = Next::kScan;
      flags |= Reloads(option);
    }
  } else {
    SANE_Word v = *static_cast<const SANE_Word*>(value);
    if (o.type == SANE_TYPE_BOOL && v != SANE_FALSE && v != SANE_TRUE) {
      status = SANE_STATUS_INVAL;
    } else if (option == kFrame && (v < 1 || v > d.frame_list[0])) {
      // A frame is a choice, not a quantity: the nearest frame would be
      // another picture, so a number the holder lacks is refused.
      status = SANE_STATUS_INVAL;
    } else {
      if (Constrain(option, o, &v)) {
        flags |= SANE_INFO_INEXACT;
        *static_cast<SANE_Word*>(value) = v;
      }
      SANE_Word* slot = Word(d, option);
      if (*slot != v) {
        *slot = v;
        if (int32_t* job = JobSetting(option)) *job = v;
        // The infrared image of a batch belongs to the picture before it.
        d.next = Next::kScan;
        flags |= Reloads(option);
      }
    }
  }
  UpdateOptions(d);
  for (int i = 0; i < kOptions; ++i)
    if (before[i] != d.descriptors[i].cap) flags |= SANE_INFO_RELOAD_OPTIONS;
  if (d.reload_pending) flags |= SANE_INFO_RELOAD_OPTIONS;
  d.reload_pending = false;
  if (info) *info = flags;
  return status;
}

}  // namespace lumbra::sane
