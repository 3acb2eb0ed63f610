// The command trace: what each command sends and receives, decoded, with
// every departure from the values this scanner is known to use marked and
// dumped. It goes to standard output with "\n" line ends, never through the
// output handle, and never changes what is sent or received.
//
// The operations call a printer twice: with the block (host order, before
// conversion) and any outgoing data, then with only the received data after
// a successful exchange and its conversion. A printer given no block prints
// no heading; given no data, no data lines.
#pragma once
#include <cstdint>

#include "commands/records.h"

namespace lumbra {

// The trace switch: 1 at start, cleared by the begin of job and by every
// command loop, set by the word "debug". The commands trace while it is set.
extern int debug;

// Each byte as "%02x ".
void DumpHex(const uint8_t* bytes, int count);

void TraceTestUnitReady(const uint8_t* cdb);
void TraceInquiry(const uint8_t* cdb, const uint8_t* data);
void TraceInquiryExtended(const uint8_t* cdb, const uint8_t* data);
void TraceModeSelect(const uint8_t* cdb, const uint8_t* data);
void TraceReserveUnit(const uint8_t* cdb);
void TraceReleaseUnit(const uint8_t* cdb);
void TraceCancel(const uint8_t* cdb);
void TraceScan(const uint8_t* cdb, const uint8_t* data);
void TraceScanForThumbnail(const uint8_t* cdb);
void TraceExecuteAfAe(const uint8_t* cdb, const uint8_t* data);
// length is 28 for the long form, 25 for the short one.
void TraceGetFilmStatus(const uint8_t* cdb, const uint8_t* data, int length);
void TraceMovePosition(const uint8_t* cdb);
void TraceSetLamp(const uint8_t* cdb);
void TraceSetFrame(const uint8_t* cdb);
void TraceGetLamp(const uint8_t* cdb, const LampInfo* lamp);
void TraceControlLed(const uint8_t* cdb, const uint8_t* data);

void TraceSetWindow(const uint8_t* cdb, const WindowInfo* window);
void TraceGetWindow(const uint8_t* cdb, const WindowInfo* window);
void TraceSetThumbnailWindow(const uint8_t* cdb, const WindowInfo* window);
void TraceGetThumbnailWindow(const uint8_t* cdb, const WindowInfo* window);
// data is page 20h (38 bytes) or page 02h (12 bytes), told apart by length.
void TraceGetScanMode(const uint8_t* cdb, const uint8_t* data, int length);
void TraceDefineScanMode(const uint8_t* cdb, const ScanModeInfo* mode);
void TraceGetDataStatus(const uint8_t* cdb, const DataStatus* status);
void TraceRead(const uint8_t* cdb);

// Fixed-format sense data: the scanner's film loaded / unloaded codes, or
// the two codes in hex.
void TraceSense(const uint8_t* sense);

// Shared by the printers: the heading, then on a mismatch the marker (if
// any) and a dump of the whole block, then a line end.
void TraceCdbCheck(const char* heading, const char* marker, const uint8_t* expected,
                   const uint8_t* cdb, int length);

}  // namespace lumbra
