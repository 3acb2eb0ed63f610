// The overview picture of the whole film holder, at 160 lines per inch.
#include <string>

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
#include "output/output_names.h"
#include "output/picture_description.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"

using namespace lumbra;

namespace {

// The steps up to the end sequence; returning ends the operation.
void Thumbnail(const ScanPatterns& p) {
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
  const int length = holder == kHolderNegative ? 1480 : 1448;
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
    if (outputs.raw_after_read) WriteRawFile(p.raw, &g.scan_record);
    if (outputs.tiff_writer) {
      const std::string description = DescribeScan(0);
      PictureNotes notes;
      notes.description = description.c_str();
      notes.raw_pattern = p.raw;
      WriteScanTiff(p.picture, &g.scan_record, 160, nullptr, &notes);
    }
  }
  StepPoint();
}

}  // namespace

extern "C" LUMBRA_EXPORT int LUM_Thumbnail(const char* pattern) {
  if (!pattern) pattern = g.thumb_name;
  ScanPatterns p;
  ResolveScanPatterns(pattern, 0, &p);
  // Refused before any command: a scan that cannot be stored is not begun.
  if (!OutputFolderReady() || !ThumbnailOutputsWritable(g, p.picture, p.raw)) return CheckAbort();
  ProgressBegin("Thumbnail");
  Thumbnail(p);
  ControlLed(kLedOff);
  ReleaseUnit();
  EndThumbnailOutcome();
  ProgressEnd();
  return CheckAbort();
}
