// Windows: GET and SET WINDOW and their thumbnail forms.
#include <initializer_list>

#include "commands/byte_order.h"
#include "commands/commands.h"
#include "commands/trace.h"
#include "transport/exchange.h"

namespace lumbra {

namespace {

constexpr uint16_t kDescriptorLength = 64;
constexpr uint8_t kMultiLevelRgb = 5;

using WindowTrace = void (*)(const uint8_t*, const WindowInfo*);

// Ten-byte window blocks carry the record length as a 16-bit field at 7-8;
// byte 1 is 01h for the reads.
void BuildWindowCdb(uint8_t* cdb, uint8_t opcode, uint8_t byte1) {
  cdb[0] = opcode;
  cdb[1] = byte1;
  Store16(cdb + 7, sizeof(WindowInfo));
}

// Received into a local record and handed over only on success, so a failed
// read never leaves wire-order bytes in the caller's record.
int ReceiveWindow(uint8_t opcode, WindowTrace trace, WindowInfo* out) {
  uint8_t cdb[10] = {};
  BuildWindowCdb(cdb, opcode, 0x01);
  if (debug) trace(cdb, nullptr);
  ConvertLengthCdb(cdb);
  WindowInfo window{};
  int result =
      ExecScsi(cdb, 10, kDirIn, reinterpret_cast<uint8_t*>(&window), sizeof(WindowInfo));
  if (result != 0) return result;
  ConvertWindowInfo(&window);
  if (debug) trace(nullptr, &window);
  *out = window;
  return 0;
}

// window is a local copy that this converts in place.
int SendWindow(uint8_t opcode, WindowTrace trace, WindowInfo* window) {
  uint8_t cdb[10] = {};
  BuildWindowCdb(cdb, opcode, 0);
  if (debug) trace(cdb, window);
  ConvertLengthCdb(cdb);
  ConvertWindowInfo(window);
  return ExecScsi(cdb, 10, kDirOut, reinterpret_cast<uint8_t*>(window), sizeof(WindowInfo));
}

void SetGeometry(WindowDescriptor* d, int x_res, int y_res, int x, int y, int width, int length,
                 int bpp) {
  d->x_res = static_cast<uint16_t>(x_res);
  d->y_res = static_cast<uint16_t>(y_res);
  d->x = static_cast<uint32_t>(x);
  d->y = static_cast<uint32_t>(y);
  d->width = static_cast<uint32_t>(width);
  d->length = static_cast<uint32_t>(length);
  d->image_composition = kMultiLevelRgb;
  d->bpp = static_cast<uint8_t>(bpp);
}

int DeliverGeometry(int result, const WindowInfo& window, uint16_t* x_res, uint16_t* y_res,
                    uint32_t* x, uint32_t* y, uint32_t* width, uint32_t* length, uint8_t* bpp) {
  if (result != 0) return result;
  const WindowDescriptor& d = window.descriptor;
  if (x_res != nullptr) *x_res = d.x_res;
  if (y_res != nullptr) *y_res = d.y_res;
  if (x != nullptr) *x = d.x;
  if (y != nullptr) *y = d.y;
  if (width != nullptr) *width = d.width;
  if (length != nullptr) *length = d.length;
  if (bpp != nullptr) *bpp = d.bpp;
  return 0;
}

}  // namespace

int GetWindowInfo(WindowInfo* window) {
  WindowInfo received;
  int result = ReceiveWindow(kOpGetWindow, TraceGetWindow, &received);
  if (result == 0 && window != nullptr) *window = received;
  return result;
}

int PutWindowInfo(const WindowInfo* window) {
  WindowInfo copy = *window;
  // The scanner reports 100 in these two vendor bytes but refuses it back.
  for (int i : {kVendorByte40, kVendorByte41})
    if (copy.descriptor.vendor[i] == 100) copy.descriptor.vendor[i] = 0;
  return SendWindow(kOpSetWindow, TraceSetWindow, &copy);
}

int SetWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp) {
  // Every byte we do not set keeps what the scanner reported, the vendor
  // bytes above all.
  WindowInfo window;
  int result = GetWindowInfo(&window);
  if (result != 0) return result;
  window.descriptor_length = kDescriptorLength;
  SetGeometry(&window.descriptor, x_res, y_res, x, y, width, length, bpp);
  // Clears RIF too.
  window.descriptor.rif_padding = window.descriptor.bpp % 8 != 0 ? kPaddingTruncate : 0;
  return PutWindowInfo(&window);
}

int GetWindow(uint16_t* x_res, uint16_t* y_res, uint32_t* x, uint32_t* y, uint32_t* width,
              uint32_t* length, uint8_t* bpp) {
  WindowInfo window;
  int result = ReceiveWindow(kOpGetWindow, TraceGetWindow, &window);
  return DeliverGeometry(result, window, x_res, y_res, x, y, width, length, bpp);
}

int SetThumbnailWindow(int x_res, int y_res, int x, int y, int width, int length, int bpp) {
  WindowInfo window{};
  window.descriptor_length = kDescriptorLength;
  SetGeometry(&window.descriptor, x_res, y_res, x, y, width, length, bpp);
  if (window.descriptor.bpp == 14) window.descriptor.rif_padding = kPaddingTruncate;
  window.descriptor.vendor[kVendorByte46] = 2;
  return SendWindow(kOpSetThumbnailWindow, TraceSetThumbnailWindow, &window);
}

int GetThumbnailWindow(uint16_t* x_res, uint16_t* y_res, uint32_t* x, uint32_t* y,
                       uint32_t* width, uint32_t* length, uint8_t* bpp) {
  WindowInfo window;
  int result = ReceiveWindow(kOpGetThumbnailWindow, TraceGetThumbnailWindow, &window);
  return DeliverGeometry(result, window, x_res, y_res, x, y, width, length, bpp);
}

}  // namespace lumbra
