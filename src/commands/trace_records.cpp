// Trace printers for the commands that carry a record: identification, film
// status, windows, scan mode and data status.
#include <cstdio>
#include <cstring>

#include "commands/byte_order.h"
#include "commands/trace.h"

namespace lumbra {

namespace {

// Each trace file keeps its own copy of this marker, since both copies sit in an anonymous
// namespace.
const char kUnexpected[] = "- UNEXPECTED VALUES: ";

// Expected blocks in host order; each length byte equals the size that its command moves: INQUIRY
// 0x24 is 36, and the extended page 0x82 is 130, which ends with the capability bytes 38-129
// below.
constexpr uint8_t kInquiryCdb[6] = {0x12, 0, 0, 0, 0x24, 0};
constexpr uint8_t kInquiryExtendedCdb[6] = {0x12, 0x01, 0xF0, 0, 0x82, 0};
// 0x48 in byte 7 is 72, the size of WindowInfo; the GET forms also carry 0x01 in byte 1.
constexpr uint8_t kSetWindowCdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0x48, 0, 0};
constexpr uint8_t kGetWindowCdb[10] = {0x25, 0x01, 0, 0, 0, 0, 0, 0x48, 0, 0};
constexpr uint8_t kSetThumbnailWindowCdb[10] = {0xF0, 0, 0, 0, 0, 0, 0, 0x48, 0, 0};
constexpr uint8_t kGetThumbnailWindowCdb[10] = {0xF1, 0x01, 0, 0, 0, 0, 0, 0x48, 0, 0};
// 0x1C is 28, the size of DataStatus, as GetDataStatus stores it before ConvertLengthCdb.
constexpr uint8_t kGetDataStatusCdb[10] = {0x34, 0, 0, 0, 0, 0, 0, 0x1C, 0, 0};
// 0x26 is 38, the size of ScanModeInfo, for DEFINE SCAN MODE and the page 20h request; the page
// 02h request asks for 0x0C, which is 12.
constexpr uint8_t kDefineScanModeCdb[6] = {0xD6, 0x10, 0, 0, 0x26, 0};
constexpr uint8_t kGetScanMode20Cdb[6] = {0xD5, 0, 0x20, 0, 0x26, 0};
constexpr uint8_t kGetScanMode02Cdb[6] = {0xD5, 0, 0x02, 0, 0x0C, 0};
// Byte 8 is 28 or 25, the long and short film-status lengths.
constexpr uint8_t kGetFilmStatusLongCdb[10] = {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x1C, 0};
constexpr uint8_t kGetFilmStatusShortCdb[10] = {0xE1, 0, 0, 0, 0, 0, 0, 0, 0x19, 0};

// Window headers in host order: (data length, reserved, descriptor length).
constexpr uint8_t kSentWindowHeader[8] = {0, 0, 0, 0, 0, 0, 0x40, 0};
// The reply carries 0x46, which is 70, two less than the 72-byte WindowInfo, in the data-length
// field where the sent header expects zero; both headers carry 0x40, the 64-byte descriptor.
constexpr uint8_t kReceivedWindowHeader[8] = {0x46, 0, 0, 0, 0, 0, 0x40, 0};

// Arrays given short are zero past their last listed byte; the defined and reported pages differ
// in byte 0 and in bytes 16-17, so each direction is checked against its own table.
constexpr uint8_t kDefineModeUnknown1[15] = {0, 0, 0, 0, 0x20, 0x20};
constexpr uint8_t kReportedModeUnknown1[15] = {0x25, 0, 0, 0, 0x20, 0x20};
constexpr uint8_t kDefineModeUnknown2[6] = {0, 0, 0, 0, 0, 0};
constexpr uint8_t kReportedModeUnknown2[6] = {0x01, 0x19, 0, 0, 0, 0};
constexpr uint8_t kReportedPage02[12] = {0x0B, 0, 0, 0, 0x02, 0x06, 0x80, 0x05, 0x27, 0x10, 0, 0};

// Bytes 38-129 of the extended INQUIRY page: the scanner's capabilities.
constexpr uint8_t kCapabilities[92] = {
    0x40, 0x01, 0x01, 0x68, 0x08, 0x08, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x0E,  // 38-60
    0x04, 0x01, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x0F,
    0xA0, 0x00, 0xA0, 0x00, 0x01, 0x00, 0x50, 0x0F, 0xA0,  // 61-83
    0x00, 0xA0, 0x00, 0x50, 0x00, 0x50, 0x00, 0x00, 0x0F, 0xA0, 0x00, 0x00, 0x05, 0xC8,
    0x02, 0x26, 0x26, 0x26, 0x00, 0x00, 0x00, 0x00, 0x00,  // 84-106
    0x00, 0x03, 0xD6, 0x01, 0x9B, 0x00, 0xDF, 0x02, 0x3F, 0x3F, 0x3F, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x03, 0xE8, 0x03, 0xE8, 0x03, 0xE8,  // 107-129
};

// The apostrophes are the single byte 92h of the Windows code page, as the
// tools that read this trace expect.
const char* const kPaddingNames[4] = {
    "No padding",
    "Pad with 0\x92s to byte boundary",
    "Pad with 1\x92s to byte boundary",
    "Truncate to byte boundary",
};

// Indexed by image_composition; codes from 6 up go through the fallback of NameOf.
const char* const kCompositionNames[6] = {
    "Bi-level black & white",
    "Dithered/halftone black & white",
    "Multi-level black & white (gray scale)",
    "Bi-level RGB colour",
    "Dithered/halftone RGB colour",
    "Multi-level RGB colour",
};

bool Differs(const uint8_t* a, const uint8_t* b, int n) { return std::memcmp(a, b, n) != 0; }

void DumpLine(const char* label, const uint8_t* bytes, int count) {
  std::fputs(label, stdout);
  DumpHex(bytes, count);
  std::fputs("\n", stdout);
}

// Codes past the ends of the name tables are still shown, with their number,
// so that a firmware that uses them is noticed.
const char* NameOf(const char* const* names, int count, int code, char* spare, size_t size) {
  if (code < count) return names[code];
  std::snprintf(spare, size, "unknown (%d)", code);
  return spare;
}

void TraceWindowHeader(const char* label, const uint8_t* expected, const WindowInfo* window) {
  // Compares the first eight bytes of the record, the header fields in host order, and prints them
  // only on a mismatch.
  const uint8_t* b = reinterpret_cast<const uint8_t*>(window);
  if (Differs(b, expected, 8)) {
    std::fputs(label, stdout);
    DumpLine("header: ", b, 8);
  }
}

// Fields that are usually zero print only when set; resolution, window, composition, bpp and
// padding always print.
void TraceWindowDescriptor(const WindowDescriptor& d) {
  // One spare buffer serves both NameOf calls; each result is printed before the next call can
  // overwrite it.
  char spare[32];
  if (d.window_id != 0) std::printf("\twindow_id = %d\n", d.window_id);
  if (d.flags != 0) std::printf("\tflags = %d\n", d.flags);
  std::printf("\tx_res %d, y_res %d\n", d.x_res, d.y_res);
  std::printf("\tscan window = (%d, %d, %d, %d)\n", static_cast<int32_t>(d.x),
              static_cast<int32_t>(d.y), static_cast<int32_t>(d.width),
              static_cast<int32_t>(d.length));
  if (d.brightness != 0 || d.threshold != 0 || d.contrast != 0)
    std::printf("\tbrightness = %d, threshold = %d, contrast = %d\n", d.brightness, d.threshold,
                d.contrast);
  std::printf("\timage_composition = %s\n",
              NameOf(kCompositionNames, 6, d.image_composition, spare, sizeof spare));
  if (d.halftone_pattern != 0) std::printf("\thalftone_pattern = %d\n", d.halftone_pattern);
  // RIF prints as the masked bit itself, 128, not as 1.
  if (d.rif_padding & kRifBit) std::printf("\tRIF = %d\n", d.rif_padding & kRifBit);
  // The padding uses three bits, values 0 to 7, so 4 to 7 print as unknown with their number.
  std::printf("\tbpp = %d and padding = %s\n", d.bpp,
              NameOf(kPaddingNames, 4, d.rif_padding & kPaddingMask, spare, sizeof spare));
  if (d.bit_order != 0) std::printf("\tbit_order = %d\n", d.bit_order);
  if (d.compression_type != 0) std::printf("\tcompression_type = %d\n", d.compression_type);
  if (d.compression_arg != 0) std::printf("\tcompression_arg = %d\n", d.compression_arg);
}

// page holds the raw ScanModeInfo bytes in host order: gain at 22-24 as unknown3, then offset at
// 25-30 and shutter at 31-36 as rows of three 16-bit values, each shown in hex and decimal.
void TraceChannels(const uint8_t* page) {
  std::printf("\tunknown3: %4xh %4d\t%4xh %4d\t%4xh %4d\n", page[22], page[22], page[23], page[23],
              page[24], page[24]);
  const char* const labels[2] = {"\tunknown4: ", "\tunknown5: "};
  for (int row = 0; row < 2; ++row) {
    const uint8_t* at = page + 25 + 6 * row;
    const unsigned a = Load16(at), b = Load16(at + 2), c = Load16(at + 4);
    std::fputs(labels[row], stdout);
    std::printf("%4xh %4d\t%4xh %4d\t%4xh %4d\n", a, a, b, b, c, c);
  }
  if (page[37] != 0) std::printf("\tunknown6: %4xh %4d\n", page[37], page[37]);
}

}  // namespace

