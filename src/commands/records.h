// The scanner's data records in host byte order. They are packed: several
// multi-byte fields sit at odd offsets, and the records are part of the
// host-visible settings block.
#pragma once
#include <cstddef>
#include <cstdint>

namespace lumbra {

#pragma pack(push, 1)

struct FilmStatus {               // GET FILM STATUS, 28 bytes
  uint8_t film_holder;            // 0 none, 1 negatives, 2 positives
  uint8_t frames;                 // frames the holder carries
  uint16_t film_position;         // carriage position, MOVE POSITION units
  uint8_t frame_bits;             // bits 3-7: the frame value last selected
  uint8_t reserved5[2];
  uint8_t focus_position;
  uint16_t unknown2;
  uint16_t unknown3;
  uint8_t reserved12[16];
};
static_assert(sizeof(FilmStatus) == 28);

struct LampInfo {                 // GET LAMP, 10 bytes
  uint8_t visible_on;
  uint32_t visible_seconds;
  uint8_t infrared_on;
  uint32_t infrared_seconds;
};
static_assert(sizeof(LampInfo) == 10);

struct ScanModeInfo {             // GET SCAN MODE page 20h / DEFINE SCAN MODE, 38 bytes
  uint8_t unknown1[15];           // mode header, page code and length, bytes 6-14
  uint8_t scanning_speed;         // byte 15
  uint8_t unknown2[6];            // bytes 16-21; byte 20 is the data format
  uint8_t gain[3];                // bytes 22-24
  uint16_t offset[3];             // bytes 25-30, sign-magnitude codes
  uint16_t shutter[3];            // bytes 31-36
  uint8_t unknown6;               // byte 37
};
static_assert(sizeof(ScanModeInfo) == 38);

struct WindowDescriptor {         // 64 bytes
  uint8_t window_id;
  uint8_t flags;
  uint16_t x_res;
  uint16_t y_res;
  uint32_t x;
  uint32_t y;
  uint32_t width;
  uint32_t length;
  uint8_t brightness;
  uint8_t threshold;
  uint8_t contrast;
  uint8_t image_composition;
  uint8_t bpp;
  uint16_t halftone_pattern;
  uint8_t rif_padding;            // bit 7 RIF, bits 0-2 padding
  uint16_t bit_order;
  uint8_t compression_type;
  uint8_t compression_arg;
  uint8_t reserved34[6];
  uint8_t vendor[24];             // bytes 40-63: the scanner's own; see kVendor*
};
static_assert(sizeof(WindowDescriptor) == 64);

struct WindowInfo {               // GET/SET WINDOW, 72 bytes
  uint16_t window_data_length;
  uint8_t reserved2[4];
  uint16_t descriptor_length;
  WindowDescriptor descriptor;
};
static_assert(sizeof(WindowInfo) == 72);

struct DataStatus {               // GET DATA STATUS, 28 bytes
  uint8_t unknown1[8];
  uint32_t total_bytes_to_read;
  uint32_t bytes_per_scanline;
  uint32_t num_scanlines;
  uint32_t total_bytes_to_read2;  // the scanner repeats the total here
  uint8_t unknown2[4];
};
static_assert(sizeof(DataStatus) == 28);

#pragma pack(pop)

// The byte-order conversions work by these offsets.
static_assert(offsetof(FilmStatus, film_position) == 2 && offsetof(FilmStatus, unknown2) == 8 &&
              offsetof(FilmStatus, unknown3) == 10 && offsetof(FilmStatus, focus_position) == 7);
static_assert(offsetof(LampInfo, visible_seconds) == 1 && offsetof(LampInfo, infrared_seconds) == 6);
static_assert(offsetof(ScanModeInfo, gain) == 22 && offsetof(ScanModeInfo, offset) == 25 &&
              offsetof(ScanModeInfo, shutter) == 31 && offsetof(ScanModeInfo, unknown6) == 37);
static_assert(offsetof(WindowDescriptor, x) == 6 && offsetof(WindowDescriptor, length) == 18 &&
              offsetof(WindowDescriptor, halftone_pattern) == 27 &&
              offsetof(WindowDescriptor, rif_padding) == 29 &&
              offsetof(WindowDescriptor, bit_order) == 30 && offsetof(WindowDescriptor, vendor) == 40);
static_assert(offsetof(WindowInfo, descriptor_length) == 6 && offsetof(WindowInfo, descriptor) == 8);
static_assert(offsetof(DataStatus, total_bytes_to_read) == 8 &&
              offsetof(DataStatus, total_bytes_to_read2) == 20 && offsetof(DataStatus, unknown2) == 24);

// Vendor bytes of the window descriptor with a rule of their own, as indexes
// into WindowDescriptor::vendor (descriptor bytes 40, 41 and 46).
constexpr int kVendorByte40 = 0;
constexpr int kVendorByte41 = 1;
constexpr int kVendorByte46 = 6;

// Bits of WindowDescriptor::rif_padding.
constexpr uint8_t kRifBit = 0x80;
constexpr uint8_t kPaddingMask = 0x07;
constexpr uint8_t kPaddingTruncate = 3;

}  // namespace lumbra
