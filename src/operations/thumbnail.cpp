// The overview picture of the whole film holder, at 160 lines per inch.
#include <string>

#include "acquisition/scan_reader.h"
#include "commands/commands.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"
#include "lumbra.h"
#include "messages/keys.h"
#include "messages/messages.h"
#include "messages/notices.h"
#include "messages/progress.h"
#include "operations/calibration_hint.h"
#include "operations/develop_scan.h"
#include "operations/frame_places.h"
#include "operations/picture_outcome.h"
#include "operations/thumbnail_read.h"
#include "output/output_choice.h"
#include "output/output_names.h"
#include "output/output_space.h"
#include "output/picture_description.h"
#include "output/raw_file.h"
#include "output/tiff_writer.h"

using namespace lumbra;

namespace {

// The thumbnail window's length of the negative holder, the longer one: as
// many lines as it says. Its width of 4000 at 160 lpi gives 160 pixels.
constexpr int kLongerThumbnail = 1480;
constexpr int kThumbnailPixels = 4000 * 160 / 4000;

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
  HintIfUncalibrated();

  // A thumbnail to be developed (here, or by a host from the buffer) is
  // corrected per pixel for what it shows; the converter gets a raw file.
  const bool develops = !g.export_;
  const int read = ReadThumbnail(holder, develops ? Develop().film : DevelopFilm::kNone);
  if (read == kThumbnailNotRead) return;
  NotePictureRead(read);
  if (read == 0) {
    // The frames' places, while the holder is in view.
    if (HolderScan().find) FindFramePlacesInScan(holder);
    ProgressText("Processing");
    const ThumbnailOutputs outputs = ChooseThumbnailOutputs(g);
    if (outputs.raw_after_read) WriteRawFile(p.raw, &g.scan_record);
    if (outputs.tiff_writer) {
      // Under export the writer hands a raw file of the scan to the converter.
      const DevelopFilm film = develops ? Develop().film : DevelopFilm::kNone;
      NoteDevelopOutputs(Develop().film, g.export_ != 0);
      const std::string description = DescribeScan(0);
      PictureNotes notes;
      notes.description = description.c_str();
      notes.raw_pattern = p.raw;
      notes.encoding = DevelopScan(film, ScanKind::kThumbnail);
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
  // The holder is not known yet: room for the longer of the two windows.
  if (!OutputFolderReady() || !ThumbnailOutputsWritable(g, p.picture, p.raw) ||
      !ThumbnailOutputsFit(g, p.picture, p.raw, ReadGeometry{kLongerThumbnail, kThumbnailPixels}))
    return CheckAbort();
  ProgressBegin("Thumbnail");
  Thumbnail(p);
  ControlLed(kLedOff);
  ReleaseUnit();
  EndThumbnailOutcome();
  ProgressEnd();
  return CheckAbort();
}

namespace lumbra {

int ReadThumbnail(int holder, DevelopFilm developed_as) {
  const int length = holder == kHolderNegative ? kLongerThumbnail : 1448;
  WaitLamp(15);
  if (StepPoint()) return kThumbnailNotRead;
  SetFrame(1);
  MovePosition(kMoveHead, kMoveHome, 0);
  if (StepPoint()) return kThumbnailNotRead;
  ExecuteAfAe(kAfAeFocusTo, 0, 0, 128, 0, 0);
  SetThumbnailWindow(160, 160, 0, 0, 4000, length, g.in_bits);
  if (StepPoint()) return kThumbnailNotRead;
  if (SetScanMode(g.speed, DepthCode()) != 0) {
    FailureNotice("the scanner refused the thumbnail's scan mode; no thumbnail was made");
    return kThumbnailNotRead;
  }
  if (StepPoint()) return kThumbnailNotRead;

  ProgressText("Reading");
  StartThumbnailScan();
  const ThumbnailCorrection correction(developed_as);
  return ReadScan(&g.scan_record, 3, g.in_bits, 1, 160, nullptr);
}

}  // namespace lumbra
