// Starting scans and fetching their data: SCAN, SCAN FOR THUMBNAIL, GET DATA
// STATUS and READ.
#include "commands/byte_order.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "transport/exchange.h"

namespace lumbra {

int StartScan() {
  uint8_t cdb[6] = {kOpScan, 0, 0, 0, 1, 0};
  uint8_t windows[1] = {0};  // the list of windows to scan: window 0
  if (debug) TraceScan(cdb, windows);
  return ExecScsi(cdb, 6, kDirOut, windows, sizeof windows);
}

int StartThumbnailScan() {
  uint8_t cdb[6] = {kOpScanForThumbnail, 0, 0, 0, 1, 0};
  uint8_t windows[1] = {0};
  if (debug) TraceScanForThumbnail(cdb);
  return ExecScsi(cdb, 6, kDirOut, windows, sizeof windows);
}

int GetDataStatus(uint32_t* num_scanlines, uint32_t* bytes_per_scanline) {
  uint8_t cdb[10] = {kOpGetDataStatus};
  Store16(cdb + 7, sizeof(DataStatus));
  if (debug) TraceGetDataStatus(cdb, nullptr);
  ConvertLengthCdb(cdb);
  DataStatus status{};
  int result = ExecScsi(cdb, 10, kDirIn, reinterpret_cast<uint8_t*>(&status), sizeof status);
  if (result != 0) return result;
  ConvertDataStatus(&status);
  if (debug) TraceGetDataStatus(nullptr, &status);
  if (num_scanlines != nullptr) *num_scanlines = status.num_scanlines;
  if (bytes_per_scanline != nullptr) *bytes_per_scanline = status.bytes_per_scanline;
  return 0;
}

int ReadData(uint32_t length, uint8_t* buffer) {
  // The block holds 24 bits of length. The transport is asked for exactly
  // what the block asks for, so it never writes past what the scanner was
  // told to send.
  const uint32_t sent = length & 0xFFFFFF;
  uint8_t cdb[10] = {kOpRead, 0x10};
  cdb[6] = static_cast<uint8_t>(sent >> 16);
  Store16(cdb + 7, static_cast<uint16_t>(sent & 0xFFFF));
  if (debug) TraceRead(cdb);
  ConvertReadCdb(cdb);
  return ExecScsi(cdb, 10, kDirIn, buffer, static_cast<int>(sent));
}

}  // namespace lumbra
