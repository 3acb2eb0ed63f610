// libvscan_usb.so: the virtual scanner behind the libusb 0.1 API. One bus
// with one device 04A9:3042; every control transfer is checked against the
// scanner's USB framing (vendor request, bRequest by length, wValue = opcode
// x 256 plus the page where there is one, the payload of the command phase),
// the command is rebuilt as a command block and executed by the device core.
// A framing error is answered as the device would: sense data.
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "device.h"
#include "transport/usb_api.h"
#include "transport/usb_ids.h"

// Gives the entry points C linkage and default visibility, so they are exported under their libusb
// names.
#define VSCAN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using vscan::Device;
using vscan::Direction;

// How a command's control-phase payload is checked and turned into a command block: data for kIn
// and kOut, a single 1 or 0 byte, five bytes into CDB 1 to 5 for kMove, two into CDB 2 and 3 for
// kLamp, one into CDB 1 for kFrame, or a three-byte length for kRead.
enum class Phase : uint8_t { kIn, kOut, kOne, kZero, kMove, kLamp, kFrame, kRead };

struct Shape {
  uint8_t opcode;
  uint8_t cdb_length;
  Phase phase;
  uint8_t byte1;  // fixed byte 1 of the command block
};

// Only these opcodes are accepted; any other is refused with ASC 0x20.
constexpr Shape kShapes[] = {
    {0x00, 6, Phase::kOne, 0},     {0x12, 6, Phase::kIn, 0},     {0x15, 6, Phase::kOut, 0x10},
    {0x16, 6, Phase::kZero, 0},    {0x17, 6, Phase::kZero, 0},   {0x1B, 6, Phase::kOut, 0},
    {0x24, 10, Phase::kOut, 0},    {0x25, 10, Phase::kIn, 0x01}, {0x28, 10, Phase::kRead, 0x10},
    {0x34, 10, Phase::kIn, 0},     {0xD5, 6, Phase::kIn, 0},     {0xD6, 6, Phase::kOut, 0x10},
    {0xD8, 6, Phase::kOut, 0},     {0xE0, 10, Phase::kOut, 0},   {0xE1, 10, Phase::kIn, 0},
    {0xE4, 10, Phase::kOne, 0},    {0xE6, 10, Phase::kMove, 0},  {0xE7, 10, Phase::kLamp, 0},
    {0xE8, 10, Phase::kFrame, 0},  {0xEA, 10, Phase::kIn, 0},    {0xF0, 10, Phase::kOut, 0},
    {0xF1, 10, Phase::kIn, 0x01},  {0xF3, 10, Phase::kOut, 0},
};

const Shape* FindShape(int opcode) {
  for (const Shape& s : kShapes)
    if (s.opcode == opcode) return &s;
  return nullptr;
}

// The wValue of the status read and of the sense read.
constexpr int kStatusValue = 0xC500;
constexpr int kSenseValue = 0x0300;
constexpr int kVendorOut = 0x40, kVendorIn = 0xC0;

// The one bus, the one device and its descriptors.
struct Bus {
  usb_endpoint_descriptor endpoints[3] = {};
  usb_interface_descriptor altsetting = {};
  usb_interface interface = {};
  usb_config_descriptor config = {};
  usb_device device = {};
  usb_bus bus = {};
  usb_version version = {{0, 1, 12, 0}, {0, 1, 12, 0}};
  bool busses_found = false, devices_found = false;
};

}  // namespace

struct usb_dev_handle {
  int configuration = 0;
  int claimed = -1;
};

