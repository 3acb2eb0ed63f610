// The backend through its entry points, in this process, on the virtual
// scanner: the device list, the options as the standard has them, one
// scanner per process, the outcome of a scan, a frontend that stays
// responsive while the scan runs on the backend's thread, cancel, the
// infrared picture, the calibration file and the first scan's calibration,
// and a standard output that stays clean for the picture.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "acquisition/scan_buffer.h"
#include "develop/area_reduce.h"
#include "job/calibrated.h"
#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/progress.h"
#include "output/infrared_picture.h"
#include "output/quarter_turn.h"
#include "output/scan_picture.h"
#include "output/tiff_writer.h"
#include "sane/backend.h"
#include "support/capture.h"
#include "support/files.h"
#include "support/tiff_image.h"
#include "support/virtual_scanner.h"
#include "support/watch.h"

extern "C" {
SANE_Status sane_lumbra_init(SANE_Int*, SANE_Auth_Callback);
void sane_lumbra_exit(void);
SANE_Status sane_lumbra_get_devices(const SANE_Device***, SANE_Bool);
SANE_Status sane_lumbra_open(SANE_String_Const, SANE_Handle*);
void sane_lumbra_close(SANE_Handle);
const SANE_Option_Descriptor* sane_lumbra_get_option_descriptor(SANE_Handle, SANE_Int);
SANE_Status sane_lumbra_control_option(SANE_Handle, SANE_Int, SANE_Action, void*, SANE_Int*);
SANE_Status sane_lumbra_get_parameters(SANE_Handle, SANE_Parameters*);
SANE_Status sane_lumbra_start(SANE_Handle);
SANE_Status sane_lumbra_read(SANE_Handle, SANE_Byte*, SANE_Int, SANE_Int*);
void sane_lumbra_cancel(SANE_Handle);
SANE_Status sane_lumbra_set_io_mode(SANE_Handle, SANE_Bool);
SANE_Status sane_lumbra_get_select_fd(SANE_Handle, SANE_Int*);
}

namespace lumbra::test {
namespace {

// The options by name.
std::map<std::string, int> Names(SANE_Handle h) {
  std::map<std::string, int> names;
  for (int i = 1;; ++i) {
    const SANE_Option_Descriptor* o = sane_lumbra_get_option_descriptor(h, i);
    if (!o) break;
    if (o->type != SANE_TYPE_GROUP) names[o->name] = i;
  }
  return names;
}

class Backend : public testing::Test {
 protected:
  // Each test runs in a process of its own: the scanner's holder is set
  // before the virtual scanner is first loaded. A calibration file (of the
  // default settings) spares the first scan its calibration, unless the
  // test is about that.
  void Begin(const char* holder = "neg", std::vector<std::string> more = {},
             bool calibration_file = true) {
    more.push_back(std::string("VSCAN_HOLDER=") + holder);
    more.push_back("VSCAN_LAMP_STEADY=1");
    more.push_back("LUMBRA_USBFS=/nonexistent");
    more.push_back("LUMBRA_ASPI=/nonexistent");
    more.push_back("XDG_DATA_HOME=" + data_.path());
    SetEnvironment(FastScanner(Carrier::kUsb, more));
    if (calibration_file) {
      OutputCapture quiet;
      SetDefaults(65536, -1);
      mkdir((data_.path() + "/lumbra").c_str(), 0755);
      ASSERT_EQ(lumk_DumpCalInfo(CalibrationFile().c_str()), 0);
    }
    ASSERT_EQ(sane_lumbra_init(nullptr, nullptr), SANE_STATUS_GOOD);
  }
  std::string CalibrationFile() const { return data_.path() + "/lumbra/calibration.cal"; }
  void Open() {
    ASSERT_EQ(sane_lumbra_open("", &h_), SANE_STATUS_GOOD);
    names_ = Names(h_);
    // A test here takes well under a second; one whose scan still runs
    // after a few seconds is stuck, and is cancelled as a frontend would.
    SANE_Handle h = h_;
    watchdog_ = std::make_unique<Watchdog>(watch_s_ * TestSlowdown(), "the scan",
                                           [h] { sane_lumbra_cancel(h); });
    // What the core reports as it goes tells a slow scan from a stuck one,
    // which shows the same stage over and over (a lamp that never warms up).
    watched = watchdog_.get();
    progress_function = ReportProgress;
    g.progress.callback = 1;
  }
  void TearDown() override {
    // The scan thread reports progress until the exit has ended it.
    sane_lumbra_exit();
    g.progress.callback = 0;
    progress_function = nullptr;
    watched = nullptr;
    watchdog_.reset();
  }

  // The watchdog of the running test, for the progress callback. A report
  // counts as progress when its stage or percentage is new.
  static inline Watchdog* watched = nullptr;
  static void ReportProgress(void* p) {
    static std::string last;
    const Progress* progress = static_cast<const Progress*>(p);
    std::string now(progress->text, strnlen(progress->text, sizeof progress->text));
    now += "|" + std::to_string(progress->value);
    if (now == last || !watched) return;
    last = now;
    watched->Progress();
  }

  SANE_Status Set(const char* name, SANE_Word v, SANE_Int* info = nullptr) {
    return sane_lumbra_control_option(h_, names_.at(name), SANE_ACTION_SET_VALUE, &v, info);
  }
  SANE_Status SetString(const char* name, const std::string& v, SANE_Int* info = nullptr) {
    std::vector<char> value(v.begin(), v.end());
    value.resize(std::max<size_t>(value.size() + 1, Descriptor(name)->size));
    return sane_lumbra_control_option(h_, names_.at(name), SANE_ACTION_SET_VALUE, value.data(),
                                      info);
  }
  SANE_Status Press(const char* name, SANE_Int* info = nullptr) {
    return sane_lumbra_control_option(h_, names_.at(name), SANE_ACTION_SET_VALUE, nullptr, info);
  }
  SANE_Parameters Parameters() {
    SANE_Parameters p{};
    EXPECT_EQ(sane_lumbra_get_parameters(h_, &p), SANE_STATUS_GOOD);
    return p;
  }
  SANE_Word Get(const char* name) {
    SANE_Word v = -1;
    EXPECT_EQ(sane_lumbra_control_option(h_, names_.at(name), SANE_ACTION_GET_VALUE, &v, nullptr),
              SANE_STATUS_GOOD);
    return v;
  }
  std::string GetString(const char* name) {
    std::vector<char> v(Descriptor(name)->size);
    EXPECT_EQ(sane_lumbra_control_option(h_, names_.at(name), SANE_ACTION_GET_VALUE, v.data(),
                                         nullptr),
              SANE_STATUS_GOOD);
    return v.data();
  }
  const SANE_Option_Descriptor* Descriptor(const char* name) {
    return sane_lumbra_get_option_descriptor(h_, names_.at(name));
  }
  SANE_Int Cap(const char* name) { return Descriptor(name)->cap; }
  // The whole picture of a started scan.
  std::vector<uint8_t> ReadAll(SANE_Status* end) {
    std::vector<uint8_t> out;
    SANE_Byte buf[32768];
    SANE_Int n;
    while ((*end = sane_lumbra_read(h_, buf, sizeof buf, &n)) == SANE_STATUS_GOOD)
      out.insert(out.end(), buf, buf + n);
    return out;
  }