void TraceInquiry(const uint8_t* cdb, const uint8_t* data) {
  TraceCdbCheck("INQUIRY ", kUnexpected, kInquiryCdb, cdb, 6);
  if (data == nullptr) return;
  // Room for the vendor (8), product (16) and revision (4) from standard INQUIRY bytes 8, 16 and
  // 32, plus two spaces and the terminator: 31 bytes.
  char text[8 + 1 + 16 + 1 + 4 + 1];
  std::memcpy(text, data + 8, 8);
  text[8] = ' ';
  std::memcpy(text + 9, data + 16, 16);
  text[25] = ' ';
  std::memcpy(text + 26, data + 32, 4);
  text[30] = '\0';
  std::printf("\t%s\n", text);  // stops at the first zero byte
}

void TraceInquiryExtended(const uint8_t* cdb, const uint8_t* data) {
  TraceCdbCheck("INQUIRY (extended)", kUnexpected, kInquiryExtendedCdb, cdb, 6);
  if (data == nullptr) return;
  // unknown1 and unknown2 always print; the other fields print only when they differ from the
  // values expected of this scanner, such as 4000 for the resolutions and 60 for their minimum.
  std::printf("\tunknown1: %02x\n", data[4]);
  if (Load16(data + 5) != 4000) std::printf("\tdefault_x_resolution = %d\n", Load16(data + 5));
  if (Load16(data + 7) != 4000) std::printf("\tdefault_y_resolution = %d\n", Load16(data + 7));
  if (data[9] != 0x11) std::printf("\tresolution_range_quantifier = %02x\n", data[9]);
  if (Load16(data + 10) != 4000) std::printf("\tmax_x_resolution = %d\n", Load16(data + 10));
  if (Load16(data + 12) != 4000) std::printf("\tmax_y_resolution = %d\n", Load16(data + 12));
  if (Load16(data + 14) != 60) std::printf("\tmin_x_resolution = %d\n", Load16(data + 14));
  if (Load16(data + 16) != 60) std::printf("\tmin_y_resolution = %d\n", Load16(data + 16));
  std::printf("\tunknown2: %d\n", Load16(data + 18));
  const int32_t max_x = static_cast<int32_t>(Load32(data + 20));
  const int32_t max_y = static_cast<int32_t>(Load32(data + 24));
  // If either range is off its expected 4000 by 5904, both print, in decimal and in hex.
  if (max_x != 4000 || max_y != 5904)
    std::printf("\tmax_x_range = %d (0x%x), max_y_range = %d (0x%x)\n", max_x,
                static_cast<unsigned>(max_x), max_y, static_cast<unsigned>(max_y));
  // Any difference in the 92 capability bytes dumps all of them on one indented line.
  if (Differs(data + 38, kCapabilities, 92)) DumpLine("\t", data + 38, 92);
}

