// The one settings and state record. Its layout, with every offset, is part
// of the host interface: hosts read and write it between commands. On 64-bit
// builds the three handle and pointer fields stay 32-bit slots, so every
// offset and the size are those a host expects.
#pragma once
#include <cstddef>
#include <cstdint>

#include "commands/records.h"
#include "job/scan_record.h"
#include "messages/progress.h"

namespace lumbra {

constexpr uint32_t kGlobalsSize = 229484;
constexpr int kPixelCalEntries = 12120;
constexpr int32_t kUnityMultiplier = 16384;
constexpr int kNameSize = 256;

#pragma pack(push, 1)

struct PixelCal {
  int32_t offset;
  int32_t multiplier;  // 16384 = x1.0
};

struct Globals {
  uint32_t size;
  int32_t show_progress;
  int32_t step;
  int32_t testing;
  int32_t neg_mode;
  int32_t ae;
  int32_t raw;
  int32_t tif;
  int32_t export_;  // "export" is a keyword
  int32_t dark;
  FilmStatus film_status;
  LampInfo lamp;
  ScanModeInfo scan_mode;
  WindowInfo window;
  uint32_t max_transfer;
  int32_t data_event;      // the transport's eventfd
  int32_t gain[3];
  int32_t offset[3];
  int32_t shutter[3];
  int32_t in_bits;
  int32_t boost[3];
  int32_t speed;
  int32_t frame_setting;
  int32_t debug_stack;
  int32_t max_shutter;
  int32_t ae_speed;
  int32_t first_sample;
  ScanRecord scan_record;
  PixelCal pixel_cal[kPixelCalEntries];
  uint8_t out8[65536];
  uint8_t out8i[65536];
  uint32_t out_table;      // offset of the table in force in this record, 0 for none
  char current_dir[kNameSize];
  char raw_name[kNameSize];
  char scan_name[kNameSize];
  char thumb_name[kNameSize];
  Progress progress;       // the record of messages/progress.h, which the
                           // message channel fills (bound in globals.cpp)
};

#pragma pack(pop)

static_assert(offsetof(Globals, size) == 0x00000);
static_assert(offsetof(Globals, show_progress) == 0x00004);
static_assert(offsetof(Globals, step) == 0x00008);
static_assert(offsetof(Globals, testing) == 0x0000C);
static_assert(offsetof(Globals, neg_mode) == 0x00010);
static_assert(offsetof(Globals, ae) == 0x00014);
static_assert(offsetof(Globals, raw) == 0x00018);
static_assert(offsetof(Globals, tif) == 0x0001C);
static_assert(offsetof(Globals, export_) == 0x00020);
static_assert(offsetof(Globals, dark) == 0x00024);
static_assert(offsetof(Globals, film_status) == 0x00028);
static_assert(offsetof(Globals, lamp) == 0x00044);
static_assert(offsetof(Globals, scan_mode) == 0x0004E);
static_assert(offsetof(Globals, window) == 0x00074);
static_assert(offsetof(Globals, max_transfer) == 0x000BC);
static_assert(offsetof(Globals, data_event) == 0x000C0);
static_assert(offsetof(Globals, gain) == 0x000C4);
static_assert(offsetof(Globals, offset) == 0x000D0);
static_assert(offsetof(Globals, shutter) == 0x000DC);
static_assert(offsetof(Globals, in_bits) == 0x000E8);
static_assert(offsetof(Globals, boost) == 0x000EC);
static_assert(offsetof(Globals, speed) == 0x000F8);
static_assert(offsetof(Globals, frame_setting) == 0x000FC);
static_assert(offsetof(Globals, debug_stack) == 0x00100);
static_assert(offsetof(Globals, max_shutter) == 0x00104);
static_assert(offsetof(Globals, ae_speed) == 0x00108);
static_assert(offsetof(Globals, first_sample) == 0x0010C);
static_assert(offsetof(Globals, scan_record) == 0x00110);
static_assert(offsetof(Globals, pixel_cal) == 0x00140);
static_assert(offsetof(Globals, out8) == 0x17C00);
static_assert(offsetof(Globals, out8i) == 0x27C00);
static_assert(offsetof(Globals, out_table) == 0x37C00);
static_assert(offsetof(Globals, current_dir) == 0x37C04);
static_assert(offsetof(Globals, raw_name) == 0x37D04);
static_assert(offsetof(Globals, scan_name) == 0x37E04);
static_assert(offsetof(Globals, thumb_name) == 0x37F04);
static_assert(offsetof(Globals, progress) == 0x38004);
static_assert(offsetof(Globals, progress.title) == 0x38004);
static_assert(offsetof(Globals, progress.text) == 0x38024);
static_assert(offsetof(Globals, progress.value) == 0x38064);
static_assert(offsetof(Globals, progress.callback) == 0x38068);
static_assert(sizeof(Globals) == kGlobalsSize);

// Values of out_table.
constexpr uint32_t kOutTableNone = 0;
constexpr uint32_t kOutTable8 = offsetof(Globals, out8);
constexpr uint32_t kOutTable8i = offsetof(Globals, out8i);

// The single instance.
extern Globals g;

void ResetPixelCal();
void BuildOutputTables(double gamma, int toe_divisor);
int SetInBits(int bits);
int InBits();
int TransferBits();
int DepthCode();
int OffsetCode(int v);
int AnalogueGainPercent(int code);
// Saves the trace switch (commands/trace.h) on debug_stack and sets it to
// value; PopDebug restores the saved one and returns it.
void PushDebug(int value);
int PopDebug();
// The output table in force, or null for 16-bit output. A value a host wrote
// that names neither table counts as none.
const uint8_t* OutTable();

// The default-setting steps of the begin of job: clears the whole record and
// writes every default, with the transport's largest transfer (at most 65536)
// and completion event.
void SetDefaults(uint32_t max_transfer, int data_event);

}  // namespace lumbra