  TempDir data_;
  SANE_Handle h_ = nullptr;
  std::unique_ptr<Watchdog> watchdog_;
  double watch_s_ = 3;  // seconds of the normal build
  std::map<std::string, int> names_;
};

TEST_F(Backend, ListsTheScannerByItsInquiryAnswer) {
  Begin();
  const SANE_Device** list = nullptr;
  ASSERT_EQ(sane_lumbra_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_NE(list[0], nullptr);
  EXPECT_STREQ(list[0]->name, "scanner");
  EXPECT_STREQ(list[0]->vendor, "CANON");
  EXPECT_STREQ(list[0]->model, "IX-40015G");
  EXPECT_STREQ(list[0]->type, "film scanner");
  EXPECT_EQ(list[1], nullptr);
  // While it is open, the same entry, without a search that would take the
  // transport from under it.
  Open();
  ASSERT_EQ(sane_lumbra_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_NE(list[0], nullptr);
  EXPECT_STREQ(list[0]->model, "IX-40015G");
  EXPECT_EQ(Get("frame"), 1);  // and the scanner still answers
}

TEST_F(Backend, NoScannerNoDevice) {
  Begin("neg", {"LUMBRA_LIBUSB=/nonexistent"});
  const SANE_Device** list = nullptr;
  ASSERT_EQ(sane_lumbra_get_devices(&list, SANE_FALSE), SANE_STATUS_GOOD);
  EXPECT_EQ(list[0], nullptr);
  EXPECT_EQ(sane_lumbra_open("", &h_), SANE_STATUS_INVAL);
}

// A scanner that never becomes ready does not hold sane_open for ever: it
// is given up after 30 s of the scanner's (here hundredfold) clock.
TEST_F(Backend, AScannerThatNeverBecomesReadyIsAnIoError) {
  Begin("neg", {"VSCAN_FAULTS=never_ready"});
  EXPECT_EQ(sane_lumbra_open("", &h_), SANE_STATUS_IO_ERROR);
}

TEST_F(Backend, OneScannerPerProcess) {
  Begin();
  Open();
  SANE_Handle second = nullptr;
  EXPECT_EQ(sane_lumbra_open("scanner", &second), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(sane_lumbra_open("other", &second), SANE_STATUS_INVAL);
  sane_lumbra_close(h_);
  ASSERT_EQ(sane_lumbra_open("scanner", &second), SANE_STATUS_GOOD);
  h_ = second;
  EXPECT_EQ(Get("depth"), 16);
}

TEST_F(Backend, OptionsFollowTheStandard) {
  Begin();
  Open();
  // Option 0: no name, the count, which never changes.
  const SANE_Option_Descriptor* zero = sane_lumbra_get_option_descriptor(h_, 0);
  ASSERT_NE(zero, nullptr);
  EXPECT_STREQ(zero->name, "");
  EXPECT_EQ(zero->type, SANE_TYPE_INT);
  EXPECT_EQ(zero->size, static_cast<SANE_Int>(sizeof(SANE_Word)));
  EXPECT_FALSE(SANE_OPTION_IS_SETTABLE(zero->cap));
  SANE_Word count = 0;
  ASSERT_EQ(sane_lumbra_control_option(h_, 0, SANE_ACTION_GET_VALUE, &count, nullptr),
            SANE_STATUS_GOOD);
  EXPECT_EQ(sane_lumbra_get_option_descriptor(h_, count), nullptr);
  EXPECT_EQ(sane_lumbra_get_option_descriptor(h_, -1), nullptr);

  const std::regex valid("[a-z][a-z0-9-]*");
  std::set<std::string> seen;
  for (int i = 1; i < count; ++i) {
    const SANE_Option_Descriptor* o = sane_lumbra_get_option_descriptor(h_, i);
    ASSERT_NE(o, nullptr);
    SCOPED_TRACE(o->name);
    if (o->type == SANE_TYPE_GROUP) continue;
    EXPECT_TRUE(std::regex_match(o->name, valid));
    EXPECT_TRUE(seen.insert(o->name).second);
    EXPECT_TRUE(o->title && o->title[0] && o->desc && o->desc[0]);
    // Settable implies detectable; a button has no value.
    if (o->cap & SANE_CAP_SOFT_SELECT) {
      EXPECT_TRUE(o->cap & SANE_CAP_SOFT_DETECT);
    }
    if (o->type == SANE_TYPE_BUTTON) continue;
    if (o->type != SANE_TYPE_STRING) {
      EXPECT_EQ(o->size, static_cast<SANE_Int>(sizeof(SANE_Word)));
    }
    if (!SANE_OPTION_IS_ACTIVE(o->cap)) continue;
    // The value lies within the constraint; a string and every list entry
    // fit its size with the NUL.
    std::vector<char> value(std::max<size_t>(o->size, sizeof(SANE_Word)));
    ASSERT_EQ(sane_lumbra_control_option(h_, i, SANE_ACTION_GET_VALUE, value.data(), nullptr),
              SANE_STATUS_GOOD);
    SANE_Word w;
    std::memcpy(&w, value.data(), sizeof w);
    switch (o->constraint_type) {
      case SANE_CONSTRAINT_RANGE:
        EXPECT_LE(o->constraint.range->min, w);
        EXPECT_LE(w, o->constraint.range->max);
        break;
      case SANE_CONSTRAINT_WORD_LIST: {
        const SANE_Word* list = o->constraint.word_list;
        EXPECT_GT(list[0], 0);
        EXPECT_NE(std::find(list + 1, list + 1 + list[0], w), list + 1 + list[0]);
        break;
      }
      case SANE_CONSTRAINT_STRING_LIST: {
        bool found = false;
        for (const SANE_String_Const* s = o->constraint.string_list; *s; ++s) {
          EXPECT_LT(std::strlen(*s), static_cast<size_t>(o->size));
          found |= std::strcmp(*s, value.data()) == 0;
        }
        EXPECT_TRUE(found);
        break;
      }
      case SANE_CONSTRAINT_NONE:
        if (o->type == SANE_TYPE_STRING) {
          EXPECT_LT(std::strlen(value.data()), size_t(o->size));
        }
        break;
    }
  }
  // Every name users and scripts rely on.
  for (const char* name : {"mode", "depth", "resolution", "preview", "frame", "tl-x", "tl-y", "br-x",
                           "br-y", "invert", "ae", "speed", "red-exposure", "green-exposure",
                           "blue-exposure", "sensor-depth", "holder", "calibration-file",
                           "calibrate", "calibrate-negative", "eject", "film-type"})
    EXPECT_TRUE(seen.count(name)) << name;
  // And the manual page describes every one.
  const std::string page = std::regex_replace(ReadFile(SourcePath("doc/sane-lumbra.5")),
                                              std::regex(R"(\\-)"), "-");
  for (const std::string& name : seen)
    EXPECT_NE(page.find(name), std::string::npos) << "the manual page lacks " << name;
  EXPECT_EQ(Descriptor("resolution")->unit, SANE_UNIT_DPI);
  EXPECT_EQ(Descriptor("depth")->unit, SANE_UNIT_BIT);
  for (const char* g : {"tl-x", "tl-y", "br-x", "br-y"}) {
    EXPECT_EQ(Descriptor(g)->unit, SANE_UNIT_MM);
    EXPECT_EQ(Descriptor(g)->type, SANE_TYPE_FIXED);
  }
  EXPECT_EQ(Get("br-x"), SANE_FIX(5888 * 25.4 / 4000));
  EXPECT_EQ(Get("br-y"), SANE_FIX(25.4));
  EXPECT_TRUE(Cap("speed") & SANE_CAP_ADVANCED);
  EXPECT_FALSE(SANE_OPTION_IS_SETTABLE(Cap("holder")));
  EXPECT_EQ(GetString("holder"), "negative");
  // The frames follow the holder.
  EXPECT_EQ(Descriptor("frame")->constraint.word_list[0], 6);
  // The modes, and the resolutions from the thumbnail's to the scanner's.
  const SANE_String_Const* modes = Descriptor("mode")->constraint.string_list;
  EXPECT_STREQ(modes[0], "Color");
  EXPECT_STREQ(modes[1], "Gray");
  EXPECT_STREQ(modes[2], "Infrared");
  const SANE_Word* dpi = Descriptor("resolution")->constraint.word_list;
  EXPECT_EQ(std::vector<SANE_Word>(dpi + 1, dpi + 1 + dpi[0]),
            (std::vector<SANE_Word>{160, 200, 300, 400, 500, 800, 1000, 1333, 2000, 4000}));
}

TEST_F(Backend, SettingAnOptionKeepsToItsConstraintAndSaysWhatChanged) {
  Begin();
  Open();
  SANE_Int info = 0;
  // Rounded to the nearest allowed value, and said so.
  SANE_Word v = 7;
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("speed"), SANE_ACTION_SET_VALUE, &v, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_INEXACT);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(Get("speed"), 6);
  EXPECT_EQ(g.speed, 6);  // the job's own setting
  ASSERT_EQ(Set("tl-x", SANE_FIX(100.0), &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS);
  EXPECT_EQ(Get("tl-x"), Get("br-x"));
  EXPECT_EQ(Set("preview", 2), SANE_STATUS_INVAL);
  char mode[16] = "Lineart";
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("mode"), SANE_ACTION_SET_VALUE, mode, &info),
            SANE_STATUS_INVAL);
  std::strcpy(mode, "Gray");
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("mode"), SANE_ACTION_SET_VALUE, mode, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS);
  SANE_Parameters grey;
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &grey), SANE_STATUS_GOOD);
  EXPECT_EQ(grey.format, SANE_FRAME_GRAY);
  EXPECT_EQ(grey.bytes_per_line, grey.pixels_per_line * grey.depth / 8);
  std::strcpy(mode, "Color");
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("mode"), SANE_ACTION_SET_VALUE, mode, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(Set("holder", 0), SANE_STATUS_INVAL);