void TraceGetFilmStatus(const uint8_t* cdb, const uint8_t* data, int length) {
  if (cdb != nullptr) {
    std::fputs("GET FILM STATUS ", stdout);
    // The form is told by matching the whole block; a block that matches neither is dumped in
    // place of the form name.
    if (!Differs(cdb, kGetFilmStatusLongCdb, 10))
      std::fputs("(long) ", stdout);
    else if (!Differs(cdb, kGetFilmStatusShortCdb, 10))
      std::fputs("(short) ", stdout);
    else
      DumpHex(cdb, 10);
    std::fputs("\n", stdout);
  }
  if (data == nullptr) return;
  // Any holder code other than 0 and 1 is named pos.
  const char* holder = data[0] == 0 ? "none/empty APS" : data[0] == 1 ? "neg" : "pos";
  std::printf("\tfilm_holder: %s w/ %d frames\n", holder, data[1]);
  const unsigned position = Load16(data + 2);
  std::printf("\tfilm position: 0x%04x (%d)\n\t", position, position);
  // Bytes 4-6, the frame bits and two reserved bytes, are shown raw.
  DumpHex(data + 4, 3);
  std::printf("\n\tfocus position: 0x%02x (%d)\n", data[7], data[7]);
  std::printf("\tunknown2: %d unknown3: %d\n\t", Load16(data + 8), Load16(data + 10));
  // The tail from byte 12 stops at the form's length: 13 bytes for the short form (25-12) and 16
  // for the long one.
  DumpHex(data + 12, (length < 28 ? 25 : 28) - 12);
  std::fputs("\n", stdout);
}

