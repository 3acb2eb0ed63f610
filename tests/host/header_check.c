/* The public header as a C host sees it. Everything here is checked by the
 * compiler: the record's offsets and size, and the type of every function. */
#include <stddef.h>

#include "lumbra.h"

#define OFFSET(field, at) _Static_assert(offsetof(LumbraGlobals, field) == (at), #field)
OFFSET(size, 0x00000);
OFFSET(show_progress, 0x00004);
OFFSET(step, 0x00008);
OFFSET(testing, 0x0000C);
OFFSET(neg_mode, 0x00010);
OFFSET(ae, 0x00014);
OFFSET(raw, 0x00018);
OFFSET(tif, 0x0001C);
OFFSET(export_, 0x00020);
OFFSET(dark, 0x00024);
OFFSET(film_status, 0x00028);
OFFSET(lamp, 0x00044);
OFFSET(scan_mode, 0x0004E);
OFFSET(window, 0x00074);
OFFSET(max_transfer, 0x000BC);
OFFSET(data_event, 0x000C0);
OFFSET(gain, 0x000C4);
OFFSET(offset, 0x000D0);
OFFSET(shutter, 0x000DC);
OFFSET(in_bits, 0x000E8);
OFFSET(boost, 0x000EC);
OFFSET(speed, 0x000F8);
OFFSET(frame_setting, 0x000FC);
OFFSET(debug_stack, 0x00100);
OFFSET(max_shutter, 0x00104);
OFFSET(ae_speed, 0x00108);
OFFSET(first_sample, 0x0010C);
OFFSET(scan_record, 0x00110);
OFFSET(pixel_cal, 0x00140);
OFFSET(out8, 0x17C00);
OFFSET(out8i, 0x27C00);
OFFSET(out_table, 0x37C00);
OFFSET(current_dir, 0x37C04);
OFFSET(raw_name, 0x37D04);
OFFSET(scan_name, 0x37E04);
OFFSET(thumb_name, 0x37F04);
OFFSET(progress.title, 0x38004);
OFFSET(progress.text, 0x38024);
OFFSET(progress.value, 0x38064);
OFFSET(progress.callback, 0x38068);
_Static_assert(sizeof(LumbraGlobals) == LUMBRA_GLOBALS_SIZE, "size");
_Static_assert(LUMBRA_GLOBALS_SIZE == 229484, "size");

/* _Generic does not evaluate its operand: no function is referenced, so the
 * check needs no library to link against. */
#define SIGNATURE(function, type) \
  _Static_assert(_Generic(&function, type: 1, default: 0), #function)
SIGNATURE(LUM_BOJ, int (*)(void));
SIGNATURE(LUM_EOJ, int (*)(void));
SIGNATURE(LUM_Process, int (*)(int, char**));
SIGNATURE(LUM_ProcessWord, int (*)(const char*));
SIGNATURE(LUM_Tune, int (*)(int));
SIGNATURE(LUM_NegTune, int (*)(int));
SIGNATURE(LUM_Thumbnail, int (*)(const char*));
SIGNATURE(LUM_Scan, int (*)(const char*, int, int));
SIGNATURE(lumk_DumpCalInfo, int (*)(const char*));
SIGNATURE(lumk_LoadCalInfo, int (*)(const char*));
SIGNATURE(lumk_GetHolderType, int (*)(void));
SIGNATURE(LUM_GetHandles, void (*)(int*, int*, int*));
SIGNATURE(LUM_SetHandles, void (*)(int, int, int));
SIGNATURE(LUM_GlobalsLoc, void* (*)(void));
SIGNATURE(LUM_SetCallback, void* (*)(void (*)(void*)));
SIGNATURE(LUM_SetAbort, void (*)(void));