  // invert needs 8-bit output from a deeper sensor.
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  EXPECT_EQ(Set("invert", SANE_TRUE), SANE_STATUS_INVAL);
  ASSERT_EQ(Set("depth", 8, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  ASSERT_EQ(Set("invert", SANE_TRUE, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
  // A film type makes a positive: nothing left to invert.
  char film[32] = "negative";
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("film-type"), SANE_ACTION_SET_VALUE, film, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  std::strcpy(film, "colour");
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("film-type"), SANE_ACTION_SET_VALUE, film, &info),
            SANE_STATUS_INVAL);
  std::strcpy(film, "none");
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("film-type"), SANE_ACTION_SET_VALUE, film, &info),
            SANE_STATUS_GOOD);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  ASSERT_EQ(Set("sensor-depth", 8, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS);
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("depth")));
  EXPECT_EQ(g.in_bits, 8);

  // The parameters before a scan: an estimate of the frame's picture.
  ASSERT_EQ(Set("sensor-depth", 14), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("depth", 16), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("tl-x", 0), SANE_STATUS_GOOD);
  SANE_Parameters p;
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &p), SANE_STATUS_GOOD);
  EXPECT_EQ(p.pixels_per_line, 5888);
  EXPECT_EQ(p.lines, 4000);
  EXPECT_EQ(p.depth, 16);
  EXPECT_EQ(p.bytes_per_line, 5888 * 6);
  ASSERT_EQ(Set("resolution", 150, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_INEXACT | SANE_INFO_RELOAD_PARAMS);
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &p), SANE_STATUS_GOOD);
  EXPECT_EQ(p.pixels_per_line, 236);
  EXPECT_EQ(p.lines, 160);
}