void TraceSetWindow(const uint8_t* cdb, const WindowInfo* window) {
  TraceCdbCheck("SET WINDOW ", kUnexpected, kSetWindowCdb, cdb, 10);
  if (window == nullptr) return;
  // Sent windows are checked against the header with a zero data length, and received ones against
  // the scanner's 0x46 header.
  TraceWindowHeader("\tUNEXPECTED VALUES: ", kSentWindowHeader, window);
  TraceWindowDescriptor(window->descriptor);
}

void TraceSetThumbnailWindow(const uint8_t* cdb, const WindowInfo* window) {
  TraceCdbCheck("SET THUMBNAIL WINDOW ", kUnexpected, kSetThumbnailWindowCdb, cdb, 10);
  if (window == nullptr) return;
  TraceWindowHeader("\tUNEXPECTED VALUES: ", kSentWindowHeader, window);
  TraceWindowDescriptor(window->descriptor);
}

void TraceGetWindow(const uint8_t* cdb, const WindowInfo* window) {
  TraceCdbCheck("GET WINDOW ", kUnexpected, kGetWindowCdb, cdb, 10);
  if (window == nullptr) return;
  TraceWindowHeader("UNEXPECTED VALUES: ", kReceivedWindowHeader, window);
  TraceWindowDescriptor(window->descriptor);
}

