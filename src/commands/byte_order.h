// The scanner is big-endian, we are not. Every multi-byte field of a command
// block or record is swapped in place; each swap is its own inverse, so one
// routine serves both directions. Fields may sit at odd offsets, so all of
// this works byte by byte.
#pragma once
#include <cstdint>

#include "commands/records.h"

namespace lumbra {

void SwapBytes16(void* field);
void SwapBytes32(void* field);

// Unaligned reads and writes in host order, for building blocks and for the
// trace.
uint16_t Load16(const uint8_t* p);
uint32_t Load32(const uint8_t* p);
void Store16(uint8_t* p, uint16_t v);

// One routine per block and record, covering exactly its multi-byte fields.
void ConvertLengthCdb(uint8_t* cdb);        // 16-bit length at bytes 7-8
void ConvertMovePositionCdb(uint8_t* cdb);  // 16-bit position at bytes 3-4
void ConvertReadCdb(uint8_t* cdb);          // qualifier at 4-5, length at 7-8
void ConvertModeSelectData(uint8_t* data);  // divisor at bytes 8-9 of 12
void ConvertAfAeData(uint8_t* data);        // 16-bit values at 4-5 and 6-7 of 8
void ConvertInquiryExtended(uint8_t* data); // 130-byte page F0h
void ConvertFilmStatus(FilmStatus* status);
void ConvertLampInfo(LampInfo* lamp);
void ConvertScanModeInfo(ScanModeInfo* mode);
void ConvertWindowInfo(WindowInfo* window);
void ConvertDataStatus(DataStatus* status);

}  // namespace lumbra