// Every resolution a frontend asks for gives at least that much detail: the
// nearest one at or above it. Below 4000 dpi the frame is the 4000 dpi scan
// reduced, the whole frame ceil(5888 D / 4000) by D pixels; a part of it
// the same millimetres: 35 mm at 300 dpi are 413.4 pixels.
TEST_F(Backend, ResolutionsTakeTheNearestAtOrAboveAndKeepTheGeometry) {
  Begin();
  Open();
  struct {
    SANE_Word asked, taken;
  } const cases[] = {{1, 160},     {160, 160},   {161, 200},   {299, 300},
                     {300, 300},   {301, 400},   {1200, 1333}, {1334, 2000},
                     {3999, 4000}, {4001, 4000}, {9600, 4000}};
  for (const auto& c : cases) {
    SANE_Int info = 0;
    SANE_Word v = c.asked;
    ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("resolution"), SANE_ACTION_SET_VALUE, &v,
                                         &info),
              SANE_STATUS_GOOD);
    EXPECT_EQ(v, c.taken) << c.asked;
    EXPECT_EQ((info & SANE_INFO_INEXACT) != 0, c.asked != c.taken) << c.asked;
  }
  struct {
    SANE_Word dpi;
    int width, height;
  } const frames[] = {{4000, 5888, 4000}, {2000, 2944, 2000}, {1333, 1963, 1333},
                      {300, 442, 300},    {200, 295, 200},    {160, 236, 160}};
  for (const auto& f : frames) {
    ASSERT_EQ(Set("resolution", f.dpi), SANE_STATUS_GOOD);
    const SANE_Parameters p = Parameters();
    EXPECT_EQ(p.pixels_per_line, f.width) << f.dpi;
    EXPECT_EQ(p.lines, f.height) << f.dpi;
  }
  ASSERT_EQ(Set("resolution", 300), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("br-x", SANE_FIX(35.0)), SANE_STATUS_GOOD);
  EXPECT_EQ(Parameters().pixels_per_line, 414);
}

// The modes a frontend offers: Color, Gray (the picture's luminance), and
// the infrared picture as a scan of its own, grey, whose parameters say so
// before the scan. The options that only make the picture of the frame
// (Color or Gray) go inactive with it.
TEST_F(Backend, ModeInfraredIsAGreyPictureAndTheOptionsFollow) {
  Begin();
  Open();
  SANE_Int info = 0;
  ASSERT_EQ(SetString("mode", "Gray", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS);
  for (const char* picture_only : {"passes", "infrared", "clean", "film-type"})
    EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap(picture_only))) << picture_only;
  ASSERT_EQ(SetString("mode", "Infrared", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS | SANE_INFO_RELOAD_PARAMS);
  EXPECT_EQ(GetString("mode"), "Infrared");
  for (const char* picture_only : {"passes", "infrared", "clean", "film-type"})
    EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap(picture_only))) << picture_only;
  ASSERT_EQ(Set("resolution", 500), SANE_STATUS_GOOD);
  SANE_Parameters p = Parameters();
  EXPECT_EQ(p.format, SANE_FRAME_GRAY);
  EXPECT_EQ(p.depth, 16);
  EXPECT_EQ(p.pixels_per_line, 736);
  EXPECT_EQ(p.bytes_per_line, 736 * 2);
  // An 8-bit sensor changes the colour picture, not the infrared one.
  ASSERT_EQ(Set("sensor-depth", 8), SANE_STATUS_GOOD);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("depth")));
  EXPECT_EQ(Parameters().depth, 16);
  ASSERT_EQ(Set("depth", 8), SANE_STATUS_GOOD);
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("invert")));  // infrared is no negative
  EXPECT_EQ(Parameters().bytes_per_line, 736);

  // A preview in this mode is the thumbnail in grey.
  ASSERT_EQ(Set("depth", 16), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("sensor-depth", 14), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  p = Parameters();
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Parameters started = Parameters();
  EXPECT_EQ(std::memcmp(&p, &started, sizeof p), 0);
  EXPECT_EQ(started.format, SANE_FRAME_GRAY);
  SANE_Status end;
  EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 2);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  sane_lumbra_cancel(h_);
  ASSERT_EQ(SetString("mode", "Color", &info), SANE_STATUS_GOOD);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("infrared")));
  EXPECT_EQ(Parameters().format, SANE_FRAME_RGB);
}

// A preview through sane_start and sane_read is the writer's thumbnail cut
// to the frame, from the buffer the scan left.
TEST_F(Backend, APreviewIsTheThumbnailCutToTheFrame) {
  Begin();
  Open();
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("frame", 3), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("depth", 8), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("invert", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("tl-x", SANE_FIX(10.0)), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("br-y", SANE_FIX(20.0)), SANE_STATUS_GOOD);
  std::string out = CaptureStdout([&] { ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD); });
  SANE_Parameters p;
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &p), SANE_STATUS_GOOD);
  // Frame 3 begins at column (1558 - 472 - 36) / 2 = 525; 10 mm is 62
  // columns at 160 dpi, and the frame's 236 end at 761; 20 mm is 126 rows.
  EXPECT_EQ(p.pixels_per_line, 761 - 587);
  EXPECT_EQ(p.lines, 126);
  EXPECT_EQ(p.depth, 8);
  SANE_Status end;
  std::vector<uint8_t> picture;
  out += CaptureStdout([&] { picture = ReadAll(&end); });
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_EQ(out, "");  // standard output stays the frontend's

  TempDir dir;
  OutputCapture quiet;
  g.out_table = kOutTable8i;
  ASSERT_EQ(WriteScanTiff((dir.path() + "/t.tif").c_str(), &g.scan_record, 160), 0);
  const TiffImage tiff = ReadTiff(dir.path() + "/t.tif");
  ASSERT_TRUE(tiff.ok);
  EXPECT_EQ(tiff.width, 1480u);
  std::vector<uint8_t> expected;
  for (int y = 0; y < 126; ++y) {
    const uint8_t* row = tiff.rows.data() + (static_cast<size_t>(y) * tiff.width + 587) * 3;
    expected.insert(expected.end(), row, row + (761 - 587) * 3);
  }
  EXPECT_TRUE(picture == expected);
}

