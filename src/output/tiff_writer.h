// The picture of a scan: the buffer turned by a quarter turn into an RGB (or,
// developed from black-and-white film, a grey) TIFF.
#pragma once

#include "job/scan_record.h"
#include "output/output_names.h"
#include "output/picture_encoding.h"

namespace lumbra {

// What an operation tells the writer beyond the pattern.
struct PictureNotes {
  const char* description = nullptr;  // the picture's description tag; none when null
  NameRule rule = NameRule::kSpecified;  // how the pattern names the file
  const char* raw_pattern = nullptr;  // the raw file of an export hand-over; null: raw_name
  // What the buffer's samples are: as scanned (linear), or developed
  // (sRGB-encoded, in colour or grey), which 8-bit output only cuts to 8
  // bits and a grey one writes with one sample per pixel. The file's own
  // encoding, which its profile describes, follows from it (FileEncoding).
  PictureEncoding encoding = PictureEncoding::kLinearRgb;
};

// Writes the scan buffer described by record as a TIFF under the next free
// name from pattern (see NextFreeName), registering the colours when the read
// did not, dropping the reference pixels and mapping 16-bit samples through
// the output table in force. With export set it hands over to ExportScan
// instead. lpi is stored into the record when it has none. The picture gets
// its name only when complete (see StagedFile): an abort during the rows
// leaves no file ("** File NAME not written") and the name free for the
// next one. Returns the result of CheckAbort, or -1 when there is nothing to
// write or the file cannot be created or written (with a message saying
// which). When name is given (kNameSize bytes) it receives the name of the
// picture made, or stays empty when none was. The picture says lpi per inch
// (the record's own lpi when it has one), carries the profile of its
// encoding and the tags of output/picture_tags.h, and is Deflate-compressed
// when the zip setting is on.
int WriteScanTiff(const char* pattern, ScanRecord* record, int lpi, char* name = nullptr,
                  const PictureNotes* notes = nullptr);

}  // namespace lumbra
