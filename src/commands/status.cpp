// Status and identification: TEST UNIT READY, INQUIRY, MODE SELECT, RESERVE
// and RELEASE UNIT, CANCEL, GET FILM STATUS and GET LAMP.
#include <cstring>

#include "commands/byte_order.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "transport/exchange.h"

namespace lumbra {

namespace {

// Transfer lengths for the two forms of GET FILM STATUS; each goes into byte 8 of the block and
// must match the 0x1C and 0x19 that the trace checks for.
constexpr int kFilmStatusLong = 28;
constexpr int kFilmStatusShort = 25;

// The commands without data: a bare six- or ten-byte block.
int SendBare(uint8_t* cdb, int length, void (*trace)(const uint8_t*)) {
  // The trace runs before the exchange, so the block is shown even when the exchange then fails;
  // trace must not be null while debug is set.
  if (debug) trace(cdb);
  return ExecScsi(cdb, length, kDirNone, nullptr, 0);
}

// Data in lands in a local copy and reaches the caller only after a
// successful exchange, so a failure never leaves wire-order bytes behind.
int ReceiveFilmStatus(int length, FilmStatus* out) {
  uint8_t cdb[10] = {};
  cdb[0] = kOpGetFilmStatus;
  // One byte of length: both forms fit, and the length must not exceed the 28-byte FilmStatus it
  // is read into.
  cdb[8] = static_cast<uint8_t>(length);
  if (debug) TraceGetFilmStatus(cdb, nullptr, length);
  // Zeroed first, so bytes that the short form does not ask for read as zero.
  FilmStatus status{};
  int result = ExecScsi(cdb, 10, kDirIn, reinterpret_cast<uint8_t*>(&status), length);
  if (result != 0) return result;
  ConvertFilmStatus(&status);
  if (debug) TraceGetFilmStatus(nullptr, reinterpret_cast<const uint8_t*>(&status), length);
  *out = status;
  return 0;
}

int ReceiveLamp(LampInfo* out) {
  uint8_t cdb[10] = {};
  cdb[0] = kOpGetLamp;
  // Byte 8 asks for exactly the ten bytes of LampInfo.
  cdb[8] = sizeof(LampInfo);
  if (debug) TraceGetLamp(cdb, nullptr);
  LampInfo lamp{};
  int result = ExecScsi(cdb, 10, kDirIn, reinterpret_cast<uint8_t*>(&lamp), sizeof lamp);
  if (result != 0) return result;
  ConvertLampInfo(&lamp);
  if (debug) TraceGetLamp(nullptr, &lamp);
  *out = lamp;
  return 0;
}

}  // namespace

int TestUnitReady() {
  uint8_t cdb[6] = {kOpTestUnitReady};
  return SendBare(cdb, 6, TraceTestUnitReady);
}

int ReserveUnit() {
  uint8_t cdb[6] = {kOpReserveUnit};
  return SendBare(cdb, 6, TraceReserveUnit);
}

int ReleaseUnit() {
  uint8_t cdb[6] = {kOpReleaseUnit};
  return SendBare(cdb, 6, TraceReleaseUnit);
}

int Cancel() {
  uint8_t cdb[10] = {kOpCancel};
  return SendBare(cdb, 10, TraceCancel);
}

// buffer may be null, in which case the command is still sent and only its result is returned;
// otherwise it must hold kInquiryLength bytes.
int Inquiry(uint8_t* buffer) {
  uint8_t cdb[6] = {kOpInquiry, 0, 0, 0, kInquiryLength, 0};
  if (debug) TraceInquiry(cdb, nullptr);
  uint8_t data[kInquiryLength] = {};
  int result = ExecScsi(cdb, 6, kDirIn, data, kInquiryLength);
  if (result != 0) return result;
  if (debug) TraceInquiry(nullptr, data);
  if (buffer != nullptr) std::memcpy(buffer, data, kInquiryLength);
  return 0;
}

int InquiryExtended(uint8_t* buffer) {
  // EVPD set, vital product data page F0h.
  uint8_t cdb[6] = {kOpInquiry, 0x01, 0xF0, 0, kInquiryExtendedLength, 0};
  if (debug) TraceInquiryExtended(cdb, nullptr);
  uint8_t data[kInquiryExtendedLength] = {};
  int result = ExecScsi(cdb, 6, kDirIn, data, kInquiryExtendedLength);
  if (result != 0) return result;
  // Converted before the trace, which compares the resolutions against host-order values such as
  // 4000.
  ConvertInquiryExtended(data);
  if (debug) TraceInquiryExtended(nullptr, data);
  if (buffer != nullptr) std::memcpy(buffer, data, kInquiryExtendedLength);
  return 0;
}

int ModeSelectUnits() {
  uint8_t cdb[6] = {kOpModeSelect, 0x10, 0, 0, 12, 0};  // PF set
  // No block descriptor; the measurement units page: inch divided by 4000.
  uint8_t data[12] = {0, 0, 0, 0, 0x03, 0x06};
  // 4000 goes into bytes 8-9 in host order, where the trace expects it, and ConvertModeSelectData
  // turns it to wire order only after the trace.
  Store16(data + 8, 4000);
  if (debug) TraceModeSelect(cdb, data);
  ConvertModeSelectData(data);
  return ExecScsi(cdb, 6, kDirOut, data, sizeof data);
}

int QueryFilmStatus(int short_form, uint8_t* holder, uint8_t* frames, uint16_t* film_position,
                    uint8_t* focus_position) {
  FilmStatus status;
  // Every field taken here lies within the first 25 bytes, so the short form serves all four
  // outputs; nothing is written on failure.
  int result = ReceiveFilmStatus(short_form ? kFilmStatusShort : kFilmStatusLong, &status);
  if (result != 0) return result;
  if (holder != nullptr) *holder = status.film_holder;
  if (frames != nullptr) *frames = status.frames;
  if (film_position != nullptr) *film_position = status.film_position;
  if (focus_position != nullptr) *focus_position = status.focus_position;
  return 0;
}

int GetFilmStatus(FilmStatus* status) {
  FilmStatus received;
  // Always the long form; status is written only on success and may be null.
  int result = ReceiveFilmStatus(kFilmStatusLong, &received);
  if (result == 0 && status != nullptr) *status = received;
  return result;
}

int QueryLamp(uint8_t* visible_on, uint32_t* visible_seconds, uint8_t* infrared_on,
              uint32_t* infrared_seconds) {
  LampInfo lamp;
  // As with film status, each output is optional and is left untouched if the exchange fails.
  int result = ReceiveLamp(&lamp);
  if (result != 0) return result;
  if (visible_on != nullptr) *visible_on = lamp.visible_on;
  if (visible_seconds != nullptr) *visible_seconds = lamp.visible_seconds;
  if (infrared_on != nullptr) *infrared_on = lamp.infrared_on;
  if (infrared_seconds != nullptr) *infrared_seconds = lamp.infrared_seconds;
  return 0;
}

int GetLampInfo(LampInfo* lamp) {
  LampInfo received;
  int result = ReceiveLamp(&received);
  if (result == 0 && lamp != nullptr) *lamp = received;
  return result;
}

}  // namespace lumbra