// A scan that makes nothing never hands out the picture before it.
TEST_F(Backend, AFrameTheHolderLacksGivesInvalNeverTheOldPicture) {
  Begin("pos");
  Open();
  EXPECT_EQ(Descriptor("frame")->constraint.word_list[0], 4);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Byte buf[64];
  SANE_Int n = 0;
  ASSERT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_GOOD);
  sane_lumbra_cancel(h_);
  // A frontend cannot set frame 5 with slides; a frame chosen for the
  // negative holder that has since been swapped for slides is the case.
  EXPECT_EQ(Set("frame", 5), SANE_STATUS_INVAL);
  EXPECT_EQ(Get("frame"), 1);
  sane::device.frame = 5;
  ASSERT_EQ(Set("preview", SANE_FALSE), SANE_STATUS_GOOD);
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_INVAL);
  n = 99;
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_INVAL);
  EXPECT_EQ(n, 0);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_INVAL);
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_INVAL);
}

TEST_F(Backend, NoHolderIsNoDocuments) {
  Begin("none");
  Open();
  EXPECT_EQ(GetString("holder"), "none");
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_NO_DOCS);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_NO_DOCS);
  SANE_Int info = 0;
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("calibrate"), SANE_ACTION_SET_VALUE, nullptr,
                                       &info),
            SANE_STATUS_NO_DOCS);
}

// The holder as a document feeder: each start takes the next frame, the
// holder's end ends the batch, and the next batch begins at frame 1 again;
// with find the frames are cut from the thumbnail where they were found.
TEST_F(Backend, AllFramesMakesTheHolderADocumentFeeder) {
  Begin("pos", {"VSCAN_STRIP=2", "VSCAN_SEED=4"});
  Open();
  EXPECT_EQ(GetString("source"), "Frame");
  SANE_Int info = 0;
  char all[] = "All frames";
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("source"), SANE_ACTION_SET_VALUE, all, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  EXPECT_EQ(GetString("source"), "All frames");
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("frame")));
  char other[] = "ADF";
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("source"), SANE_ACTION_SET_VALUE, other, &info),
            SANE_STATUS_INVAL);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("find", SANE_TRUE), SANE_STATUS_GOOD);
  SANE_Status end;
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k + 1);
    ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
    EXPECT_EQ(sane::device.plan.frame_index, k);
    EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
    EXPECT_EQ(end, SANE_STATUS_EOF);
    // Once the job has ended: where it cut the thumbnail.
    EXPECT_EQ(sane::device.made_crop.x0, (KnownFramePlaces().position[k] - 472 - 36) / 2);
  }
  EXPECT_TRUE(KnownFramePlaces().found[3]);
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_NO_DOCS);
  // The next batch begins at frame 1; a cancel while a picture is being
  // read ends the batch.
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.plan.frame_index, 0);
  EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.plan.frame_index, 1);
  SANE_Byte buf[64];
  SANE_Int n = 0;
  ASSERT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_GOOD);
  sane_lumbra_cancel(h_);
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.plan.frame_index, 0);
  // Options wait until the picture is read (or cancelled). Frame again: the
  // chosen frame.
  EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
  char frame[] = "Frame";
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("source"), SANE_ACTION_SET_VALUE, frame, &info),
            SANE_STATUS_GOOD);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("frame")));
  ASSERT_EQ(Set("frame", 3), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.plan.frame_index, 2);
}

// The cancel a frontend sends, here from the progress of the frame's read,
// on the thread of the scan as a signal handler would be.
SANE_Handle cancel_handle = nullptr;
void CancelWhileReading(void* p) {
  const Progress* progress = static_cast<const Progress*>(p);
  if (progress->value >= 5 && progress->value <= 100 && std::strcmp(progress->text, "Reading") == 0)
    sane_lumbra_cancel(cancel_handle);
}

TEST_F(Backend, ACancelEndsTheScanAndTheNextOneWorks) {
  Begin();
  Open();
  cancel_handle = h_;
  progress_function = CancelWhileReading;
  g.progress.callback = 1;
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Byte buf[64];
  SANE_Int n = 99;
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
  EXPECT_EQ(n, 0);
  // Once the scan's job has ended, the scanner is in its end state: the
  // carriage at home.
  sane::FinishJob(sane::device);
  g.progress.callback = 0;
  EXPECT_EQ(g.frame_setting, 0);

  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Status end;
  EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  // A cancel while a picture is being read ends the reading.
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_GOOD);
  sane_lumbra_cancel(h_);
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
}

// A GUI frontend's way with a scan: non-blocking reads, the select fd in
// its main loop, and a cancel from another thread (its Cancel button)
// while the scan runs. The bus is slowed so that a preview takes a second
// or more; every bound is against that scan's own time, or generous, so
// that the machine's speed does not matter.
TEST_F(Backend, AGuiFrontendStaysResponsiveAndCancelsWithinASecond) {
  watch_s_ = 30;
  // The thumbnail's 1.8 MB at 12 kB/s of the hundredfold clock: 1.5 s.
  Begin("neg", {"VSCAN_BUS_RATE=12000"});
  Open();
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_set_io_mode(h_, SANE_TRUE), SANE_STATUS_GOOD);
  SANE_Int fd = -1;
  ASSERT_EQ(sane_lumbra_get_select_fd(h_, &fd), SANE_STATUS_GOOD);
  using Clock = std::chrono::steady_clock;
  auto seconds = [](Clock::duration d) { return std::chrono::duration<double>(d).count(); };
  // The main loop: a short wait on the fd, then a read, until the read says
  // something other than "nothing yet". Counts the rounds without data.
  SANE_Byte buf[32768];
  auto until_data = [&](SANE_Int* n, int* idle) {
    SANE_Status status;
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int ready = poll(&p, 1, 20);
      status = sane_lumbra_read(h_, buf, sizeof buf, n);
      if (status != SANE_STATUS_GOOD || *n > 0) return status;
      // The fd is readable only when the read has something to say.
      EXPECT_EQ(ready, 0);
      ++*idle;
    }
  };

  // A whole preview: sane_start returns long before the picture is there.
  const Clock::time_point t0 = Clock::now();
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  const double start_s = seconds(Clock::now() - t0);
  SANE_Int n = 0;
  int idle = 0;
  ASSERT_EQ(until_data(&n, &idle), SANE_STATUS_GOOD);
  size_t bytes = n;
  SANE_Status end;
  while ((end = sane_lumbra_read(h_, buf, sizeof buf, &n)) == SANE_STATUS_GOOD) bytes += n;
  const double scan_s = seconds(Clock::now() - t0);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_EQ(bytes, 236u * 160 * 6);
  EXPECT_GT(scan_s, 1.0);  // the slowed bus, or the test shows nothing
  EXPECT_LT(start_s, scan_s / 10) << "sane_start took " << start_s << " s of " << scan_s;
  EXPECT_GT(idle, 10);  // the frontend's loop ran on while the scanner worked
  sane_lumbra_cancel(h_);

  // The same scan, cancelled from another thread a third of the way in.
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  std::atomic<Clock::rep> cancelled_at{0};
  SANE_Handle h = h_;
  std::thread button([&cancelled_at, h, scan_s] {
    std::this_thread::sleep_for(std::chrono::duration<double>(scan_s / 3));
    cancelled_at.store(Clock::now().time_since_epoch().count());
    sane_lumbra_cancel(h);
  });
  idle = 0;
  EXPECT_EQ(until_data(&n, &idle), SANE_STATUS_CANCELLED);
  EXPECT_EQ(n, 0);
  button.join();
  // The next start waits for the scan's job to end: the scanner is free
  // within a second of the cancel.
  ASSERT_EQ(sane_lumbra_set_io_mode(h_, SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  const Clock::time_point pressed{Clock::duration(cancelled_at.load())};
  const double ended_s = seconds(Clock::now() - pressed);
  EXPECT_LT(ended_s, 1.0 * TestSlowdown()) << "the cancelled scan ended after " << ended_s << " s";
  // And the next scan runs (ACancelEndsTheScanAndTheNextOneWorks reads one
  // whole): a blocking read waits for it until a cancel.
  EXPECT_EQ(sane::device.scan, sane::Scan::kRunning);
  std::thread again([h] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    sane_lumbra_cancel(h);
  });
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
  again.join();
}

