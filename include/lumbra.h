/* lumbra: driver, scanning and calibration library for the 35 mm film scanner.
 *
 * A host loads liblumbra.so and calls these functions by name, one at a time
 * from one thread (LUM_SetAbort may come from any thread). Handles are file
 * descriptors; -1 is the null handle. */
#ifndef LUMBRA_H
#define LUMBRA_H

#include <stdint.h>

#if defined(__GNUC__)
#define LUMBRA_EXPORT __attribute__((visibility("default")))
#else
#define LUMBRA_EXPORT
#endif

#ifdef __cplusplus
extern "C" {
#endif

#define LUMBRA_GLOBALS_SIZE 229484

/* The settings and state record, little-endian and packed. Offsets are fixed
 * on every build: the three handle and pointer fields are 32-bit slots.
 *  - data_event holds the transport's event descriptor;
 *  - out_table holds the offset of the table in force inside this record:
 *    0x17C00 (out8), 0x27C00 (out8i) or 0 (16-bit output);
 *  - progress.callback is non-zero while a callback is set; the function
 *    itself is kept by the library (LUM_SetCallback). */
#pragma pack(push, 1)
typedef struct LumbraProgress {
  char title[32];
  char text[64];
  int32_t value;     /* -1 new stage, 0..100 percent, 101 or 102 ended */
  uint32_t callback;
} LumbraProgress;

typedef struct LumbraGlobals {
  uint32_t size;              /* 229484 */
  int32_t show_progress;
  int32_t step;
  int32_t testing;
  int32_t neg_mode;
  int32_t ae;
  int32_t raw;
  int32_t tif;
  int32_t export_;
  int32_t dark;
  uint8_t film_status[28];    /* byte 0 holder, bytes 2-3 film position */
  uint8_t lamp[10];
  uint8_t scan_mode[38];
  uint8_t window[72];
  uint32_t max_transfer;
  int32_t data_event;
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
  uint8_t scan_record[48];
  int32_t pixel_cal[12120][2]; /* {offset, multiplier}, 16384 = x1.0 */
  uint8_t out8[65536];
  uint8_t out8i[65536];
  uint32_t out_table;
  char current_dir[256];
  char raw_name[256];
  char scan_name[256];
  char thumb_name[256];
  LumbraProgress progress;
} LumbraGlobals;
#pragma pack(pop)

/* The progress callback receives the address of the LumbraProgress record
 * inside the globals. It runs on the thread of the operation, once per stage
 * text (value -1), once per changed percentage and once at the end. */
typedef void (*LumbraProgressCallback)(void* progress);

/* Job: 0 ready; 1 scanner not found; -1 no transport or aborted. Begin of job
 * writes the defaults into the whole record, a null callback included. */
LUMBRA_EXPORT int LUM_BOJ(void);
LUMBRA_EXPORT int LUM_EOJ(void);

/* Command words, as on the command line (argv[0] is skipped). Both return 1
 * when an abort is pending, else 0; each word clears an earlier abort. */
LUMBRA_EXPORT int LUM_Process(int argc, char** argv);
LUMBRA_EXPORT int LUM_ProcessWord(const char* word);

/* Operations; each returns the abort state (1 or 0). speed -1 uses the
 * record's speed; frame_index counts from 0; auto_exposure is 0 or 1. */
LUMBRA_EXPORT int LUM_Tune(int speed);
LUMBRA_EXPORT int LUM_NegTune(int speed);
LUMBRA_EXPORT int LUM_Thumbnail(const char* pattern);
LUMBRA_EXPORT int LUM_Scan(const char* pattern, int frame_index, int auto_exposure);

/* The calibration file: 0, or -1 when it cannot be created or opened (or,
 * for a load, is refused as not a calibration file). */
LUMBRA_EXPORT int lumk_DumpCalInfo(const char* path);
LUMBRA_EXPORT int lumk_LoadCalInfo(const char* path);
/* 0 no holder, 1 negative, 2 positive (reads the film status). */
LUMBRA_EXPORT int lumk_GetHolderType(void);

/* Input, console (Esc key) and output descriptors, in this order; -1 is
 * null: a null output silences every message, a null console turns the Esc
 * key off. Get stores through the pointers that are not null. */
LUMBRA_EXPORT void LUM_GetHandles(int* input, int* console, int* output);
LUMBRA_EXPORT void LUM_SetHandles(int input, int console, int output);

/* The address of the record (a LumbraGlobals). */
LUMBRA_EXPORT void* LUM_GlobalsLoc(void);
/* Sets (or, with null, removes) the progress callback; returns the address
 * of the record. Set it after LUM_BOJ, which clears it. */
LUMBRA_EXPORT void* LUM_SetCallback(LumbraProgressCallback callback);
/* Asks the running operation to stop at its next abort poll. Safe from any
 * thread and from inside the callback. */
LUMBRA_EXPORT void LUM_SetAbort(void);

#ifdef __cplusplus
}
#endif

#endif /* LUMBRA_H */