namespace {

std::mutex g_mutex;
Bus* g_bus = nullptr;
Device* g_device = nullptr;
// DeviceCreate is tried once, even when it returns null.
bool g_created = false;
// Once set, every transfer answers -ENODEV and usb_open refuses.
bool g_gone = false;
// Framing state between the phases of one command.
int g_last_opcode = 0;
// The length given by a READ control phase, consumed by the next bulk read or dropped by a status
// read.
uint32_t g_pending_read = 0;
// Receives a bulk read that the host's buffer is too small for.
std::vector<uint8_t> g_overflow;

// Builds bulk IN, bulk OUT 0x02 and interrupt IN 0x83; the interrupt endpoint has a one-byte
// packet and interval 16, and the bulk ones 64 bytes.
void BuildBus() {
  g_bus = new Bus;
  Bus& b = *g_bus;
  const uint8_t addresses[3] = {lumbra::kScannerBulkIn, 0x02, 0x83};
  const uint8_t types[3] = {2, 2, 3};
  for (int i = 0; i < 3; ++i) {
    b.endpoints[i].bLength = 7;
    b.endpoints[i].bDescriptorType = 5;
    b.endpoints[i].bEndpointAddress = addresses[i];
    b.endpoints[i].bmAttributes = types[i];
    b.endpoints[i].wMaxPacketSize = types[i] == 3 ? 1 : 64;
    b.endpoints[i].bInterval = types[i] == 3 ? 16 : 0;
  }
  b.altsetting = {9, 4, 0, 0, 3, 0xFF, 0xFF, 0xFF, 0, b.endpoints, nullptr, 0};
  b.interface = {&b.altsetting, 1};
  // The total length 39 is the configuration, interface and three 7-byte endpoint descriptors: 9 +
  // 9 + 21.
  b.config = {9, 2, 39, 1, 1, 0, 0xC0, 0x32, &b.interface, nullptr, 0};
  usb_device& d = b.device;
  std::strcpy(d.filename, "002");
  d.bus = &b.bus;
  d.descriptor = {18, 1, 0x0110, 0, 0, 0, 64, lumbra::kScannerVendor, lumbra::kScannerProduct,
                  0x0100, 1, 2, 0, 1};
  d.config = &b.config;
  d.devnum = 2;
  std::strcpy(b.bus.dirname, "001");
  b.bus.location = 1;
}

// Runs with g_mutex held.
void EnsureDevice() {
  if (!g_bus) BuildBus();
  if (!g_created) {
    g_created = true;
    g_device = vscan::DeviceCreate();  // null: nothing on the bus
  }
}

// Checks only that the handle is non-null and a device exists.
bool Known(usb_dev_handle* h) { return h && g_device; }

// Records ILLEGAL REQUEST with asc and keeps opcode for the status echo. It also cancels any
// pending READ. An OUT phase reports 0 bytes taken.
int Refuse(int opcode, int asc, bool in) {
  // The device takes the bytes of a faulty command phase but answers the
  // status read with sense pending; a faulty IN phase stalls.
  vscan::DeviceSetSense(g_device, 0x05, asc, 0x00);
  g_last_opcode = opcode;
  g_pending_read = 0;
  return in ? -EPIPE : 0;
}

int Control(int type, int request, int value, int index, uint8_t* bytes, int size) {
  const bool in = type == kVendorIn;
  if ((type != kVendorIn && type != kVendorOut) || index != 0 || size < 0 ||
      (size > 0 && !bytes))
    return Refuse(value >> 8, 0x24, in);
  // bRequest must be 0x04 for payloads of two bytes or more and 0x0C for zero or one.
  if (request != (size >= 2 ? 0x04 : 0x0C)) return Refuse(value >> 8, 0x24, in);

  if (value == kStatusValue) {
    if (!in || size != 4) return Refuse(0xC5, 0x24, in);
    // The status echoes the last opcode, or 0 after 0x16 and 0x17; when DeviceFaultStrikes reports
    // status_mismatch, the echo is inverted instead.
    int echo = (g_last_opcode == 0x16 || g_last_opcode == 0x17) ? 0 : g_last_opcode;
    if (vscan::DeviceFaultStrikes(g_device, "status_mismatch", g_last_opcode))
      echo = ~g_last_opcode & 0xFF;
    bytes[0] = static_cast<uint8_t>(echo);
    bytes[1] = vscan::DeviceSensePending(g_device) ? 1 : 0;
    bytes[2] = bytes[3] = 0;
    g_pending_read = 0;  // a READ whose data was never fetched is dropped
    return 4;
  }
  if (value == kSenseValue) {
    if (!in || size != 14) return Refuse(0x03, 0x24, in);
    return vscan::DeviceRequestSense(g_device, bytes, 14);
  }

  // The high byte of wValue is the opcode and the low byte the page.
  const int opcode = (value >> 8) & 0xFF;
  const int page = value & 0xFF;
  if (vscan::DeviceFaultStrikes(g_device, "gone", opcode)) {
    g_gone = true;
    return -ENODEV;
  }
  const Shape* shape = FindShape(opcode);
  if (!shape) return Refuse(opcode, 0x20, in);
  // Only 0x12 and 0xD5 take a page, and a nonzero page is refused on any other opcode.
  const bool has_page = opcode == 0x12 || opcode == 0xD5;
  if (page && !has_page) return Refuse(opcode, 0x24, in);
  // Only kIn phases travel IN; all others, kRead included, must be OUT.
  if ((shape->phase == Phase::kIn) != in) return Refuse(opcode, 0x24, in);

  uint8_t cdb[10] = {};
  cdb[0] = static_cast<uint8_t>(opcode);
  cdb[1] = shape->byte1;
  Direction direction = Direction::kNone;
  uint8_t* data = nullptr;
  uint32_t length = 0;
  auto expect = [&](int n) { return size == n; };
  switch (shape->phase) {
    case Phase::kIn:
    case Phase::kOut:
      direction = in ? Direction::kIn : Direction::kOut;
      data = bytes;
      length = static_cast<uint32_t>(size);
      // A 6-byte command carries its length in CDB byte 4, so 1 to 255. A 10-byte one carries it
      // big-endian in bytes 7 and 8.
      if (size == 0 || (shape->cdb_length == 6 && size > 255)) return Refuse(opcode, 0x24, in);
      if (shape->cdb_length == 6) {
        cdb[4] = static_cast<uint8_t>(size);
      } else {
        cdb[7] = static_cast<uint8_t>(size >> 8);
        cdb[8] = static_cast<uint8_t>(size);
      }
      if (has_page) {
        cdb[2] = static_cast<uint8_t>(page);
        if (opcode == 0x12 && page) cdb[1] = 0x01;  // vital product data
      }
      break;
    case Phase::kOne:
      // A wrong payload is refused with ASC 0x26, as an OUT phase.
      if (!expect(1) || bytes[0] != 1) return Refuse(opcode, 0x26, false);
      break;
    case Phase::kZero:
      if (!expect(1) || bytes[0] != 0) return Refuse(opcode, 0x26, false);
      break;
    case Phase::kMove:
      if (!expect(5)) return Refuse(opcode, 0x26, false);
      std::memcpy(cdb + 1, bytes, 5);
      break;
    case Phase::kLamp:
      if (!expect(2)) return Refuse(opcode, 0x26, false);
      cdb[2] = bytes[0];
      cdb[3] = bytes[1];
      break;
    case Phase::kFrame:
      if (!expect(1)) return Refuse(opcode, 0x26, false);
      cdb[1] = bytes[0];
      break;
    case Phase::kRead:
      // The data follows on the bulk endpoint; the command runs then.
      if (!expect(3)) return Refuse(opcode, 0x26, false);
      g_last_opcode = opcode;
      // A 24-bit big-endian transfer length.
      g_pending_read = static_cast<uint32_t>(bytes[0]) << 16 | bytes[1] << 8 | bytes[2];
      // Nothing executes yet; BulkRead builds the READ from g_pending_read.
      return 3;
  }
  uint32_t transferred = 0;
  vscan::DeviceExecute(g_device, cdb, shape->cdb_length, direction, data, length, &transferred);
  g_last_opcode = opcode;
  g_pending_read = 0;
  // IN returns the bytes the device produced, and OUT reports the whole payload taken.
  return in ? static_cast<int>(transferred) : size;
}

// The endpoint must be the bulk IN address, with the direction bit added if it is missing, and a
// READ must be pending. The pending length is cleared before executing, so a retry without a new
// control phase stalls.
int BulkRead(int ep, uint8_t* bytes, int size) {
  if ((ep | 0x80) != lumbra::kScannerBulkIn || size < 0 || (size > 0 && !bytes) ||
      g_pending_read == 0)
    return -EPIPE;
  const uint32_t want = g_pending_read;
  g_pending_read = 0;
  uint8_t cdb[10] = {0x28, 0x10, 0, 0, 0, 0, static_cast<uint8_t>(want >> 16),
                     static_cast<uint8_t>(want >> 8), static_cast<uint8_t>(want), 0};
  uint8_t* target = bytes;
  // The device still runs at the full length into g_overflow; the host gets the first size bytes,
  // -EOVERFLOW, and the rest is discarded.
  if (static_cast<uint32_t>(size) < want) {
    g_overflow.resize(want);
    target = g_overflow.data();
  }
  uint32_t got = 0;
  vscan::DeviceExecute(g_device, cdb, 10, Direction::kIn, target, want, &got);
  if (target != bytes) {
    // More data than the host's buffer holds: it gets what fits, then babble.
    std::memcpy(bytes, target, static_cast<size_t>(size));
    return -EOVERFLOW;
  }
  // When DeviceFaultStrikes reports short_read, only half the count is reported.
  if (got > 0 && vscan::DeviceFaultStrikes(g_device, "short_read", 0x28)) got /= 2;
  return static_cast<int>(got);
}

}  // namespace

