/*
 * Turns the scanner's big-endian command blocks and records into host order, and back, by
 * reversing bytes in place at each multi-byte field's offset. Swap16 and Swap32 do the reversing.
 * Each Convert routine lists the fields of one block or record, either as fixed offsets or through
 * offsetof on the record types, and leaves single bytes untouched. Load and Store only copy; they
 * never change byte order.
 */
#include "commands/byte_order.h"

#include <cstddef>
#include <cstring>
#include <initializer_list>

namespace lumbra {

namespace {

uint8_t* Bytes(void* record) { return static_cast<uint8_t*>(record); }

}  // namespace

void SwapBytes16(void* field) {
  uint8_t* b = Bytes(field);
  uint8_t t = b[0];
  b[0] = b[1];
  b[1] = t;
}

// Exchanges the outer pair and then the inner pair, so bytes 12 34 56 78 become 78 56 34 12.
void SwapBytes32(void* field) {
  uint8_t* b = Bytes(field);
  uint8_t t = b[0];
  b[0] = b[3];
  b[3] = t;
  t = b[1];
  b[1] = b[2];
  b[2] = t;
}

// memcpy reads a field at any alignment without type punning; the value is as stored, so call
// after the matching Convert.
uint16_t Load16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

void Store16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, sizeof v); }

void ConvertLengthCdb(uint8_t* cdb) { SwapBytes16(cdb + 7); }

void ConvertMovePositionCdb(uint8_t* cdb) { SwapBytes16(cdb + 3); }

void ConvertReadCdb(uint8_t* cdb) {
  // Byte 6, between the two 16-bit fields, is left as it is.
  SwapBytes16(cdb + 4);
  SwapBytes16(cdb + 7);
}

void ConvertModeSelectData(uint8_t* data) { SwapBytes16(data + 8); }

void ConvertAfAeData(uint8_t* data) {
  SwapBytes16(data + 4);
  SwapBytes16(data + 6);
}

void ConvertInquiryExtended(uint8_t* data) {
  for (int at : {5, 7, 10, 12, 14, 16, 18}) SwapBytes16(data + at);
  SwapBytes32(data + 20);
  SwapBytes32(data + 24);
}

void ConvertFilmStatus(FilmStatus* status) {
  uint8_t* b = Bytes(status);
  SwapBytes16(b + offsetof(FilmStatus, film_position));
  SwapBytes16(b + offsetof(FilmStatus, unknown2));
  SwapBytes16(b + offsetof(FilmStatus, unknown3));
}

void ConvertLampInfo(LampInfo* lamp) {
  uint8_t* b = Bytes(lamp);
  SwapBytes32(b + offsetof(LampInfo, visible_seconds));
  SwapBytes32(b + offsetof(LampInfo, infrared_seconds));
}

void ConvertScanModeInfo(ScanModeInfo* mode) {
  uint8_t* b = Bytes(mode);
  for (int c = 0; c < 3; ++c) {
    // Each array holds three 16-bit entries 2 bytes apart, swapped one by one.
    SwapBytes16(b + offsetof(ScanModeInfo, offset) + 2 * c);
    SwapBytes16(b + offsetof(ScanModeInfo, shutter) + 2 * c);
  }
}

void ConvertWindowInfo(WindowInfo* window) {
  uint8_t* b = Bytes(window);
  SwapBytes16(b + offsetof(WindowInfo, window_data_length));
  SwapBytes16(b + offsetof(WindowInfo, descriptor_length));
  // The descriptor's offsetof values count from its own start, so d points there first.
  uint8_t* d = b + offsetof(WindowInfo, descriptor);
  SwapBytes16(d + offsetof(WindowDescriptor, x_res));
  SwapBytes16(d + offsetof(WindowDescriptor, y_res));
  SwapBytes32(d + offsetof(WindowDescriptor, x));
  SwapBytes32(d + offsetof(WindowDescriptor, y));
  SwapBytes32(d + offsetof(WindowDescriptor, width));
  SwapBytes32(d + offsetof(WindowDescriptor, length));
  SwapBytes16(d + offsetof(WindowDescriptor, halftone_pattern));
  SwapBytes16(d + offsetof(WindowDescriptor, bit_order));
}

void ConvertDataStatus(DataStatus* status) {
  uint8_t* b = Bytes(status);
  SwapBytes32(b + offsetof(DataStatus, total_bytes_to_read));
  SwapBytes32(b + offsetof(DataStatus, bytes_per_scanline));
  SwapBytes32(b + offsetof(DataStatus, num_scanlines));
  SwapBytes32(b + offsetof(DataStatus, total_bytes_to_read2));
}

}  // namespace lumbra
