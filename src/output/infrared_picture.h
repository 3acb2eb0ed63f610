// The infrared pass as a picture of its own: 16-bit grey, the mean of the
// three colour rows, turned as the colour picture is so that the two lie on
// each other. It is written first under a temporary name in the folder it
// belongs in, and gets its name only once the picture it pairs with has
// one: "-Scan000.tif" gives "-Scan000ir.tif". An infrared file that never
// gets its name (an abort, a failure) is removed.
#pragma once
#include <cstdint>
#include <memory>

#include "job/globals.h"
#include "job/scan_record.h"

namespace lumbra {

// The name that pairs an infrared picture with the file picture: its
// extension (if any) replaced by "ir.tif", or "irN.tif" for number N > 1.
// -1 when it does not fit into kNameSize bytes (out is then empty).
int InfraredName(const char* picture, int number, char* out);

class InfraredFile {
 public:
  InfraredFile() = default;
  ~InfraredFile();
  InfraredFile(const InfraredFile&) = delete;
  InfraredFile& operator=(const InfraredFile&) = delete;

  // Writes the infrared pass that record describes (registered, in buffer;
  // first_sample reference samples start each line) into a new file in
  // folder, with description as its description tag (none when null), and
  // Deflate-compressed under the zip setting. 0, or -1 with the failure
  // noticed.
  int Write(const ScanRecord& record, const uint8_t* buffer, int first_sample, const char* folder,
            const char* description = nullptr);
  bool written() const { return temporary_[0] != '\0'; }

  // Gives the written file the name that pairs it with picture, never over
  // an existing file (InfraredName's numbers then count up). 0, or -1 with
  // the failure noticed; name (kNameSize bytes) receives the name given.
  int Name(const char* picture, char* name);

  // Cuts the written picture to its columns [x0, x1) and rows [y0, y1), as
  // the colour picture it pairs with was cut. 0, or -1 with the failure
  // noticed (the picture is then given up).
  int Cut(int x0, int x1, int y0, int y1);

 private:
  char temporary_[kNameSize] = "";
};

// The infrared picture held in memory, for a host that hands it on itself
// (the SANE backend) rather than taking a file: width x height samples, row
// after row, laid out as the TIFF file would hold them.
struct GreyPicture {
  int width = 0, height = 0;
  std::unique_ptr<uint16_t[]> samples;
};

GreyPicture& HeldInfrared();
// Makes the infrared pass that record describes the held picture, in place
// of any before it. 0, or -1 (no picture, no memory, an abort) with none held.
int HoldInfrared(const ScanRecord& record, const uint8_t* buffer, int first_sample);
// Cuts the held picture to its columns [x0, x1) and rows [y0, y1); nothing
// when none is held or the cut does not lie within it.
void CutHeldInfrared(int x0, int x1, int y0, int y1);

}  // namespace lumbra
