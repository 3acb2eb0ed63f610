// The picture a scan buffer makes: its size and the quarter turn that gathers
// its rows, worked out from the scan record as the TIFF writer lays the
// picture out. The writer and any other reader of the picture (a host that
// delivers rows itself) take it from here.
#pragma once
#include <cstdint>

#include "job/scan_record.h"
#include "output/quarter_turn.h"

namespace lumbra {

struct ScanPicture {
  bool valid = false;     // the record describes a buffer of 8- or 16-bit RGB lines
  QuarterTurn turn{};     // turn.rows: the picture's width in pixels
  int height = 0;         // the picture's rows: image pixels per buffer line
  int shift = 0;          // colour line shift still to apply
  long long lines = 0;    // buffer lines that give whole pixels (below 1: none)
};

// The picture of the scan in record, whose buffer is at buffer, leaving out
// the first first_sample / 3 pixels of each line (the reference pixels) and
// mapping 16-bit samples through table (null keeps 16 bits). The shift still
// to apply is that of the record's lpi when the read applied none (a raw file
// was written during it), else 0. Nothing in the record changes. channels 1:
// a grey picture (a developed black-and-white one), one sample per pixel.
ScanPicture PictureOfScan(const ScanRecord& record, const uint8_t* buffer, int first_sample,
                          const uint8_t* table, int channels = 3);

// Whether the picture has at least one pixel to show.
bool PictureHasPixels(const ScanPicture& picture);

}  // namespace lumbra
