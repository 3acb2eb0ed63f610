// The backend through its entry points, in this process, on the virtual
// scanner: the device list, the options as the standard has them, one
// scanner per process, the outcome of a scan, cancel, the calibration file,
// and a standard output that stays clean for the picture.
#include <gtest/gtest.h>
#include <sane/sane.h>
#include <sane/saneopts.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "messages/progress.h"
#include "output/infrared_picture.h"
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
  // before the virtual scanner is first loaded.
  void Begin(const char* holder = "neg", std::vector<std::string> more = {}) {
    more.push_back(std::string("VSCAN_HOLDER=") + holder);
    more.push_back("VSCAN_LAMP_STEADY=1");
    more.push_back("LUMBRA_USBFS=/nonexistent");
    more.push_back("LUMBRA_ASPI=/nonexistent");
    more.push_back("XDG_DATA_HOME=" + data_.path());
    SetEnvironment(FastScanner(Carrier::kUsb, more));
    ASSERT_EQ(sane_lumbra_init(nullptr, nullptr), SANE_STATUS_GOOD);
  }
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
    g.progress.callback = 0;
    progress_function = nullptr;
    watched = nullptr;
    watchdog_.reset();
    sane_lumbra_exit();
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
                           "calibrate", "calibrate-negative", "eject"})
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
  char mode[16] = "Gray";
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("mode"), SANE_ACTION_SET_VALUE, mode, &info),
            SANE_STATUS_INVAL);
  EXPECT_EQ(Set("holder", 0), SANE_STATUS_INVAL);

  // invert needs 8-bit output from a deeper sensor.
  EXPECT_FALSE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  EXPECT_EQ(Set("invert", SANE_TRUE), SANE_STATUS_INVAL);
  ASSERT_EQ(Set("depth", 8, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_PARAMS | SANE_INFO_RELOAD_OPTIONS);
  EXPECT_TRUE(SANE_OPTION_IS_ACTIVE(Cap("invert")));
  ASSERT_EQ(Set("invert", SANE_TRUE, &info), SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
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
  EXPECT_EQ(sane_lumbra_start(h_), SANE_STATUS_CANCELLED);
  g.progress.callback = 0;
  SANE_Byte buf[64];
  SANE_Int n = 99;
  EXPECT_EQ(sane_lumbra_read(h_, buf, sizeof buf, &n), SANE_STATUS_CANCELLED);
  EXPECT_EQ(n, 0);
  // The scanner was left in its end state: the carriage at home.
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

// The cleaner scans' options: their constraints, the core's settings they
// make for a frame scan, and the infrared picture as the image after the
// colour one, of the same crop, before the next start scans again.
// A whole frame scan, as FrameScan.* make them, seconds each with further
// passes: left out under ThreadSanitizer (scripts/test), where it takes over
// a minute.
class SaneFrameScan : public Backend {
 protected:
  SaneFrameScan() { watch_s_ = 8; }
};

TEST_F(SaneFrameScan, CleanerOptionsAndTheInfraredPictureAsTheNextImage) {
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
  EXPECT_EQ(Cleaner().passes, 2);
  EXPECT_TRUE(Cleaner().infrared && Cleaner().clean && Cleaner().hold_infrared);
  SANE_Status end;
  ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  EXPECT_FALSE(HeldInfrared().samples);

  // A frame scan with its infrared pass (one pass, no cleaning: frame scans
  // are whole frames, and the goals are measured elsewhere).
  ASSERT_EQ(Set("preview", SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("passes", 1), SANE_STATUS_GOOD);
  ASSERT_EQ(Set("clean", SANE_FALSE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Parameters colour;
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &colour), SANE_STATUS_GOOD);
  EXPECT_EQ(colour.format, SANE_FRAME_RGB);
  EXPECT_EQ(ReadAll(&end).size(), size_t(colour.bytes_per_line) * colour.lines);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  sane_lumbra_cancel(h_);  // as frontends do after each image

  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  SANE_Parameters ir;
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &ir), SANE_STATUS_GOOD);
  EXPECT_EQ(ir.format, SANE_FRAME_GRAY);
  EXPECT_EQ(ir.last_frame, SANE_TRUE);
  EXPECT_EQ(ir.depth, 16);
  EXPECT_EQ(ir.pixels_per_line, colour.pixels_per_line);
  EXPECT_EQ(ir.lines, colour.lines);
  EXPECT_EQ(ir.bytes_per_line, ir.pixels_per_line * 2);
  const std::vector<uint8_t> grey = ReadAll(&end);
  EXPECT_EQ(end, SANE_STATUS_EOF);
  ASSERT_EQ(grey.size(), size_t(ir.bytes_per_line) * ir.lines);
  // Its samples are those of the held picture, cut as the colour one.
  const GreyPicture& held = HeldInfrared();
  ASSERT_TRUE(held.samples);
  for (int r : {0, ir.lines - 1})
    for (int x : {0, ir.pixels_per_line - 1}) {
      uint16_t s;
      std::memcpy(&s, &grey[size_t(r) * ir.bytes_per_line + 2 * x], 2);
      EXPECT_EQ(s, held.samples[size_t(r) * held.width + x]) << r << "," << x;
    }

  // Once only: the next start scans again (a preview, here).
  ASSERT_EQ(Set("preview", SANE_TRUE), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_start(h_), SANE_STATUS_GOOD);
  ASSERT_EQ(sane_lumbra_get_parameters(h_, &colour), SANE_STATUS_GOOD);
  EXPECT_EQ(colour.format, SANE_FRAME_RGB);
}

// The per-user calibration file: loaded when the scanner opens, written by
// the calibrate button into a folder it makes, refused when it is none.
TEST_F(Backend, TheCalibrationFileIsLoadedOnOpenAndSavedByTheButton) {
  Begin("pos");
  Open();
  const std::string file = data_.path() + "/lumbra/calibration.cal";
  EXPECT_EQ(GetString("calibration-file"), file);
  EXPECT_FALSE(Exists(file));
  EXPECT_EQ(Get("red-exposure"), 750);
  SANE_Int info = 0;
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("calibrate"), SANE_ACTION_SET_VALUE, nullptr,
                                       &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, SANE_INFO_RELOAD_OPTIONS);
  ASSERT_TRUE(Exists(file));
  const SANE_Word tuned = Get("red-exposure");
  EXPECT_NE(tuned, 750);

  // The next open starts from the defaults and loads the file.
  sane_lumbra_close(h_);
  Open();
  EXPECT_EQ(Get("red-exposure"), tuned);

  // A file that is no calibration is refused and the option keeps its value.
  const std::string other = data_.Write("picture.bin", std::string("\x89PNG\0\0\x01", 7));
  std::vector<char> value(other.begin(), other.end());
  value.push_back('\0');
  EXPECT_EQ(sane_lumbra_control_option(h_, names_.at("calibration-file"), SANE_ACTION_SET_VALUE,
                                       value.data(), &info),
            SANE_STATUS_INVAL);
  EXPECT_EQ(GetString("calibration-file"), file);
  // A name without a file is taken; the button saves there.
  const std::string fresh = data_.path() + "/new/folder/mine.cal";
  value.assign(fresh.begin(), fresh.end());
  value.push_back('\0');
  ASSERT_EQ(sane_lumbra_control_option(h_, names_.at("calibration-file"), SANE_ACTION_SET_VALUE,
                                       value.data(), &info),
            SANE_STATUS_GOOD);
  EXPECT_EQ(info, 0);
  EXPECT_EQ(GetString("calibration-file"), fresh);
}

}  // namespace
}  // namespace lumbra::test
