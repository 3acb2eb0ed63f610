// The overview picture of the whole film holder, at 160 lines per inch.
#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/develop_scan.h"
#include "operations/picture_outcome.h"
#include "output/output_choice.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"

using namespace lumbra;

namespace {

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
  // A thumbnail to be developed (here, or by a host from the buffer) is
  // corrected per pixel for what it shows; the converter gets a raw file.
  const bool develops = !g.export_;
  int read;
  {
    const ThumbnailCorrection correction(develops ? Develop().film : DevelopFilm::kNone);
    read = ReadScan(&g.scan_record, 3, g.in_bits, 1, 160, nullptr);
  }
  NotePictureRead(read);
  if (read == 0) {
    ProgressText("Processing");
    const ThumbnailOutputs outputs = ChooseThumbnailOutputs(g);
    if (outputs.raw_after_read) WriteRawFile(g.raw_name, &g.scan_record);
    if (outputs.tiff_writer) {
      // Under export the writer hands a raw file of the scan to the converter.
      const DevelopFilm film = develops ? Develop().film : DevelopFilm::kNone;
      NoteDevelopOutputs(Develop().film, g.export_ != 0);
      WriteScanTiff(pattern, &g.scan_record, 160, nullptr, DevelopScan(film, ScanKind::kThumbnail));
    }
  }
  StepPoint();
}

}  // namespace

extern "C" LUMBRA_EXPORT int LUM_Thumbnail(const char* pattern) {
  if (!pattern) pattern = g.thumb_name;
  // Refused before any command: a scan that cannot be stored is not begun.
  if (!ThumbnailOutputsWritable(g, pattern)) return CheckAbort();
  ProgressBegin("Thumbnail");
  Thumbnail(pattern);
  ControlLed(kLedOff);
  ReleaseUnit();
  EndThumbnailOutcome();
  ProgressEnd();
  return CheckAbort();
}
