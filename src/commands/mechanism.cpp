// Mechanism: EXECUTE AF/AE, MOVE POSITION, SET LAMP, SET FRAME and the LED.
#include "commands/byte_order.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "transport/exchange.h"

namespace lumbra {

namespace {

// Keep only the low byte or the low 16 bits of the caller's int, so values out of range wrap
// instead of failing: Low8(300) is 44 and Low16(-1) is 0xFFFF.
uint8_t Low8(int v) { return static_cast<uint8_t>(v & 0xFF); }
uint16_t Low16(int v) { return static_cast<uint16_t>(v & 0xFFFF); }

}  // namespace

int ExecuteAfAe(int b0, int b1, int b2, int focus_position, int w4, int w6) {
  uint8_t cdb[10] = {kOpExecuteAfAe};
  // Byte 8 gives the length of the eight-byte parameter block below, and the trace expects exactly
  // 8 there.
  cdb[8] = 8;
  uint8_t data[8] = {Low8(b0), Low8(b1), Low8(b2), Low8(focus_position)};
  Store16(data + 4, Low16(w4));
  Store16(data + 6, Low16(w6));
  if (debug) TraceExecuteAfAe(cdb, data);
  // The trace above sees the two words in host order; the conversion to wire order happens only
  // after it.
  ConvertAfAeData(data);
  return ExecScsi(cdb, 10, kDirOut, data, sizeof data);
}

int MovePosition(int selector1, int selector2, int position) {
  uint8_t cdb[10] = {kOpMovePosition, Low8(selector1), Low8(selector2)};
  Store16(cdb + 3, Low16(position));
  if (debug) TraceMovePosition(cdb);
  ConvertMovePositionCdb(cdb);
  return ExecScsi(cdb, 10, kDirNone, nullptr, 0);
}

int SetLamp(int visible, int infrared) {
  uint8_t cdb[10] = {kOpSetLamp, 0, Low8(visible), Low8(infrared)};
  if (debug) TraceSetLamp(cdb);
  return ExecScsi(cdb, 10, kDirNone, nullptr, 0);
}

int SelectFrame(int value) {
  uint8_t cdb[10] = {kOpSetFrame, Low8(value)};
  if (debug) TraceSetFrame(cdb);
  return ExecScsi(cdb, 10, kDirNone, nullptr, 0);
}

int ControlLed(int blink_rate) {
  uint8_t cdb[10] = {kOpControlLed};
  // Four bytes of parameters follow, with the blink rate in byte 0 and the rest zero; this block
  // is sent without any byte-order conversion.
  cdb[8] = 4;
  uint8_t data[4] = {Low8(blink_rate)};
  if (debug) TraceControlLed(cdb, data);
  return ExecScsi(cdb, 10, kDirOut, data, sizeof data);
}

}  // namespace lumbra
