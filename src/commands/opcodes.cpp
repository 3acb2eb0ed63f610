#include <cstdio>

#include "commands/commands.h"

namespace lumbra {

const char* OpcodeName(int opcode) {
  switch (opcode & 0xFF) {
    case kOpTestUnitReady: return "TEST UNIT READY";
    case kOpInquiry: return "INQUIRY";
    case kOpModeSelect: return "MODE SELECT";
    case kOpReserveUnit: return "RESERVE UNIT";
    case kOpReleaseUnit: return "RELEASE UNIT";
    case kOpScan: return "SCAN";
    case kOpSetWindow: return "SET WINDOW";
    case kOpGetWindow: return "GET WINDOW";
    case kOpRead: return "READ";
    case kOpGetDataStatus: return "GET DATA STATUS";
    case kOpGetScanMode: return "GET SCAN MODE";
    case kOpDefineScanMode: return "DEFINE SCAN MODE";
    case kOpScanForThumbnail: return "SCAN FOR THUMBNAIL";
    case kOpExecuteAfAe: return "EXECUTE AF/AE";
    case kOpGetFilmStatus: return "GET FILM STATUS";
    case kOpCancel: return "CANCEL";
    case kOpMovePosition: return "MOVE POSITION";
    case kOpSetLamp: return "SET LAMP";
    case kOpSetFrame: return "SET FRAME";
    case kOpGetLamp: return "GET LAMP";
    case kOpSetThumbnailWindow: return "SET WINDOW FOR THUMBNAIL";
    case kOpGetThumbnailWindow: return "GET WINDOW FOR THUMBNAIL";
    case kOpControlLed: return "0xF3";
  }
  // One buffer for all unlisted opcodes: the caller prints the name before
  // asking for the next one. Only the low byte is shown, so it always fits.
  static char unknown[32];
  std::snprintf(unknown, sizeof unknown, "Unknown opcode %02x", opcode & 0xFF);
  return unknown;
}

}  // namespace lumbra
