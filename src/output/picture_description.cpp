/*
 * Builds the text of a scan picture's description tag from the settings in force: g, Develop(),
 * Cleaner() and HolderScan(). Each helper in the unnamed namespace yields one clause: the holder,
 * the sample encoding, the exposure and the calibration. DescribeScan joins these clauses with ";
 * ", and for frames it adds the cleaner, find and crop clauses. Nothing here changes any setting.
 */
#include "output/picture_description.h"

#include <cstdarg>
#include <cstdio>

#include "job/cleaner_settings.h"
#include "job/develop_settings.h"
#include "job/globals.h"
#include "job/holder.h"
#include "job/holder_settings.h"

namespace lumbra {

namespace {

// The format attribute lets the compiler check each call's arguments against its format string, as
// it does for printf.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf cuts longer text to 255 characters plus the terminator.
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

std::string Holder() {
  switch (g.film_status.film_holder) {
    case kHolderNegative: return "the negative holder; negative film";
    case kHolderPositive: return "the slide holder; slide film";
    default: return "no known holder";
  }
}

std::string Encoding() {
  // An output table is consulted only for 16-bit scans, so an 8-bit scan is never described as
  // going through out8 or out8i.
  const uint8_t* table = g.scan_record.bits_per_sample == 16 ? OutTable() : nullptr;
  const int in = g.in_bits;
  // 16 only when a 16-bit scan has no table; with bits_per_sample 16 and OutTable() giving out8,
  // bits is 8.
  const int bits = g.scan_record.bits_per_sample == 16 && !table ? 16 : 8;
  // A developed film returns its own clause; kNone breaks out to the as-scanned descriptions
  // below.
  switch (Develop().film) {
    case DevelopFilm::kNone: break;
    case DevelopFilm::kSlide:
      return Format("%d-bit sRGB developed from slide film, from %d-bit samples", bits, in);
    case DevelopFilm::kColourNegative:
      return Format("%d-bit sRGB developed from colour negative film, from %d-bit samples", bits, in);
    case DevelopFilm::kBwNegative:
      return Format("%d-bit grey (sRGB curve) developed from black-and-white negative film, from %d-bit samples",
                    bits, in);
  }
  // 8-bit input is described as linear before any table is looked at.
  if (in == 8) return "8-bit linear RGB from 8-bit samples";
  if (table == g.out8) return Format("8-bit RGB through out8 from %d-bit samples", in);
  if (table == g.out8i) return Format("8-bit RGB through out8i (inverted) from %d-bit samples", in);
  // Reached with no output table in force.
  return Format("16-bit linear RGB from %d-bit samples", in);
}

std::string Exposure(bool frame) {
  // Automatic exposure is only ever named for frames; the thumbnail always says plain speed.
  std::string e = frame && g.ae ? "exposure: automatic, speed " : "exposure: speed ";
  e += Format("%d, shutter R %d G %d B %d", g.speed, g.shutter[0], g.shutter[1], g.shutter[2]);
  // Gains are in 256ths, so 256 is unity and is left out; 384 prints as 1.50.
  if (g.boost[0] != 256 || g.boost[1] != 256 || g.boost[2] != 256)
    e += Format(", gain R %.2f G %.2f B %.2f", g.boost[0] / 256.0, g.boost[1] / 256.0, g.boost[2] / 256.0);
  return e;
}

std::string Calibration() { return g.neg_mode ? "; calibrated for negatives" : ""; }

}  // namespace

std::string DescribeScan(int frame_number) {
  // Zero or a negative number gives the thumbnail text at 160 lpi, without the pass, infrared,
  // cleaning, find or crop clauses.
  if (frame_number <= 0)
    return "Thumbnail of " + Holder() + ", 160 lpi; " + Encoding() + "; " + Exposure(false) +
           Calibration();
  const CleanerSettings& c = Cleaner();
  std::string d = Format("Frame %d of ", frame_number) + Holder() + ", 4000 lpi; " + Encoding() +
                  "; " + Exposure(true) + Calibration();
  // 1 gives "1 pass", 2 gives "2 passes".
  d += Format("; %d pass%s", c.passes, c.passes == 1 ? "" : "es");
  d += c.infrared ? "; infrared picture written" : "; no infrared picture";
  d += c.clean ? "; dust cleaned by infrared" : "; no dust cleaning";
  if (HolderScan().find) d += "; find on";
  if (HolderScan().crop) d += "; crop on";
  return d;
}

std::string DescribeInfrared(int frame_number) {
  return Format("Infrared of frame %d of ", frame_number) + Holder() +
         ", 4000 lpi; 16-bit linear grey, the mean of the three colour rows";
}

}  // namespace lumbra
