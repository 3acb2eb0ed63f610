/*
 * Sets the descriptive tags of a TIFF being written: resolution, the ICC profile of the encoding,
 * scanner Make and Model, Software, DateTime and the description. The same facts are written again
 * as an XMP packet. Moment reads the clock once per file, or the SOURCE_DATE_EPOCH value, and that
 * one moment feeds both the TIFF date and the XMP dates.
 */
#include "output/picture_tags.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "job/scanner_identity.h"

#ifndef LUMBRA_VERSION
// A build without LUMBRA_VERSION still compiles and names the version "unknown".
#define LUMBRA_VERSION "unknown"
#endif

namespace lumbra {

namespace {

// The literals join at compile time into one constant string.
constexpr const char* kSoftware = "lumbra " LUMBRA_VERSION;

// The moment the tags give, broken down; utc tells whether it is UTC.
std::tm Moment(bool* utc) {
  std::time_t t = std::time(nullptr);
  *utc = false;
  // Only a whole, non-negative decimal number is taken; "12abc" or "-5" is ignored and local time
  // kept.
  if (const char* fixed = std::getenv("SOURCE_DATE_EPOCH")) {
    char* end = nullptr;
    const long long v = std::strtoll(fixed, &end, 10);
    if (end != fixed && *end == '\0' && v >= 0) {
      t = static_cast<std::time_t>(v);
      *utc = true;
    }
  }
  std::tm tm{};
  // gmtime_r and localtime_r are the POSIX reentrant forms, which fill tm rather than a shared
  // static.
  if (*utc)
    gmtime_r(&t, &tm);
  else
    localtime_r(&t, &tm);
  return tm;
}

// Every attribute in the packet is quoted with double quotes, so the apostrophe is left as it is.
std::string Escape(const std::string& text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace

std::string TiffDateTime(const std::tm& tm) {
  char text[32];
  // TIFF's DateTime separates the date with colons, unlike ISO 8601.
  std::strftime(text, sizeof text, "%Y:%m:%d %H:%M:%S", &tm);
  return text;
}

std::string XmpDateTime(const std::tm& tm, bool utc) {
  char text[40];
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &tm);
  std::string s = text;
  if (utc) return s + "Z";
  // tm_gmtoff is seconds east of UTC; -19800 s becomes -330 minutes and prints "-05:30". labs
  // keeps the minutes positive.
  const long offset = tm.tm_gmtoff / 60;
  std::snprintf(text, sizeof text, "%c%02ld:%02ld", offset < 0 ? '-' : '+', std::labs(offset) / 60,
                std::labs(offset) % 60);
  return s + text;
}

std::string XmpPacket(const PictureTags& tags, const std::string& when) {
  const ScannerIdentity& scanner = KnownScanner();
  std::string x =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      " <rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "  <rdf:Description rdf:about=\"\"\n"
      "    xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "    xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "    xmlns:tiff=\"http://ns.adobe.com/tiff/1.0/\"\n";
  // An empty vendor or product string leaves its tag out.
  if (scanner.vendor[0]) x += "   tiff:Make=\"" + Escape(scanner.vendor) + "\"\n";
  if (scanner.product[0]) x += "   tiff:Model=\"" + Escape(scanner.product) + "\"\n";
  x += "   xmp:CreatorTool=\"" + Escape(kSoftware) + "\"\n";
  // A scan's creation is its digitizing; when the film was exposed nobody
  // here knows.
  x += "   xmp:CreateDate=\"" + when + "\"\n";
  // The element is left open here, so it can either self-close or take a description child.
  x += "   xmp:ModifyDate=\"" + when + "\"";
  // With no description the Description element closes itself, and no closing tag follows.
  if (tags.description.empty()) {
    x += "/>\n";
  } else {
    x += ">\n   <dc:description>\n    <rdf:Alt>\n     <rdf:li xml:lang=\"x-default\">" +
         Escape(tags.description) + "</rdf:li>\n    </rdf:Alt>\n   </dc:description>\n"
         "  </rdf:Description>\n";
  }
  // end="w" marks the packet as writable in place, as XMP defines.
  x += " </rdf:RDF>\n</x:xmpmeta>\n<?xpacket end=\"w\"?>";
  return x;
}

void TiffSetPictureTags(TIFF* tiff, const PictureTags& tags) {
  TIFFSetField(tiff, TIFFTAG_XRESOLUTION, tags.x_resolution);
  TIFFSetField(tiff, TIFFTAG_YRESOLUTION, tags.y_resolution);
  TIFFSetField(tiff, TIFFTAG_RESOLUTIONUNIT, RESUNIT_INCH);
  // An empty profile means no ICC tag is written.
  const std::vector<uint8_t> profile = PictureProfile(tags.encoding);
  if (!profile.empty())
    TIFFSetField(tiff, TIFFTAG_ICCPROFILE, static_cast<uint32_t>(profile.size()), profile.data());
  const ScannerIdentity& scanner = KnownScanner();
  if (scanner.vendor[0]) TIFFSetField(tiff, TIFFTAG_MAKE, scanner.vendor);
  if (scanner.product[0]) TIFFSetField(tiff, TIFFTAG_MODEL, scanner.product);
  TIFFSetField(tiff, TIFFTAG_SOFTWARE, kSoftware);
  bool utc;
  // Taken once so that the TIFF and XMP dates show the same second.
  const std::tm now = Moment(&utc);
  TIFFSetField(tiff, TIFFTAG_DATETIME, TiffDateTime(now).c_str());
  if (!tags.description.empty()) TIFFSetField(tiff, TIFFTAG_IMAGEDESCRIPTION, tags.description.c_str());
  const std::string xmp = XmpPacket(tags, XmpDateTime(now, utc));
  // The size excludes the string's terminator; libtiff takes a count and a pointer.
  TIFFSetField(tiff, TIFFTAG_XMLPACKET, static_cast<uint32_t>(xmp.size()), xmp.data());
}

}  // namespace lumbra