// Options and buttons wait while an image is being made or read: the scan's
// job owns the scanner and the core's settings.
TEST_F(Backend, OptionsWaitWhileAScanRuns) {
  Begin();
  Open();
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(Set("speed", 4), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(Press("eject"), SANE_STATUS_DEVICE_BUSY);
  EXPECT_EQ(Get("preview"), SANE_TRUE);
  EXPECT_EQ(GetString("holder"), "negative");
  SANE_Status end;
  ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_EQ(Set("speed", 4), SANE_STATUS_GOOD);
  EXPECT_EQ(g.speed, 4);
}

// Options that cannot work are not offered: calibrating for negatives needs
// the negative holder. A holder that leaves and comes back (the virtual
// operator pushes an ejected one back in after 10 s of the scanner's clock)
// shows at the frontend's next step: RELOAD_OPTIONS, and the holder reads
// anew. At a twentyfold clock the holder is out for half a second.
TEST_F(Backend, OptionsSayWhatWorksAndFollowTheHolder) {
  Begin("pos", {"LUMBRA_TIME_SCALE=20"});
  Open();
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("calibrate-negative")));
  EXPECT_EQ(Press("calibrate-negative"), SANE_STATUS_INVAL);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("calibrate")));
  SANE_Int info = 0;
  ASSERT_EQ(Press("eject", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  EXPECT_EQ(GetString("holder"), "none");
  // Without a holder, nothing rules calibrate-negative out.
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("calibrate-negative")));
  std::this_thread::sleep_for(std::chrono::milliseconds(800));  // 16 s of the scanner's
  ASSERT_EQ(Set("speed", 4, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  EXPECT_EQ(GetString("holder"), "positive");
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("calibrate-negative")));
  ASSERT_EQ(Set("speed", 2, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
}

// The cleaner scans' options: their constraints, the core's settings they
// make for a frame scan. With infrared, a batch of two images: the colour
// picture, then the infrared one in the colour picture's shape and frame
// type (its grey in all three colours), with the parameters exact before
// each start; then "no documents", which ends a frontend's batch.
// A whole frame scan, as FrameScan.* make them, seconds each with further
// passes: left out under ThreadSanitizer (scripts/test), where it takes over
// a minute.
class SaneFrameScan : public Backend {
 protected:
  SaneFrameScan() { watch_s_ = 15; }
};

TEST_F(SaneFrameScan, CleanerOptionsAndTheInfraredPictureAsABatchOfTwo) {
  Begin("pos");
  Open();
  SANE_Int info = 0;
  EXPECT_EQ(Get("passes"), 1);
  EXPECT_EQ(Get("infrared"), SANE_FALSE);
  EXPECT_EQ(Get("clean"), SANE_FALSE);
  SANE_Word v = 17;
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("passes"), SANE_ACTION_SET_VALUE, &v, &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_INEXACT);
  EXPECT_EQ(v, 16);
  EXPECT_EQ(Set("infrared", 2), SANE_STATUS_INVAL);
  ASSERT_EQ(Set("passes", 2), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("infrared", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("clean", SANE_TRUE), SANE_STATUS_GOOD);
  // A small part of the frame: the scan is whole, the delivery short.
  ASSERT_EQ(Set("br-x", SANE_FIX(2.0)), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("br-y", SANE_FIX(1.0)), SANE_STATUS_GOOD);
  // The settings reach the core with any start; a preview (the cheap one
  // here) ignores them and has no image after it.
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Status end;
  ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_EQ(Cleaner().passes, 2);
  EXPECT_TRUE(Cleaner().infrared && Cleaner().clean && Cleaner().hold_infrared);
  EXPECT_FALSE(HeldInfrared().samples);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);  // another preview, no infrared
  ReadAll(&end);
  sane_lumbra_cancel(h_);

  // A frame scan with its infrared pass (one pass, no cleaning: frame scans
  // are whole frames, and the goals are measured elsewhere), at 2000 dpi.
  ASSERT_EQ(Set("preview", SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("passes", 1), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("clean", SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("resolution", 2000), SANE_STATUS_GOOD);
  const SANE_Parameters before = Parameters();
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  const SANE_Parameters colour = Parameters();
  EXPECT_EQ(std::memcmp(&before, &colour, sizeof colour), 0);
  EXPECT_EQ(colour.format, SANE_FRAME_RGB);
  EXPECT_EQ(colour.pixels_per_line, 158);  // 2 mm
  EXPECT_EQ(ReadAll(&end).size(), size_t(colour.bytes_per_line) * colour.lines);
  EXPECT_EQ(end, SANE_STATUS_EOF);

  // No cancel in between, as batch frontends go on: the infrared picture.
  SANE_Parameters ir = Parameters();
  EXPECT_EQ(std::memcmp(&ir, &colour, sizeof ir), 0);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ir = Parameters();
  EXPECT_EQ(std::memcmp(&ir, &colour, sizeof ir), 0);
  const std::vector<uint8_t> grey = ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  ASSERT_EQ(grey.size(), size_t(ir.bytes_per_line) * ir.lines);
  // Its samples are the held picture's, reduced and cut as the colour one.
  const GreyPicture& held = HeldInfrared();
  ASSERT_TRUE(held.samples);
  std::vector<uint16_t> expected(size_t(ir.pixels_per_line) * ir.lines);
  ReducePicture(held.samples.get(), held.width, held.height, 1, 2.0, 0, 0, ir.pixels_per_line,
                ir.lines, expected.data());
  for (int r = 0; r < ir.lines; ++r)
    for (int x = 0; x < ir.pixels_per_line; ++x)
      for (int c = 0; c < 3; ++c) {
        uint16_t s;
        std::memcpy(&s, &grey[size_t(r) * ir.bytes_per_line + 6 * x + 2 * c], 2);
        ASSERT_EQ(s, expected[size_t(r) * ir.pixels_per_line + x]) << r << "," << x << "," << c;
      }
  // Then the batch ends.
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_NO_DOCS);

  // A frontend that cancels after each image (xsane with one page) ends the
  // batch there: the next start scans anew rather than handing out the
  // infrared picture.
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.scan, sane::Scan::kRunning);
  sane_lumbra_cancel(h_);
  SANE_Byte buf[64];
  SANE_Int n;
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
}

