/*
 * Rebuilds the job state from nothing: the settings record is zeroed, then given its defaults, and
 * every settings record kept outside it is reset as well.
 */
#include <cstring>

#include "commands/trace.h"
#include "job/cleaner_settings.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder_settings.h"
#include "job/infrared_tuning.h"
#include "job/output_settings.h"
#include "job/partial_raw.h"
#include "messages/text_field.h"
#include "platform/file.h"

namespace lumbra {

void SetDefaults(uint32_t max_transfer, int data_event) {
  // Zeroing first means every field not set below starts at 0.
  std::memset(&g, 0, sizeof g);
  g.size = kGlobalsSize;
  g.show_progress = 1;
  g.tif = 1;

  // Capped at 64 KiB: a transport offering 131072 gets 65536, one offering 32768 keeps it.
  g.max_transfer = max_transfer > 65536 ? 65536 : max_transfer;
  g.data_event = data_event;

  const int32_t gain[3] = {47, 36, 36}, offset[3] = {-25, -8, -5}, shutter[3] = {750, 352, 235};
  for (int c = 0; c < 3; ++c) {
    g.gain[c] = gain[c];
    g.offset[c] = offset[c];
    g.shutter[c] = shutter[c];
    g.boost[c] = 256;
  }
  g.in_bits = 14;
  g.speed = 2;
  g.max_shutter = 890;
  g.ae_speed = 2;
  g.first_sample = 120;

  platform::CurrentDirectory(g.current_dir, sizeof g.current_dir);

  CopyField(g.raw_name, sizeof g.raw_name, "-Raw0000+.dat");
  CopyField(g.scan_name, sizeof g.scan_name, "-Scan000+.tif");
  CopyField(g.thumb_name, sizeof g.thumb_name, "-Thumb00+.tif");

  // debug lives outside the record, so the memset above does not clear it.
  debug = 0;

  ResetPixelCal();
  BuildOutputTables(2.2, 32);
  // Kept outside the record, but reset with it.
  ResetCleanerSettings();
  ResetHolderSettings();
  ResetOutputSettings();
  ResetDevelopSettings();
  ForgetInfraredTuning();
  SetKeepPartialRaw(false);
}

}  // namespace lumbra