extern "C" {
// The bus list as libusb 0.1 programs may read it directly.
__attribute__((visibility("default"))) struct usb_bus* usb_busses = nullptr;
}

VSCAN_EXPORT void usb_init(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureDevice();
}

VSCAN_EXPORT void usb_set_debug(int) {}

VSCAN_EXPORT int usb_find_busses(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureDevice();
  // Only the first call reports a new bus and publishes usb_busses; later calls return 0.
  if (g_bus->busses_found) return 0;
  g_bus->busses_found = true;
  usb_busses = &g_bus->bus;
  return 1;
}

VSCAN_EXPORT int usb_find_devices(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureDevice();
  // The device is listed only if it was created, and only on the first call.
  if (g_bus->devices_found || !g_device) return 0;
  g_bus->devices_found = true;
  g_bus->bus.devices = &g_bus->device;
  return 1;
}

VSCAN_EXPORT struct usb_bus* usb_get_busses(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Creates nothing, so it is null until usb_find_busses runs.
  return usb_busses;
}

VSCAN_EXPORT struct usb_version* usb_get_version(void) {
  std::lock_guard<std::mutex> lock(g_mutex);
  EnsureDevice();
  return &g_bus->version;
}

VSCAN_EXPORT usb_dev_handle* usb_open(struct usb_device* dev) {
  std::lock_guard<std::mutex> lock(g_mutex);
  // Opens only this bus's one device, and not after it is gone; each call allocates a new handle.
  if (!g_bus || !g_device || dev != &g_bus->device || g_gone) return nullptr;
  vscan::DeviceLog(g_device, "usb open");
  return new usb_dev_handle;
}