// Mode Infrared: the infrared picture alone, grey, as a scan of its own,
// 8-bit through the output table.
TEST_F(SaneFrameScan, ModeInfraredScansTheGreyPicture) {
  Begin("pos");
  Open();
  ASSERT_EQ(SetString("mode", "Infrared"), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("resolution", 1000), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("depth", 8), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("tl-x", SANE_FIX(10.0)), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("br-x", SANE_FIX(12.0)), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("br-y", SANE_FIX(3.0)), SANE_STATUS_GOOD);
  const SANE_Parameters before = Parameters();
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  const SANE_Parameters p = Parameters();
  EXPECT_EQ(std::memcmp(&before, &p, sizeof p), 0);
  EXPECT_EQ(p.format, SANE_FRAME_GRAY);
  EXPECT_EQ(p.depth, 8);
  // 10 .. 12 mm at 1000 dpi: columns 393 .. 473; 3 mm: 119 rows.
  EXPECT_EQ(p.pixels_per_line, 80);
  EXPECT_EQ(p.lines, 119);
  SANE_Status end;
  const std::vector<uint8_t> picture = ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  ASSERT_EQ(picture.size(), 80u * 119);
  const GreyPicture& held = HeldInfrared();
  ASSERT_TRUE(held.samples);
  std::vector<uint16_t> expected(80 * 119);
  ReducePicture(held.samples.get(), held.width, held.height, 1, 4.0, 393, 0, 80, 119,
                expected.data());
  g.out_table = kOutTable8;
  const uint8_t* table = OutTable();
  for (size_t i = 0; i < expected.size(); ++i) ASSERT_EQ(picture[i], table[expected[i]]) << i;
  // After it, a scan again (no batch in this mode).
  sane_lumbra_cancel(h_);
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(ReadAll(&end).size(), 14u * 19);  // the thumbnail in grey: 10 .. 12 mm by 3 mm
}