void TraceGetThumbnailWindow(const uint8_t* cdb, const WindowInfo* window) {
  TraceCdbCheck("GET THUMBNAIL WINDOW ", kUnexpected, kGetThumbnailWindowCdb, cdb, 10);
  if (window == nullptr) return;
  TraceWindowHeader("UNEXPECTED VALUES: ", kReceivedWindowHeader, window);
  TraceWindowDescriptor(window->descriptor);
}

void TraceGetScanMode(const uint8_t* cdb, const uint8_t* data, int length) {
  if (cdb != nullptr) {
    std::fputs("GET SCAN MODE ", stdout);
    // The usual page 20h request adds nothing to the heading; page 02h is marked rare, and
    // anything else is dumped as unexpected.
    if (!Differs(cdb, kGetScanMode20Cdb, 6)) {
    } else if (!Differs(cdb, kGetScanMode02Cdb, 6)) {
      std::fputs("(rare) ", stdout);
    } else {
      std::fputs(kUnexpected, stdout);
      DumpHex(cdb, 6);
    }
    std::fputs("\n", stdout);
  }
  if (data == nullptr) return;
  // The two pages are told apart only by length: 12 means page 02h, compared whole; any other
  // length is decoded as page 20h.
  if (length == 12) {
    if (Differs(data, kReportedPage02, 12)) DumpLine("\tUNEXPECTED VALUES: ", data, 12);
    return;
  }
  if (Differs(data, kReportedModeUnknown1, 15)) DumpLine("\tUNEXPECTED unknown1: ", data, 15);
  if (data[15] != 2) std::printf("\tscanning_speed: %d\n", data[15]);
  if (Differs(data + 16, kReportedModeUnknown2, 6))
    DumpLine("\tUNEXPECTED unknown2: ", data + 16, 6);
  TraceChannels(data);
}

void TraceDefineScanMode(const uint8_t* cdb, const ScanModeInfo* mode) {
  // Checked against the defined-page tables, which differ from the reported ones; the trace runs
  // before ConvertScanModeInfo, so it sees host order.
  TraceCdbCheck("DEFINE SCAN MODE ", "- UNEXPECTED: ", kDefineScanModeCdb, cdb, 6);
  if (mode == nullptr) return;
  const uint8_t* page = reinterpret_cast<const uint8_t*>(mode);
  if (Differs(page, kDefineModeUnknown1, 15)) DumpLine("\tUNEXPECTED unknown1: ", page, 15);
  if (page[15] != 2) std::printf("  scanning_speed: %d\n", page[15]);
  if (Differs(page + 16, kDefineModeUnknown2, 6))
    DumpLine("\tUNEXPECTED unknown2: ", page + 16, 6);
  TraceChannels(page);
}

void TraceGetDataStatus(const uint8_t* cdb, const DataStatus* status) {
  TraceCdbCheck("GET DATA STATUS ", kUnexpected, kGetDataStatusCdb, cdb, 10);
  if (status == nullptr) return;
  // Each nonzero unknown byte prints on a line of its own, with its index.
  for (int i = 0; i < 8; ++i)
    if (status->unknown1[i] != 0) std::printf("\tunknown1[%d]=%02x\n", i, status->unknown1[i]);
  std::printf("\ttotal_bytes_to_read: %d, bytes_per_scanline: %d, num_scanlines: %d\n",
              static_cast<int32_t>(status->total_bytes_to_read),
              static_cast<int32_t>(status->bytes_per_scanline),
              static_cast<int32_t>(status->num_scanlines));
  // The second total is printed only when it differs from the first.
  if (status->total_bytes_to_read2 != status->total_bytes_to_read)
    std::printf(
        "\tUNEXPECTED mismatch between total_bytes_to_read and total_bytes_to_read2 (which=%d)\n",
        static_cast<int32_t>(status->total_bytes_to_read2));
  for (int i = 0; i < 4; ++i)
    if (status->unknown2[i] != 0) std::printf("\tunknown2[%d]=%02x\n", i, status->unknown2[i]);
}

}  // namespace lumbra
