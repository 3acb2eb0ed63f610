// One scan in progress: its geometry, the per-pixel response tables
// computed when it starts, and the generation of its lines in the order the
// carriage delivers them.
#pragma once
#include <cstdint>
#include <vector>

#include "holder.h"
#include "sensor.h"

namespace vscan {

// Data format byte of the scan mode: bits 0-1 select the sample layout,
// bit 5 drops the reference pixels; other bits are refused.
enum class SampleLayout { k14 = 0, k16BigEndian = 1, k16 = 2, k8 = 3 };
constexpr int kFormatNoReference = 0x20;
inline bool FormatValid(int format) { return (format & ~0x23) == 0; }

struct ScanSettings {
  bool thumbnail = false;
  int x_res = 4000, y_res = 4000;
  uint32_t x = 0, y = 0, width = 4000, length = 5904;
  int format = 0;
  int speed = 2;
  int gain[3] = {0, 0, 0};
  int offset_code[3] = {0, 0, 0};
  int shutter[3] = {0, 0, 0};
  double carriage = 0;     // carriage position when the scan starts
  double carriage_offset = 0;  // cells (1/4000 inch) the scan starts off it (VSCAN_JITTER)
  bool reverse = false;    // frame value bit 0
  double blur_cells = 0;   // focus blur radius
  bool holder_present = true;
};

struct Scan {
  bool active = false;
  uint32_t lines = 0, line_bytes = 0;
  uint64_t total_bytes = 0, delivered = 0;
  int ref_pixels = 0, pixels = 0, bytes_per_sample = 2;
  SampleLayout layout = SampleLayout::k16;
  PixelGrid grid;
  std::vector<float> a[3], b[3];  // per output pixel: light response, dark level
  std::vector<float> sigma[3];    // noise by output level / 32
  float infrared[3] = {0, 0, 0};  // infrared response / visible response, per row
  double carriage_offset = 0;     // cells along the film, from the settings
  double first_position = 0;      // holder position of the red row at line 0
  double line_step = 0;           // signed: negative towards home (a forward scan)
  double row_pitch = 0;           // holder units between colour rows
  double blur_units = 0;
  int blur_pixels = 0;
  uint32_t noise_seed = 0;
  std::vector<float> row, tmp, ir_row;  // scratch
  std::vector<uint8_t> partial;   // a line cut by a READ boundary
  int64_t partial_line = -1;
};

// The light of the two lamps at the moment, relative to their steady levels
// (lamp.h). Each colour row sees visible x its colour's transmission times
// its response, plus infrared x the infrared transmission times its
// infrared response (physics.h).
struct LampLight {
  double visible = 0;
  double infrared = 0;
};

// Prepares a scan from the settings; false when the geometry gives no data.
bool PlanScan(const ScanSettings& settings, const Sensor& sensor, const Holder& holder,
              uint32_t noise_seed, Scan* scan);

// Generates line `line` into out (scan->line_bytes bytes) in the lamps' light.
void GenerateLine(Scan* scan, const Sensor& sensor, const Holder& holder, bool present,
                  uint32_t line, LampLight light, uint8_t* out);

// Copies up to length bytes of the scan's remaining data, in order, into
// out; returns the bytes copied.
uint32_t ReadScanData(Scan* scan, const Sensor& sensor, const Holder& holder, bool present,
                      LampLight light, uint8_t* out, uint32_t length);

// The carriage's start error of scan number `scan_number` (counted from 1 for
// the first scan a device starts) for a device seed: cells (1/4000 inch)
// along the film, uniform in [-max_cells, max_cells]; 0 when max_cells is 0.
// Positive values start the scan further out from home (larger holder
// positions), so a forward scan meets the film that many lines later.
double CarriageOffset(uint32_t seed, uint64_t scan_number, double max_cells);

// Lines (of 1/4000 inch at y_res, or 1/160 inch for thumbnails) and pixels
// a window gives.
uint32_t WindowLines(bool thumbnail, uint32_t length, int y_res);
uint32_t WindowPixels(uint32_t width, int x_res);

}  // namespace vscan
