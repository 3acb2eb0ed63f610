// The overview picture of the whole film holder, at 160 lines per inch.
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/picture_outcome.h"
#include "output/output_choice.h"
#include "output/output_space.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"

using namespace lumbra;

namespace {

// The thumbnail window's length of the negative holder, the longer one: as
// many lines as it says. Its width of 4000 at 160 lpi gives 160 pixels.
constexpr int kLongerThumbnail = 1480;
constexpr int kThumbnailPixels = 4000 * 160 / 4000;

// The steps up to the end sequence; returning ends the operation.
void Thumbnail(const char* pattern) {
  BeginPictureOutcome();
  ReserveUnit();
  ControlLed(kLedBlinking);
  TestUnitReady();
  GetFilmStatus(&g.film_status);
  const int holder = g.film_status.film_holder;
  if (holder == kHolderNone) {
    Message("No film holder\r\n");
    NoteNoHolder();
    return;
  }
  const int length = holder == kHolderNegative ? kLongerThumbnail : 1448;
  HintIfUncalibrated();

  WaitLamp(15);
  if (StepPoint()) return;
  SetFrame(1);
  MovePosition(kMoveHead, kMoveHome, 0);
  if (StepPoint()) return;
  ExecuteAfAe(kAfAeFocusTo, 0, 0, 128, 0, 0);
  SetThumbnailWindow(160, 160, 0, 0, 4000, length, g.in_bits);
  if (StepPoint()) return;
  if (SetScanMode(g.speed, DepthCode()) != 0) {
    FailureNotice("the scanner refused the thumbnail's scan mode; no thumbnail was made");
    return;
  }
  if (StepPoint()) return;

  ProgressText("Reading");
  StartThumbnailScan();
  const int read = ReadScan(&g.scan_record, 3, g.in_bits, 1, 160, nullptr);
  NotePictureRead(read);
  if (read == 0) {
    ProgressText("Processing");
    const ThumbnailOutputs outputs = ChooseThumbnailOutputs(g);
    if (outputs.raw_after_read) WriteRawFile(g.raw_name, &g.scan_record);
    if (outputs.tiff_writer) WriteScanTiff(pattern, &g.scan_record, 160);
  }
  StepPoint();
}

}  // namespace

extern "C" LUMBRA_EXPORT int LUM_Thumbnail(const char* pattern) {
  if (!pattern) pattern = g.thumb_name;
  // Refused before any command: a scan that cannot be stored is not begun.
  // The holder is not known yet: room for the longer of the two windows.
  if (!ThumbnailOutputsWritable(g, pattern) ||
      !ThumbnailOutputsFit(g, pattern, ReadGeometry{kLongerThumbnail, kThumbnailPixels}))
    return CheckAbort();
  ProgressBegin("Thumbnail");
  Thumbnail(pattern);
  ControlLed(kLedOff);
  ReleaseUnit();
  EndThumbnailOutcome();
  ProgressEnd();
  return CheckAbort();
}
