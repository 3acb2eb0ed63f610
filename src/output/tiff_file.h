// libtiff on a stdio stream of the caller's (see StagedFile): every failed
// write is remembered, a picture given up writes nothing more, and rows that
// lie side by side in memory reach the file system as one large write, made
// on a thread of its own while the caller prepares the next rows.
#pragma once
#include <tiffio.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "output/picture_tags.h"
#include "platform/staged_file.h"

namespace lumbra {

class BackgroundWriter;  // tiff_file.cpp
class StripDeflater;     // output/strip_deflate.h

struct TiffOutput {
  TiffOutput();
  ~TiffOutput();
  TiffOutput(const TiffOutput&) = delete;
  TiffOutput& operator=(const TiffOutput&) = delete;

  TIFF* tiff = nullptr;
  std::FILE* file = nullptr;
  bool failed = false;   // a write, seek or the flush of the stream failed
  int error = 0;         // the system's error number of the first failure
  bool discard = false;  // given up: what libtiff still writes goes nowhere
  // The stream as libtiff sees it; data held back or being written is
  // already counted.
  uint64_t pos = 0;
  uint64_t size = 0;
  // Memory the caller keeps unchanged while rows from there may still be
  // written (see TiffOutputFlush): such rows are gathered instead of written
  // at once.
  const uint8_t* hold_begin = nullptr;
  const uint8_t* hold_end = nullptr;
  const uint8_t* held = nullptr;
  size_t held_bytes = 0;
  std::unique_ptr<BackgroundWriter> writer;  // started with the first gathered rows
  // Deflate: one compressor per core, and the rows a band compressed ahead
  // (rows first_row .. first_row + rows_ready - 1): strip j of the band is
  // strip_bytes[j] bytes at strip_at[j], in one half of packed, the halves
  // taking turns band by band so that one is written in the background
  // while the next band is compressed into the other; a row that did not
  // fit there is in strips[j].
  std::unique_ptr<StripDeflater> deflaters[2];
  std::vector<uint8_t> packed;
  size_t packed_half_bytes = 0;
  int packed_half = 0;
  std::vector<const uint8_t*> strip_at;
  std::vector<size_t> strip_bytes;
  std::vector<std::vector<uint8_t>> strips;
  uint32_t first_row = 0;
  uint32_t rows_ready = 0;
};

// Opens a TIFF for writing on f, which must be empty and stays the caller's.
// Returns 0, or -1 when libtiff refuses.
int TiffOutputOpen(TiffOutput* out, std::FILE* f, const char* name);

// The fields of every picture we write: RGB (or, with one sample, grey),
// contiguous, one row per strip, uncompressed or, with zip, Deflate with the
// horizontal predictor; and the picture's tags (resolution per inch,
// profile, scanner, program, time, description).
void TiffSetFields(TiffOutput* out, uint32_t width, uint32_t length, int bits, int samples,
                   const PictureTags& tags, bool zip = false);

// The most bytes a picture of width x length pixels of samples samples of
// bits bits takes on the disk, with or without zip, tags and profile
// included: for a check of the free space before a scan. (Deflate strips
// of a photograph are smaller than the rows; the bound allows for strips
// that do not compress at all.)
uint64_t TiffBytesAtMost(uint32_t width, uint32_t length, int bits, int samples, bool zip);

// With zip: compresses the n rows at rows (one every stride bytes, each
// row_bytes long, rows r0 .. r0 + n - 1 of the picture) ahead of their
// writes, on two cores. The rows are changed (the predictor works in
// place). Without zip, or where no second thread can be had, nothing or
// less is done ahead and TiffWriteRow compresses what is left.
void TiffCompressRows(TiffOutput* out, uint32_t r0, uint8_t* rows, size_t stride, size_t row_bytes,
                      int n);

// Rows from [begin, end) may be held back and written later.
void TiffOutputHold(TiffOutput* out, const uint8_t* begin, const uint8_t* end);

// Hands the rows held so far to the background write and returns once the
// rows handed over before them have reached the stream: from then on only
// the rows of this call are still being read. A caller that alternates
// between two stretches of memory fills one while the other is written.
void TiffOutputFlush(TiffOutput* out);

// Writes picture row r as its own strip. With one row per strip and no
// compression the strip's bytes are the row's samples as they are, so the
// row goes straight from our memory to the stream; with zip the row is
// compressed (ahead by TiffCompressRows, or here, changing it). -1 on failure.
int TiffWriteRow(TiffOutput* out, uint32_t r, uint8_t* row, size_t bytes);

// Ends the TIFF (its directory written, the background write done, the
// stream flushed); true when everything reached the stream.
bool TiffOutputClose(TiffOutput* out);

// Ends a TIFF written through file: closes it and gives the file its final
// name. write_failed: a row was not written. 0; or the system's error number
// of the first failure, with the TIFF and the file given up.
int TiffOutputCommit(TiffOutput* out, platform::StagedFile* file, bool write_failed);

// Gives the TIFF up: rows held back are dropped, the background write is
// waited for, and nothing more is written. The caller then removes the file.
// What the destructor does with a TIFF that was not closed.
void TiffOutputDiscard(TiffOutput* out);

}  // namespace lumbra
