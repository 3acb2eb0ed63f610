/*
 * Plans a scan from its window settings and then synthesises its raw lines on demand. PlanScan
 * sizes the window, picks the sample layout, fixes the carriage path along the holder, and builds
 * per-colour response, dark and noise tables before marking the Scan active. GenerateLine paints
 * each colour row from the holder through PaintBlurred, folds in infrared light, and turns light
 * into samples with seeded noise through Convert and Store. ReadScanData hands the bytes out in
 * order for any read size and keeps a line that a read boundary cuts in partial. For a given lamp
 * light, a line's noise depends only on noise_seed, the line and the colour, so a regenerated line
 * repeats its bytes.
 */
#include "scan.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "physics.h"

namespace vscan {

// Length counts 1/4000 inch, or kThumbnailUnitInch units for a thumbnail; the lines are inches
// times y_res, truncated. The 1e-9 keeps an exact product from truncating one short through
// rounding. Example: length 4000 at y_res 2000 is 1 inch, so 2000 lines.
uint32_t WindowLines(bool thumbnail, uint32_t length, int y_res) {
  double inch = thumbnail ? length * phys::kThumbnailUnitInch : length / 4000.0;
  return static_cast<uint32_t>(inch * y_res + 1e-9);
}

// The product is taken in 64 bits so that width times x_res cannot overflow, then truncated: width
// 4000 at 2700 dpi gives 2700 pixels, and width 1 at 2000 gives 0.
uint32_t WindowPixels(uint32_t width, int x_res) {
  return static_cast<uint32_t>(static_cast<uint64_t>(width) * x_res / 4000);
}

bool PlanScan(const ScanSettings& st, const Sensor& sensor, const Holder& holder,
              uint32_t noise_seed, Scan* scan) {
  // Cleared first so that a refused plan leaves no scan running.
  scan->active = false;
  scan->lines = WindowLines(st.thumbnail, st.length, st.y_res);
  scan->pixels = static_cast<int>(WindowPixels(st.width, st.x_res));
  // A window too small for one line or one pixel plans nothing and returns false.
  if (scan->lines == 0 || scan->pixels == 0) return false;
  // Reference pixels are masked cells sent ahead of the image pixels on every line, unless format
  // bit 0x20 drops them.
  scan->ref_pixels = (st.format & kFormatNoReference) ? 0 : phys::kMaskedCells;
  scan->layout = static_cast<SampleLayout>(st.format & 3);
  scan->bytes_per_sample = scan->layout == SampleLayout::k8 ? 1 : 2;
  const int n = scan->ref_pixels + scan->pixels;
  // Each pixel carries three interleaved colour samples, because Convert stores at k * 3 + c.
  // Example: 1000 pixels, no reference, two-byte samples gives 6000 bytes.
  scan->line_bytes = static_cast<uint32_t>(n * 3 * scan->bytes_per_sample);
  scan->total_bytes = static_cast<uint64_t>(scan->line_bytes) * scan->lines;
  scan->delivered = 0;
  scan->partial.assign(scan->line_bytes, 0);
  // -1 means no line is cached in partial yet.
  scan->partial_line = -1;
  scan->noise_seed = noise_seed;

  // Cells per output pixel: x_res 2000 gives 2.
  const double pitch = 4000.0 / st.x_res;
  BuildGrid(scan->pixels, st.x, pitch, holder, &scan->grid);

  // Along the holder: a window ends at the carriage position, and a forward
  // scan runs from there towards home, a reverse one back out to it (so a
  // reverse read after a forward exposure pass needs no return trip). A
  // thumbnail pass starts at the holder's thumbnail origin near home whatever
  // the carriage position, so it always runs outwards; the negative tuning
  // relies on that, reading the film base after frame 1 near the end of its
  // forward thumbnail pass.
  const double step = phys::kUnitsPerInch / st.y_res;
  const double span = scan->lines * step;
  double start;
  if (st.thumbnail)
    start = phys::kThumbnailStart + st.y * phys::kThumbnailUnitInch * phys::kUnitsPerInch;
  else
    start = st.carriage - st.length / phys::kCellsPerUnit + st.y / phys::kCellsPerUnit;
  scan->carriage_offset = st.carriage_offset;
  if (st.carriage_offset != 0) start += st.carriage_offset / phys::kCellsPerUnit;
  const bool outwards = st.thumbnail || st.reverse;
  scan->line_step = outwards ? step : -step;
  scan->first_position = outwards ? start + step / 2 : start + span - step / 2;
  scan->row_pitch = phys::kRowPitchInch * phys::kUnitsPerInch;

  // A blur under half a cell along the film is ignored.
  scan->blur_units = st.blur_cells >= 0.5 ? st.blur_cells / phys::kCellsPerUnit : 0.0;
  // Across the film the radius is rounded to whole pixels: 3 cells at pitch 2 gives lround(1.5) =
  // 2.
  scan->blur_pixels = static_cast<int>(std::lround(st.blur_cells / pitch));

  // Speed is held at 1 or more and halved, so the default of 2 gives an exposure of 1.
  const double exposure = std::max(st.speed, 1) / 2.0;
  for (int c = 0; c < 3; ++c) {
    const double gain = phys::GainFactor(st.gain[c]);
    const int code = st.offset_code[c];
    // Bit 8 is the sign and the low byte the size in kOffsetStep units: 0x105 gives -5 steps.
    const double offset = ((code & 0x100) ? -1.0 : 1.0) * (code & 0xFF) * phys::kOffsetStep;
    const double response = phys::kShutterResponse[c] * st.shutter[c] * exposure * gain;
    // GenerateLine scales the infrared light by this ratio so that the visible response in a also
    // serves for infrared.
    scan->infrared[c] = static_cast<float>(phys::kInfraredResponse[c] / phys::kShutterResponse[c]);
    scan->a[c].assign(n, 0.0f);
    scan->b[c].assign(n, 0.0f);
    for (int k = 0; k < n; ++k) {
      int dark_index;
      if (k < scan->ref_pixels) {
        dark_index = k;  // masked cells see no light
      } else {
        // The centre of output pixel k in cells; clamping repeats the edge cell for a window that
        // reaches past the image.
        double u = st.x + (k - scan->ref_pixels + 0.5) * pitch;
        int cell = std::clamp(static_cast<int>(u), 0, phys::kImageCells - 1);
        dark_index = phys::kMaskedCells + cell;
        scan->a[c][k] =
            static_cast<float>(response * sensor.illumination[cell] * sensor.prnu[c][cell]);
      }
      // Image pixels take the dark level of their cell, which sits after the masked cells in the
      // dark table.
      scan->b[c][k] = static_cast<float>((sensor.dark[c][dark_index] + offset) * gain);
    }
    // Noise by 32-count bucket of the output level: the centre i * 32 + 16, divided by gain, is
    // the signal before gain, and the noise is gain * sqrt(read noise squared + level * shot
    // noise). Convert picks the bucket by v >> 5.
    scan->sigma[c].resize(1024);
    for (int i = 0; i < 1024; ++i) {
      double level = std::max(0.0, (i * 32.0 + 16.0) / gain);
      scan->sigma[c][i] = static_cast<float>(
          gain * std::sqrt(phys::kReadNoise * phys::kReadNoise + level * phys::kShotNoisePerCount));
    }
  }
  scan->row.resize(scan->pixels);
  scan->ir_row.resize(scan->pixels);
  // One extra float, because PaintBlurred keeps n + 1 prefix sums in tmp.
  scan->tmp.resize(scan->pixels + 1);
  scan->active = true;
  return true;
}

namespace {

// Paints one band at holder position h into row. tmp holds the second along-film sample first and
// only then the prefix sums, so the across-film pass must follow the along-film one.
void PaintBlurred(Scan* s, const Holder& holder, bool present, double h, int band, float* row) {
  const int n = s->pixels;
  if (s->blur_units > 0) {
    // Out of focus along the film: average three positions.
    float* tmp = s->tmp.data();
    PaintLine(holder, present, h - s->blur_units, band, s->grid, row);
    PaintLine(holder, present, h + s->blur_units, band, s->grid, tmp);
    for (int i = 0; i < n; ++i) row[i] += tmp[i];
    PaintLine(holder, present, h, band, s->grid, tmp);
    for (int i = 0; i < n; ++i) row[i] = (row[i] + tmp[i]) * (1.0f / 3.0f);
  } else {
    PaintLine(holder, present, h, band, s->grid, row);
  }
  if (s->blur_pixels >= 1) {
    // And across it: a box of 2r + 1 pixels, shortened at the ends.
    float* sum = s->tmp.data();
    sum[0] = 0;
    // sum[i] is the total of row[0] to row[i - 1].
    for (int i = 0; i < n; ++i) sum[i + 1] = sum[i] + row[i];
    const int r = s->blur_pixels;
    for (int i = 0; i < n; ++i) {
      // The window is clipped at the ends and divided by its real count: for r = 2 at i = 0 it
      // averages 3 pixels.
      int lo = std::max(0, i - r), hi = std::min(n, i + r + 1);
      row[i] = (sum[hi] - sum[lo]) / static_cast<float>(hi - lo);
    }
  }
}

// The 8-bit layout keeps adc >> 6, k14 stores adc as it is, and both 16-bit layouts shift it left
// by 2. Big-endian writes the high byte first, while the others copy in host order. index counts
// samples, so two-byte layouts write at 2 * index.
template <SampleLayout kLayout>
void Store(uint8_t* out, int index, int adc) {
  if constexpr (kLayout == SampleLayout::k8) {
    out[index] = static_cast<uint8_t>(adc >> 6);
  } else {
    uint16_t v = kLayout == SampleLayout::k14 ? static_cast<uint16_t>(adc)
                                              : static_cast<uint16_t>(adc << 2);
    if constexpr (kLayout == SampleLayout::k16BigEndian) {
      out[2 * index] = static_cast<uint8_t>(v >> 8);
      out[2 * index + 1] = static_cast<uint8_t>(v);
    } else {
      std::memcpy(out + 2 * index, &v, 2);
    }
  }
}

// Each sample is light times the lamp level times a plus b, plus a normal deviate scaled by that
// level's sigma, then rounded and held to 0 to kAdcMax. The xorshift state must not be 0, because
// it would stay 0.
template <SampleLayout kLayout>
void Convert(const Scan& s, const Sensor& sensor, int c, const float* light, float lamp,
             uint32_t rng, uint8_t* out) {
  const float* a = s.a[c].data();
  const float* b = s.b[c].data();
  const float* sigma = s.sigma[c].data();
  const float* gauss = sensor.gauss.data();
  const int n = s.ref_pixels + s.pixels;
  const int ref = s.ref_pixels;
  for (int k = 0; k < n; ++k) {
    float t = k < ref ? 0.0f : light[k - ref] * lamp;
    float v = t * a[k] + b[k];
    // The bucket comes from the level before the noise is added.
    int bucket = std::clamp(static_cast<int>(v) >> 5, 0, 1023);
    rng ^= rng << 13;
    rng ^= rng >> 17;
    rng ^= rng << 5;
    // The top kGaussBits bits of the state pick one of the 1 << kGaussBits table entries.
    v += gauss[rng >> (32 - kGaussBits)] * sigma[bucket];
    int adc = v <= 0.0f ? 0 : std::min(static_cast<int>(v + 0.5f), phys::kAdcMax);
    Store<kLayout>(out, k * 3 + c, adc);
  }
}

}  // namespace

void GenerateLine(Scan* s, const Sensor& sensor, const Holder& holder, bool present,
                  uint32_t line, LampLight light, uint8_t* out) {
  const double p = s->first_position + s->line_step * line;
  for (int c = 0; c < 3; ++c) {
    // Green and blue lie one and two pitches further out than red: moving
    // towards home red sees a film line first, moving outwards blue does.
    const double h = p + c * s->row_pitch;
    float* row = s->row.data();
    // Without infrared light the visible lamp level is passed to Convert as its lamp factor.
    float l = static_cast<float>(light.visible);
    if (light.infrared > 0) {
      // The row sees both lights: fold them into one light level per pixel.
      if (l > 0)
        PaintBlurred(s, holder, present, h, c, row);
      else
        std::fill(s->row.begin(), s->row.end(), 0.0f);
      float* ir = s->ir_row.data();
      PaintBlurred(s, holder, present, h, kInfrared, ir);
      // With infrared, row becomes visible times row plus infrared times the ratio times the
      // infrared row. l is then 1, because both lamp levels are already applied. With the visible
      // lamp off its band is left unpainted.
      const float k = static_cast<float>(light.infrared) * s->infrared[c];
      for (int i = 0; i < s->pixels; ++i) row[i] = row[i] * l + ir[i] * k;
      l = 1.0f;
    } else {
      PaintBlurred(s, holder, present, h, c, row);
    }
    // line * 3 + c + 1 differs for each line and colour, mixed with the scan's seed; | 1 keeps the
    // xorshift state nonzero.
    uint32_t rng = Mix32(s->noise_seed ^ Mix32(line * 3u + c + 1u)) | 1u;
    // Picking the template here keeps the layout test out of the per-sample loop.
    switch (s->layout) {
      case SampleLayout::k14: Convert<SampleLayout::k14>(*s, sensor, c, s->row.data(), l, rng, out); break;
      case SampleLayout::k16BigEndian: Convert<SampleLayout::k16BigEndian>(*s, sensor, c, s->row.data(), l, rng, out); break;
      case SampleLayout::k16: Convert<SampleLayout::k16>(*s, sensor, c, s->row.data(), l, rng, out); break;
      case SampleLayout::k8: Convert<SampleLayout::k8>(*s, sensor, c, s->row.data(), l, rng, out); break;
    }
  }
}

uint32_t ReadScanData(Scan* s, const Sensor& sensor, const Holder& holder, bool present,
                      LampLight light, uint8_t* out, uint32_t length) {
  uint32_t done = 0;
  // Ends when the caller's length is full or the whole scan is delivered.
  while (done < length && s->delivered < s->total_bytes) {
    uint32_t line = static_cast<uint32_t>(s->delivered / s->line_bytes);
    uint32_t offset = static_cast<uint32_t>(s->delivered % s->line_bytes);
    uint32_t n = std::min(s->line_bytes - offset, length - done);
    if (offset == 0 && n == s->line_bytes) {
      GenerateLine(s, sensor, holder, present, line, light, out + done);
    } else {
      if (s->partial_line != line) {
        GenerateLine(s, sensor, holder, present, line, light, s->partial.data());
        s->partial_line = line;
      }
      std::memcpy(out + done, s->partial.data() + offset, n);
    }
    done += n;
    s->delivered += n;
  }
  // Once the scan is complete the Scan is no longer active and later calls return 0.
  if (s->delivered >= s->total_bytes) s->active = false;
  return done;
}

double CarriageOffset(uint32_t seed, uint64_t scan_number, double max_cells) {
  // A zero or negative bound gives no offset.
  if (max_cells <= 0) return 0.0;
  // The two halves of the 64-bit scan number are folded into 32 bits.
  const uint32_t n = static_cast<uint32_t>(scan_number) ^ static_cast<uint32_t>(scan_number >> 32);
  Rng rng{Mix32(seed ^ 0xCA7A1A6EU) ^ Mix32(n)};
  // Uniform lies in (0, 1), so the result lies strictly between -max_cells and max_cells.
  return max_cells * (2.0 * rng.Uniform() - 1.0);
}

}  // namespace vscan
