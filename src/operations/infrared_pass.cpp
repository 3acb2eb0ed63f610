#include "operations/infrared_pass.h"

#include <algorithm>
#include <cstring>

#include "acquisition/scan_buffer.h"
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "develop/picture_view.h"
#include "job/cleaner_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/infrared_tuning.h"
#include "messages/keys.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "output/picture_description.h"
#include "tuning/tune_infrared.h"

namespace lumbra {

namespace {

// Seconds of on-time before the infrared lamp reads (see the tuning), and
// for the visible lamp to come back after being off through the pass.
constexpr int kInfraredSeconds = 5;
constexpr int kVisibleSeconds = 15;

// The settings the infrared read changes, put back however it ends.
class InfraredExposure {
 public:
  explicit InfraredExposure(const InfraredTuning& t) : in_bits_(g.in_bits) {
    std::memcpy(shutter_, g.shutter, sizeof shutter_);
    std::memcpy(boost_, g.boost, sizeof boost_);
    // Corrected 16-bit samples, whatever the depth of the colour picture;
    // no colour balance.
    g.in_bits = std::max<int32_t>(g.in_bits, 14);
    for (int c = 0; c < 3; ++c) {
      g.shutter[c] = InfraredShutterAt(t, c, g.speed);
      g.boost[c] = 256;
    }
  }
  ~InfraredExposure() {
    std::memcpy(g.shutter, shutter_, sizeof shutter_);
    std::memcpy(g.boost, boost_, sizeof boost_);
    g.in_bits = in_bits_;
  }
  InfraredExposure(const InfraredExposure&) = delete;
  InfraredExposure& operator=(const InfraredExposure&) = delete;

 private:
  int32_t in_bits_;
  int32_t shutter_[3], boost_[3];
};

int ClearLevel(const InfraredTuning& t) { return (t.level[0] + t.level[1] + t.level[2]) / 3; }

// The infrared read itself and what is made of it, with the lamps as the
// caller left them.
int ReadAndUse(const FrameRead& read, const char* folder, bool keep_picture, bool find_defects,
               InfraredPass* out) {
  if (!CurrentInfraredTuning().valid) {
    Notice("no infrared exposure in force: tuning it on the clear opening first");
    const int tuned = TuneInfrared(g.speed);
    if (tuned != 0) return tuned > 0 ? -1 : 0;  // without an exposure there is no pass
  }
  const InfraredTuning tuning = CurrentInfraredTuning();
  if (WaitInfrared(kInfraredSeconds) != 0) {
    FailureNotice("the infrared lamp does not report being on: no infrared pass");
    return 0;
  }
  if (CheckAbort()) return -1;
  {
    InfraredExposure exposure(tuning);
    SetScanMode(g.speed, DepthCode());
    SetScanWindow(4000, 4000, read.x, 0, read.width, read.length, g.in_bits);
    SetFrame(read.frame_value);
    MovePosition(kMoveHolder, kMoveTo, read.position);
    ProgressText("Reading infrared");
    StartScan();
    if (ReadScan(&g.scan_record, 3, g.in_bits, 1, 4000, nullptr) != 0) return -1;
  }
  if (keep_picture && Cleaner().hold_infrared) {
    if (HoldInfrared(g.scan_record, scan_buffer, g.first_sample) != 0 && !CheckAbort())
      FailureNotice("not enough memory to hold the infrared picture");
  } else if (keep_picture) {
    out->picture.Write(g.scan_record, scan_buffer, g.first_sample, folder,
                       DescribeInfrared(read.frame_number).c_str());
  }
  if (find_defects && !CheckAbort()) {
    ProgressText("Finding dust");
    PictureView view{scan_buffer, g.scan_record.num_scanlines, g.scan_record.bytes_per_scanline,
                     g.scan_record.bits_per_sample == 8 ? 1 : 2, g.first_sample / 3};
    if (FindDefects(view, ClearLevel(tuning), &out->defects, &out->count, &out->rim) == 0)
      out->looked = true;
    else
      FailureNotice("not enough memory to look for dust: the picture is not cleaned");
  }
  FreeScanBuffer(&g.scan_record);
  return CheckAbort() ? -1 : 0;
}

}  // namespace

int ReadInfraredPass(const FrameRead& read, const char* folder, bool keep_picture, bool find_defects,
                     InfraredPass* out) {
  const int result = ReadAndUse(read, folder, keep_picture, find_defects, out);
  SetLamp(kLampOff, kLampOff);
  if (result != 0) return result;
  MovePosition(kMoveHolder, kMoveTo, read.position);
  WaitLamp(kVisibleSeconds);
  return CheckAbort() ? -1 : 0;
}

}  // namespace lumbra