VSCAN_EXPORT int usb_close(usb_dev_handle* dev) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!dev) return -EINVAL;
  if (g_device) vscan::DeviceLog(g_device, "usb close");
  delete dev;
  return 0;
}

VSCAN_EXPORT int usb_set_configuration(usb_dev_handle* dev, int configuration) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Known(dev)) return -EINVAL;
  if (g_gone) return -ENODEV;
  if (configuration != 1) return -EINVAL;
  dev->configuration = configuration;
  return 0;
}

VSCAN_EXPORT int usb_claim_interface(usb_dev_handle* dev, int interface) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Known(dev)) return -EINVAL;
  if (g_gone) return -ENODEV;
  if (interface != 0) return -EINVAL;
  dev->claimed = interface;
  return 0;
}

VSCAN_EXPORT int usb_release_interface(usb_dev_handle* dev, int interface) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Known(dev)) return -EINVAL;
  // Only the claimed interface can be released.
  if (dev->claimed != interface) return -EINVAL;
  dev->claimed = -1;
  return 0;
}

VSCAN_EXPORT int usb_control_msg(usb_dev_handle* dev, int requesttype, int request, int value,
                                 int index, char* bytes, int size, int /*timeout*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Known(dev)) return -EINVAL;
  // wValue is cut to 16 bits, and every call is logged with its result.
  int result = g_gone ? -ENODEV
                      : Control(requesttype, request, value & 0xFFFF, index,
                                reinterpret_cast<uint8_t*>(bytes), size);
  vscan::DeviceLog(g_device, "usb control %02X %02X %04X %04X %d -> %d", requesttype & 0xFF,
                   request & 0xFF, value & 0xFFFF, index & 0xFFFF, size, result);
  return result;
}

VSCAN_EXPORT int usb_bulk_read(usb_dev_handle* dev, int ep, char* bytes, int size,
                               int /*timeout*/) {
  std::lock_guard<std::mutex> lock(g_mutex);
  if (!Known(dev)) return -EINVAL;
  int result = g_gone ? -ENODEV : BulkRead(ep, reinterpret_cast<uint8_t*>(bytes), size);
  vscan::DeviceLog(g_device, "usb bulk %02X %d -> %d", ep & 0xFF, size, result);
  return result;
}

// Runs at library unload and clears usb_busses together with the bus it points into.
__attribute__((destructor)) static void UnloadDevice() {
  std::lock_guard<std::mutex> lock(g_mutex);
  vscan::DeviceDestroy(g_device);
  g_device = nullptr;
  delete g_bus;
  g_bus = nullptr;
  usb_busses = nullptr;
}