// The holder as a document feeder with everything a frame scan may add:
// the frame cut to its image (sane_start waits for the cut, and the
// parameters are exact then), developed as a slide, in Gray, followed by
// its infrared picture cut alike and in the same frame type, and then the
// next frame; a cancel ends the batch, and the next one begins at frame 1.
// (That the holder's end ends a batch is AllFramesMakesTheHolderADocumentFeeder's.)
TEST_F(SaneFrameScan, AllFramesWithInfraredCutDevelopedAndGray) {
  Begin("pos", {"VSCAN_STRIP=2", "VSCAN_SEED=4"});
  Open();
  ASSERT_EQ(SetString("source", "All frames"), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("infrared", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("crop", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString("film-type", "slide"), SANE_STATUS_GOOD);
  ASSERT_EQ(SetString("mode", "Gray"), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("resolution", 500), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("depth", 8), SANE_STATUS_GOOD);
  EXPECT_EQ(Parameters().pixels_per_line, 736);  // an estimate: the uncut frame
  // From frame 3 on: one whole frame scan with its infrared pass is enough.
  sane::device.feeder_next = 2;
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  EXPECT_EQ(sane::device.plan.frame_index, 2);
  EXPECT_EQ(sane::device.scan, sane::Scan::kReading);  // cut already
  const SANE_Parameters picture = Parameters();
  EXPECT_EQ(picture.format, SANE_FRAME_GRAY);
  EXPECT_EQ(picture.depth, 8);
  // The cut picture at 500 dpi: the 4000 dpi cut (which the held infrared
  // picture took too) reduced by 8.
  const GreyPicture& held = HeldInfrared();
  ASSERT_TRUE(held.samples);
  EXPECT_LT(held.width, 5888);
  EXPECT_LT(held.height, 4000);
  EXPECT_EQ(picture.pixels_per_line, (held.width + 7) / 8);
  EXPECT_EQ(picture.lines, (held.height + 7) / 8);
  EXPECT_EQ(picture.bytes_per_line, picture.pixels_per_line);
  SANE_Status end;
  const std::vector<uint8_t> grey = ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_EQ(grey.size(), size_t(picture.bytes_per_line) * picture.lines);
  // A developed slide uses the whole scale.
  EXPECT_LT(*std::min_element(grey.begin(), grey.end()), 16);
  EXPECT_GT(*std::max_element(grey.begin(), grey.end()), 240);
  // It is the developed 4000 dpi picture (still in the scan buffer, cut and
  // grey in all three colours) reduced with its means taken as light, then
  // cut to 8 bits: its first rows.
  const ScanPicture developed = PictureOfScan(g.scan_record, scan_buffer, g.first_sample, nullptr);
  ASSERT_EQ(developed.turn.rows, held.width);
  const int rows = 10;
  std::vector<uint16_t> band(size_t(developed.turn.rows) * 3 * 8 * rows);
  TurnRows(developed.turn, 0, 8 * rows, reinterpret_cast<uint8_t*>(band.data()),
           size_t(developed.turn.rows) * 6);
  std::vector<uint16_t> reduced(size_t(picture.pixels_per_line) * 3 * rows);
  ReducePicture(band.data(), developed.turn.rows, 8 * rows, 3, 8.0, 0, 0, picture.pixels_per_line,
                rows, reduced.data(), &SrgbLight::Of(2));
  for (size_t i = 0; i < size_t(picture.pixels_per_line) * rows; ++i)
    ASSERT_EQ(grey[i], (reduced[3 * i] + 128) / 257) << i;
  // Then its infrared picture, promised before its start.
  SANE_Parameters ir = Parameters();
  EXPECT_EQ(std::memcmp(&ir, &picture, sizeof ir), 0);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ir = Parameters();
  EXPECT_EQ(std::memcmp(&ir, &picture, sizeof ir), 0);
  EXPECT_EQ(ReadAll(&end).size(), grey.size());
  EXPECT_EQ(end, SANE_STATUS_EOF);
  // Then the next frame, cancelled from the scan's thread as its read
  // begins, while sane_start waits for the cut: the cancel lands during the
  // scan however fast or slow the machine. The next batch begins at frame 1.
  cancel_handle = h_;
  progress_function = [](void* p) {
    ReportProgress(p);
    if (std::strcmp(static_cast<const Progress*>(p)->text, "Reading") == 0) sane_lumbra_cancel(cancel_handle);
  };
  for (int frame : {3, 0}) {
    EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_CANCELLED);
    EXPECT_EQ(sane::device.plan.frame_index, frame);
  }
}

// The per-user calibration file: loaded when the scanner opens, written by
// the calibrate button into a folder it makes, refused unless it is a whole
// calibration file: every line parses, none is missing.
TEST_F(Backend, TheCalibrationFileIsLoadedOnOpenAndSavedByTheButton) {
  watch_s_ = 10;  // a whole tuning: seconds under ThreadSanitizer on a busy machine
  Begin("pos", {}, false);
  Open();
  const std::string file = CalibrationFile();
  EXPECT_EQ(GetString("calibration-file"), file);
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Get("red-exposure"), 750);
  SANE_Int info = 0;
  ASSERT_EQ(Press("calibrate", &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  ASSERT_TRUE(Exists(file));
  const SANE_Word tuned = Get("red-exposure");
  EXPECT_NE(tuned, 750);

  // The next open starts from the defaults and loads the file.
  sane_lumbra_close(h_);
  Open();
  EXPECT_EQ(Get("red-exposure"), tuned);

  // A file that is no calibration is refused and the option keeps its
  // value, and so is a text file, and a calibration file cut short, at a
  // line's end or within one. None of them changes anything.
  const std::string whole = ReadFile(file);
  const size_t line_end = whole.rfind("\r\n", whole.size() / 2) + 2;
  for (const std::string& bad :
       {std::string("\x89PNG\0\0\x01", 7), std::string("hello\n"), whole.substr(0, line_end),
        whole.substr(0, whole.size() - 10)}) {
    SCOPED_TRACE(bad.substr(0, 20));
    const std::string other = data_.Write("other.cal", bad);
    EXPECT_EQ(SetString("calibration-file", other, &info), SANE_STATUS_INVAL);
    EXPECT_EQ(GetString("calibration-file"), file);
    EXPECT_EQ(Get("red-exposure"), tuned);
  }
  // A name without a file is taken; the button saves there.
  const std::string fresh = data_.path() + "/new/folder/mine.cal";
  ASSERT_EQ(SetString("calibration-file", fresh, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(GetString("calibration-file"), fresh);
}

// With no calibration file, the first scan calibrates first, for the film
// in the holder (negative tuning for negatives), saves the calibration and
// says so on the backend's messages; the next open loads it. A file of
// that name that was refused stays as it is.
TEST_F(Backend, TheFirstScanCalibratesWhenNoFileExists) {
  watch_s_ = 10;
  Begin("neg", {}, false);
  OutputCapture messages;
  Open();
  EXPECT_FALSE(Calibrated());
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Status end;
  EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_TRUE(Calibrated());
  const std::string said = messages.Take();
  EXPECT_NE(said.find("No calibration loaded: calibrating for negatives before the first scan"),
            std::string::npos)
      << said;
  EXPECT_NE(said.find("Calibration saved to " + CalibrationFile()), std::string::npos) << said;
  EXPECT_NE(ReadFile(CalibrationFile()).find("NegMode TRUE"), std::string::npos);
  // The exposure options changed behind the frontend's back.
  SANE_Int info = 0;
  ASSERT_EQ(Set("preview", SANE_FALSE, &info), SANE_STATUS_GOOD);
  EXPECT_TRUE(info & SANE_INFO_RELOAD_OPTIONS);
  // Once is enough.
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ReadAll(&end);
  EXPECT_EQ(messages.Take().find("calibrating"), std::string::npos);

  // A refused file: calibrated, and the file left alone.
  sane_lumbra_close(h_);
  data_.Write("lumbra/calibration.cal", "hello\n");
  Open();
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_TRUE(Calibrated());
  EXPECT_EQ(ReadFile(CalibrationFile()), "hello\n");
}

// The first scan's calibration follows the film type: the negative tuning
// for colour negatives, the ordinary one for black-and-white negatives and
// slides (no orange mask), even in the negative holder.
TEST_F(Backend, TheFirstScanCalibratesForTheFilmType) {
  watch_s_ = 10;
  Begin("neg", {}, false);
  const struct {
    const char* film;
    const char* said;
    bool negative_tuning;
  } cases[] = {{"bw-negative", "calibrating for black-and-white negatives", false},
               {"negative", "calibrating for negatives", true},
               {"slide", "calibrating for slides", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.film);
    std::remove(CalibrationFile().c_str());
    OutputCapture messages;
    Open();
    ASSERT_EQ(SetString("film-type", c.film), SANE_STATUS_GOOD);
    ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
    ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
    SANE_Status end;
    EXPECT_EQ(ReadAll(&end).size(), 236u * 160 * 6);
    EXPECT_EQ(end, SANE_STATUS_EOF);
    EXPECT_NE(messages.Take().find(c.said), std::string::npos);
    EXPECT_EQ(ReadFile(CalibrationFile()).find("NegMode TRUE") != std::string::npos,
              c.negative_tuning);
    sane_lumbra_close(h_);
  }
}

}  // namespace
}  // namespace lumbra::test
