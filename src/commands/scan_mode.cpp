// The scan-mode page: GET SCAN MODE and DEFINE SCAN MODE.
#include <cstring>

#include "commands/byte_order.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "transport/exchange.h"

namespace lumbra {

namespace {

// Page codes for byte 2 of the GET SCAN MODE block; the trace tells the two requests apart by
// comparing the whole block.
constexpr uint8_t kPage20 = 0x20;
constexpr uint8_t kPage02 = 0x02;

// Converts the caller's record in place to wire order and leaves it that way, so a caller that
// keeps using the record must restore it or pass a copy.
int SendScanMode(ScanModeInfo* page) {
  uint8_t cdb[6] = {kOpDefineScanMode, 0x10, 0, 0, sizeof(ScanModeInfo), 0};  // PF set
  if (debug) TraceDefineScanMode(cdb, page);
  ConvertScanModeInfo(page);
  return ExecScsi(cdb, 6, kDirOut, reinterpret_cast<uint8_t*>(page), sizeof(ScanModeInfo));
}

// Page 20h into a local record, handed over converted and only on success.
int ReceivePage20(ScanModeInfo* out) {
  uint8_t cdb[6] = {kOpGetScanMode, 0, kPage20, 0, sizeof(ScanModeInfo), 0};
  if (debug) TraceGetScanMode(cdb, nullptr, sizeof(ScanModeInfo));
  ScanModeInfo page{};
  int result =
      ExecScsi(cdb, 6, kDirIn, reinterpret_cast<uint8_t*>(&page), sizeof(ScanModeInfo));
  if (result != 0) return result;
  ConvertScanModeInfo(&page);
  if (debug)
    TraceGetScanMode(nullptr, reinterpret_cast<const uint8_t*>(&page), sizeof(ScanModeInfo));
  if (out != nullptr) *out = page;
  return 0;
}

}  // namespace

// Page 20h only; a null mode still sends the command and returns its result.
int GetScanModeInfo(ScanModeInfo* mode) { return ReceivePage20(mode); }

int PutScanModeInfo(const ScanModeInfo* mode) {
  // The copy takes the in-place conversion, so the caller's const record keeps host order.
  ScanModeInfo copy = *mode;
  return SendScanMode(&copy);
}

int GetScanMode(int page02, ScanModeInfo* page20, uint8_t* page02_buffer) {
  // A zero page02 reads page 20h into page20; otherwise the kScanModePage02Length bytes of page
  // 02h are read raw, with no conversion, into page02_buffer, and page20 is ignored.
  if (!page02) return ReceivePage20(page20);
  uint8_t cdb[6] = {kOpGetScanMode, 0, kPage02, 0, kScanModePage02Length, 0};
  if (debug) TraceGetScanMode(cdb, nullptr, kScanModePage02Length);
  uint8_t data[kScanModePage02Length] = {};
  int result = ExecScsi(cdb, 6, kDirIn, data, kScanModePage02Length);
  if (result != 0) return result;
  if (debug) TraceGetScanMode(nullptr, data, kScanModePage02Length);
  if (page02_buffer != nullptr) std::memcpy(page02_buffer, data, kScanModePage02Length);
  return 0;
}

int DefineScanMode(ScanModeInfo* mode) {
  int result = SendScanMode(mode);
  ConvertScanModeInfo(mode);  // back to host order, whatever the result
  return result;
}

}  // namespace lumbra
