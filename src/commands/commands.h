// The scanner's command set: one operation per command. Each builds its
// block in host order, traces it when `debug` is set, converts it to wire
// order, sends it with ExecScsi and, for data in, converts and delivers the
// answer. Every operation returns the exchange result unchanged (0 success);
// on failure nothing is converted and no out-parameter is written. Pointers
// documented as optional may be null; that value is then not delivered.
// No argument is checked: range limits belong to the callers.
#pragma once
#include <cstdint>

#include "commands/records.h"

namespace lumbra {

// Opcodes.
constexpr uint8_t kOpTestUnitReady = 0x00;
constexpr uint8_t kOpInquiry = 0x12;
constexpr uint8_t kOpModeSelect = 0x15;
constexpr uint8_t kOpReserveUnit = 0x16;
constexpr uint8_t kOpReleaseUnit = 0x17;
constexpr uint8_t kOpScan = 0x1B;
constexpr uint8_t kOpSetWindow = 0x24;
constexpr uint8_t kOpGetWindow = 0x25;
constexpr uint8_t kOpRead = 0x28;
constexpr uint8_t kOpGetDataStatus = 0x34;
constexpr uint8_t kOpGetScanMode = 0xD5;
constexpr uint8_t kOpDefineScanMode = 0xD6;
constexpr uint8_t kOpScanForThumbnail = 0xD8;
constexpr uint8_t kOpExecuteAfAe = 0xE0;
constexpr uint8_t kOpGetFilmStatus = 0xE1;
constexpr uint8_t kOpCancel = 0xE4;
constexpr uint8_t kOpMovePosition = 0xE6;
constexpr uint8_t kOpSetLamp = 0xE7;
constexpr uint8_t kOpSetFrame = 0xE8;
constexpr uint8_t kOpGetLamp = 0xEA;
constexpr uint8_t kOpSetThumbnailWindow = 0xF0;
constexpr uint8_t kOpGetThumbnailWindow = 0xF1;
constexpr uint8_t kOpControlLed = 0xF3;

constexpr int kInquiryLength = 36;
constexpr int kInquiryExtendedLength = 130;
constexpr int kScanModePage02Length = 12;

// The table name of an opcode; only the low 8 bits count. Unlisted opcodes
// are formatted into one static buffer that the next such lookup overwrites.
const char* OpcodeName(int opcode);

// Status and identification.
int TestUnitReady();
int Inquiry(uint8_t* buffer);          // 36 bytes, optional
int InquiryExtended(uint8_t* buffer);  // 130 bytes, optional; converted to host order
int ModeSelectUnits();                 // coordinates in 1/4000 inch
int ReserveUnit();
int ReleaseUnit();
int Cancel();
// short_form asks for 25 bytes instead of 28; every result is optional.
int QueryFilmStatus(int short_form, uint8_t* holder, uint8_t* frames, uint16_t* film_position,
                    uint8_t* focus_position);
int GetFilmStatus(FilmStatus* status);
int QueryLamp(uint8_t* visible_on, uint32_t* visible_seconds, uint8_t* infrared_on,
              uint32_t* infrared_seconds);
int GetLampInfo(LampInfo* lamp);

// Names for the values the operations send to the mechanism. The commands
// take plain integers and send their low bits unchanged, so that any value
// the scanner knows can still be sent.
enum LedRate : int { kLedOff = 0, kLedBlinking = 2 };  // while an operation runs
enum LampSwitch : int { kLampOff = 0, kLampOn = 1 };   // SET LAMP, each lamp
// MOVE POSITION: selector 1 names what moves, selector 2 how; the position
// is the distance of a step or the target of kMoveTo.
enum MoveAxis : int { kMoveHead = 0, kMoveHolder = 1 };
enum MoveHow : int { kMoveHome = 0, kMoveEject = 1, kMoveForward = 2, kMoveBack = 3, kMoveTo = 4 };
// EXECUTE AF/AE byte 0: focus found by the scanner (over the x range given
// by the last two arguments), or set to the focus position given.
enum AfAeMode : int { kAfAeAuto = 1, kAfAeFocusTo = 2 };

// Mechanism. Only the low 8 (or 16) bits of each argument are sent.
int ExecuteAfAe(int b0, int b1, int b2, int focus_position, int w4, int w6);
int MovePosition(int selector1, int selector2, int position);
int SetLamp(int visible, int infrared);
int SelectFrame(int value);
int ControlLed(int blink_rate);

// Windows.
int GetWindowInfo(WindowInfo* window);
// Sends a copy; descriptor bytes 40 and 41 go out as 0 where they hold 100.
int PutWindowInfo(const WindowInfo* window);
// Changes the scanner's own window (read first) to this geometry and depth.
int SetWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp);
int GetWindow(uint16_t* x_res, uint16_t* y_res, uint32_t* x, uint32_t* y, uint32_t* width,
              uint32_t* length, uint8_t* bpp);
int SetThumbnailWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp);
int GetThumbnailWindow(uint16_t* x_res, uint16_t* y_res, uint32_t* x, uint32_t* y,
                       uint32_t* width, uint32_t* length, uint8_t* bpp);

// Scan mode.
int GetScanModeInfo(ScanModeInfo* mode);
int PutScanModeInfo(const ScanModeInfo* mode);
// page02 set: the 12-byte page 02h into page02_buffer (unconverted); else
// page 20h into page20. Both optional.
int GetScanMode(int page02, ScanModeInfo* page20, uint8_t* page02_buffer);
// Converts the caller's record in place for sending and back afterwards,
// whatever the result.
int DefineScanMode(ScanModeInfo* mode);

// Scanning and data.
int StartScan();
int StartThumbnailScan();
int GetDataStatus(uint32_t* num_scanlines, uint32_t* bytes_per_scanline);
// Only the low 24 bits of length are sent; the data lands unconverted.
int ReadData(uint32_t length, uint8_t* buffer);

}  // namespace lumbra
