// The usbfs carrier: discovery on a tree of descriptor files, and the USB
// framing of every kind of command through a recording stand-in for the
// kernel requests.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <ostream>
#include <string>
#include <vector>

#include "platform/event.h"
#include "support/capture.h"
#include "support/run.h"
#include "transport/exchange.h"
#include "transport/usb_carriers.h"
#include "transport/usb_transport.h"

namespace lumbra::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// Two-digit uppercase hex with single spaces between bytes and none in front. The 4-byte buffer
// holds " XX" plus the terminator, and n = 0 gives an empty string, as in the "out 0: " line.
std::string Hex(const uint8_t* p, int n) {
  std::string s;
  char b[4];
  for (int i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
    s += b;
  }
  return s;
}
std::string Hex(const Bytes& v) { return Hex(v.data(), static_cast<int>(v.size())); }

// Bytes start, start+1 and so on, wrapping modulo 256 through the cast. For example Ramp(4, 0x30)
// is 30 31 32 33.
Bytes Ramp(int n, int start = 0) {
  Bytes v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<uint8_t>(start + i);
  return v;
}

// A usbfs stand-in: records every request as one line and answers like the
// scanner (status echoes the opcode, except for RESERVE and RELEASE UNIT).
struct FakeUsbfs {
  // One line per request, in the order the carrier made them.
  Lines wire;
  // Never erased on close, so a handle keeps its name for later lines.
  std::map<int, std::string> names;  // descriptor -> path below the root
  // Stripped from opened paths, so wire lines read "open 002/007" however deep the temporary tree
  // is.
  std::string root;
  std::set<std::string> claim_refused;  // names whose claim fails
  std::set<std::string> not_scanner;    // names whose INQUIRY is another product
  // Handles start at 100, count up and are never reused.
  int next_fd = 100;
  // The opcode of the last command phase. The status read echoes it.
  int last_opcode = 0;
  int status0 = -1;                    // >= 0: the status byte 0 answered instead
  Bytes sense;                         // non-empty: sense is pending and this is it
  // A control transfer whose wValue equals fail_value returns -fail_code before touching data.
  int fail_value = -1, fail_code = 0;  // control transfer that fails
  int bulk_result = -1;                // >= 0: the bulk read answers this count
  int bulk_error = 0;                  // non-zero: the bulk read fails so
  // Runs on every open, after the open is recorded.
  void (*on_open)() = nullptr;
};
// The call table holds plain function pointers that carry no context, so the fake functions reach
// the test's state through this pointer. SetUp sets it and TearDown clears it.
FakeUsbfs* fake = nullptr;

// "?" marks a descriptor this fake never opened.
std::string Name(int fd) { return fake->names.count(fd) ? fake->names[fd] : "?"; }

// Never fails. The open line is recorded before on_open runs, so it appears even when the hook
// uses up every descriptor.
int FakeOpen(const char* path) {
  std::string name = path;
  if (name.rfind(fake->root + "/", 0) == 0) name = name.substr(fake->root.size() + 1);
  fake->wire.push_back("open " + name);
  if (fake->on_open) fake->on_open();
  fake->names[fake->next_fd] = name;
  return fake->next_fd++;
}
void FakeClose(int fd) { fake->wire.push_back("close " + Name(fd)); }
// Failures follow the negative-errno convention: a refused claim returns -EBUSY.
int FakeClaim(int fd, int interface) {
  const bool refused = fake->claim_refused.count(Name(fd)) > 0;
  fake->wire.push_back("claim " + std::to_string(interface) + (refused ? " refused" : ""));
  return refused ? -EBUSY : 0;
}
int FakeRelease(int, int interface) {
  fake->wire.push_back("release " + std::to_string(interface));
  return 0;
}

// Records "ctl type request value index in|out length", with the data in hex for out transfers.
// Bit 0x80 of the request type marks the in direction.
int FakeControl(int fd, int type, int request, int value, int index, uint8_t* data, int length) {
  char head[64];
  const bool in = type & 0x80;
  std::snprintf(head, sizeof head, "ctl %02X %02X %04X %d %s %d", type, request, value, index,
                in ? "in" : "out", length);
  std::string line = head;
  if (!in) line += ": " + Hex(data, length);
  fake->wire.push_back(line);
  if (value == fake->fail_value) return -fake->fail_code;
  // Status read. Byte 0 echoes the last opcode, but 0x16 and 0x17 are answered with 0, and status0
  // overrides both. Byte 1 is 1 while sense is pending, and bytes 2-3 are filler.
  if (value == 0xC500) {
    int echo = fake->last_opcode == 0x16 || fake->last_opcode == 0x17 ? 0 : fake->last_opcode;
    data[0] = static_cast<uint8_t>(fake->status0 >= 0 ? fake->status0 : echo);
    data[1] = fake->sense.empty() ? 0 : 1;
    data[2] = data[3] = 0xEE;
    return 4;
  }
  // Sense read: copies up to length bytes of the pending sense, leaving the rest of the buffer
  // untouched.
  if (value == 0x0300) {
    for (int i = 0; i < length && i < static_cast<int>(fake->sense.size()); ++i)
      data[i] = fake->sense[i];
    return length;
  }
  // Status and sense reads return above, so they never overwrite the opcode to echo. For example
  // 0x2800 sets 0x28.
  fake->last_opcode = value >> 8;
  // INQUIRY page 0 answers 36 bytes: device type 6, vendor "CANON", and the scanner's product, or
  // that product with an X for names in not_scanner.
  if (in && value == 0x1200 && length >= 36) {
    const char* id = fake->not_scanner.count(Name(fd))
                         ? "\x06\0\0\0\0\0\0\0CANON   IX-40015GX      1.00"
                         : "\x06\0\0\0\0\0\0\0CANON   IX-40015G       1.00";
    std::memcpy(data, id, 36);
  } else if (in) {
    // Any other in transfer reads 0xA0, 0xA1, and so on.
    for (int i = 0; i < length; ++i) data[i] = static_cast<uint8_t>(0xA0 + i);
  }
  return length;
}

// Records endpoint and length. A set bulk_error returns its negative value. Otherwise bulk_result
// bytes, or the full length, are filled with i * 7: 0, 7, 14, and so on.
int FakeBulk(int, int endpoint, uint8_t* data, int length) {
  char line[48];
  std::snprintf(line, sizeof line, "bulk %02X %d", endpoint, length);
  fake->wire.push_back(line);
  if (fake->bulk_error) return -fake->bulk_error;
  const int n = fake->bulk_result >= 0 ? fake->bulk_result : length;
  for (int i = 0; i < n; ++i) data[i] = static_cast<uint8_t>(i * 7);
  return n;
}

// Positional, so the order must follow UsbDeviceFileCalls: open, close, claim, release, control,
// bulk.
const UsbDeviceFileCalls kFakeCalls = {FakeOpen,    FakeClose,   FakeClaim,
                                       FakeRelease, FakeControl, FakeBulk};

// Every exchange ends with this 4-byte read at wValue C500. The sense read at 0300 follows only
// when status byte 1 says sense is pending.
const std::string kStatusRead = "ctl C0 04 C500 0 in 4";
const std::string kSenseRead = "ctl C0 04 0300 0 in 14";

class UsbDeviceFile : public testing::Test {
 protected:
  void SetUp() override {
    fake = &state;
    usb_device_file_calls = kFakeCalls;
    // The libusb library path does not exist, so discovery can only use the device-file tree.
    setenv("LUMBRA_LIBUSB", "/nonexistent/libusb-none.so", 1);
  }
  void TearDown() override {
    // Closing must come before the real calls are restored. Otherwise release and close would go
    // to the kernel with the fake's handle numbers.
    CloseUsbTransport();
    usb_device_file_calls = kUsbfsCalls;
    fake = nullptr;
    unsetenv("LUMBRA_USBFS");
    unsetenv("LUMBRA_LIBUSB");
  }
  // A carrier that is open on a device file, without discovery.
  void OpenDirectly() {
    // "dev" is not under root, so it keeps that name on the wire. The wire is cleared so tests see
    // only their own exchange's requests.
    usb = UsbState{};
    usb.usbscan_handle = FakeOpen("dev");
    usb.event.Reset(platform::EventCreate());
    ASSERT_GE(usb.event.Get(), 0);
    state.wire.clear();
  }
  // One device file with this device descriptor (little-endian numbers).
  void AddDevice(const std::string& name, int vendor, int product, int length = 18) {
    // An 18-byte device descriptor: length 18, type 1, idVendor in bytes 8-9 and idProduct in
    // bytes 10-11, low byte first. For example 0x04A9 gives d[8] = 0xA9 and d[9] = 0x04.
    std::string d(18, '\0');
    d[0] = 18;
    d[1] = 1;
    d[8] = static_cast<char>(vendor & 0xFF);
    d[9] = static_cast<char>(vendor >> 8);
    d[10] = static_cast<char>(product & 0xFF);
    d[11] = static_cast<char>(product >> 8);
    d += std::string(9, '\x02');  // a configuration descriptor follows in usbfs
    std::filesystem::create_directories(
        std::filesystem::path(tree.path() + "/" + name).parent_path());
    // length cuts the file short. With length 11 the file ends after byte 10, so idProduct's high
    // byte is missing.
    tree.Write(name, d.substr(0, static_cast<size_t>(length)));
  }
  void UseTree() {
    // root lets FakeOpen shorten paths, and LUMBRA_USBFS points discovery at this tree.
    state.root = tree.path();
    setenv("LUMBRA_USBFS", tree.path().c_str(), 1);
  }

  FakeUsbfs state;
  TempDir tree;
};

TEST_F(UsbDeviceFile, DiscoveryOpensOnlyTheScannerAndConfirmsItByInquiry) {
  // The first four files are never opened through the calls: reading their descriptors rules them
  // out.
  AddDevice("001/001", 0x1D6B, 0x0002);      // root hub
  AddDevice("001/002", 0x04A9, 0x3041);      // same vendor, other product
  AddDevice("001/003", 0x04AA, 0x3042);      // other vendor, same product
  AddDevice("001/004", 0x04A9, 0x3042, 11);  // too short to hold the numbers
  AddDevice("002/001", 0x04A9, 0x3042);      // answers INQUIRY as another product
  AddDevice("002/002", 0x04A9, 0x3042);      // interface held elsewhere
  AddDevice("002/007", 0x04A9, 0x3042);      // the scanner
  AddDevice("003/001", 0x04A9, 0x3042);      // a second scanner: never reached
  // An empty bus folder is passed over.
  std::filesystem::create_directories(tree.path() + "/004");
  state.not_scanner = {"002/001"};
  state.claim_refused = {"002/002"};
  UseTree();

  int result = 1;
  std::string out = CaptureStdout([&] { result = OpenUsbTransport(); });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "Using " + tree.path() + "/002/007 for scanner access\n");
  const std::string inquiry = "ctl C0 04 1200 0 in 36";
  // 002/001 is claimed, asked INQUIRY and refused on the product, then released and closed.
  // 002/002 is closed without a release because its claim failed. Discovery stops at 002/007, so
  // 003/001 is never opened.
  EXPECT_EQ(state.wire, (Lines{"open 002/001", "claim 0", inquiry, kStatusRead, "release 0",
                               "close 002/001", "open 002/002", "claim 0 refused", "close 002/002",
                               "open 002/007", "claim 0", inquiry, kStatusRead}));
  EXPECT_EQ(Name(usb.usbscan_handle), "002/007");
  EXPECT_FALSE(usb.libusb_library);
  EXPECT_EQ(usb.interface_number, 0);
  ASSERT_GE(usb.event.Get(), 0);
  // The probe ran before the event existed; it starts non-signalled.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), 0);

  state.wire.clear();
  // Closing releases interface 0 before closing the file, and sets both the handle and the event
  // to -1.
  EXPECT_EQ(CloseUsbTransport(), 0);
  EXPECT_EQ(state.wire, (Lines{"release 0", "close 002/007"}));
  EXPECT_EQ(usb.usbscan_handle, -1);
  EXPECT_EQ(usb.event.Get(), -1);
}

TEST_F(UsbDeviceFile, NoScannerAndNoLibraryGivesMinusOneSilently) {
  AddDevice("001/001", 0x1D6B, 0x0002);
  AddDevice("001/005", 0x04A9, 0x3042);
  state.not_scanner = {"001/005"};
  UseTree();
  int result = 0;
  std::string out = CaptureStdout([&] { result = OpenUsbTransport(); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");
  EXPECT_EQ(usb.usbscan_handle, -1);
  EXPECT_FALSE(usb.libusb_library);
  EXPECT_EQ(usb.event.Get(), -1);

  // A root folder that does not exist also gives -1 without output.
  setenv("LUMBRA_USBFS", (tree.path() + "/absent").c_str(), 1);
  out = CaptureStdout([&] { result = OpenUsbTransport(); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");
}

TEST_F(UsbDeviceFile, AnEventThatCannotBeCreatedRefusesTheTransportAndClosesTheDevice) {
  AddDevice("001/002", 0x04A9, 0x3042);
  UseTree();
  const RunResult child = RunInChild([&] {
    rlimit limit{64, 64};
    setrlimit(RLIMIT_NOFILE, &limit);
    // Once the device is open, no descriptor is left for the event.
    state.on_open = [] {
      while (dup(STDERR_FILENO) >= 0) {
      }
    };
    const int result = OpenUsbTransport();
    std::printf("result %d\n", result);
    // The child's fake record is printed, because only the child's output comes back to the test.
    for (const std::string& line : state.wire) std::printf("%s\n", line.c_str());
    return 0;
  });
  EXPECT_EQ(child.exit_code, 0);
  const std::string& out = child.output;
  // "Using" is printed before the event fails. The device is then released and closed.
  EXPECT_EQ(out, "Using " + tree.path() +
                     "/001/002 for scanner access\n"
                     "ERROR: Could not create the event object.\n"
                     "result -1\n"
                     "open 001/002\nclaim 0\nctl C0 04 1200 0 in 36\n" +
                     kStatusRead +
                     "\n"
                     "release 0\nclose 001/002\n");
}

struct FramingCase {
  const char* name;
  Bytes cdb;
  int direction;
  int length;
  // Each request expected before the status read.
  Lines wire;  // without the status read, which ends every exchange
};
void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.name; }

// Outgoing data is 0x30, 0x31, and so on, so the out hex on the wire can be predicted.
Bytes Out(int n) { return Ramp(n, 0x30); }

class UsbFraming : public UsbDeviceFile, public testing::WithParamInterface<FramingCase> {};

// Bytes of the blocks that must not reach the device are set to junk.
const FramingCase kFraming[] = {
    {"TestUnitReady",
     {0x00, 0x11, 0x22, 0x33, 0x44, 0x55},
     kDirNone,
     0,
     {"ctl 40 0C 0000 0 out 1: 01"}},
    {"Cancel", {0xE4, 1, 2, 3, 4, 5, 6, 7, 8, 9}, kDirNone, 0, {"ctl 40 0C E400 0 out 1: 01"}},
    {"InquiryPageF0",
     {0x12, 0x01, 0xF0, 0x00, 0x82, 0x00},
     kDirIn,
     130,
     {"ctl C0 04 12F0 0 in 130"}},
    {"Inquiry", {0x12, 0x00, 0x00, 0x00, 0x24, 0x00}, kDirIn, 36, {"ctl C0 04 1200 0 in 36"}},
    {"GetScanModePage20",
     {0xD5, 0x00, 0x20, 0x00, 0x26, 0x00},
     kDirIn,
     38,
     {"ctl C0 04 D520 0 in 38"}},
    {"PageByteOnlyForInquiryAndScanMode",
     {0x15, 0x10, 0x77, 0x00, 0x04, 0x00},
     kDirOut,
     4,
     {"ctl 40 04 1500 0 out 4: " + Hex(Out(4))}},
    {"SetWindow",
     {0x24, 0, 0, 0, 0, 0, 0, 0, 0x48, 0},
     kDirOut,
     72,
     {"ctl 40 04 2400 0 out 72: " + Hex(Out(72))}},
    {"OneByteOfDataUsesRequest0C",
     {0xF3, 9, 9, 9, 9, 9, 9, 9, 1, 9},
     kDirOut,
     1,
     {"ctl 40 0C F300 0 out 1: 30"}},
    {"MovePosition",
     {0xE6, 1, 2, 3, 4, 5, 0x66, 0x77, 0x88, 0x99},
     kDirNone,
     0,
     {"ctl 40 04 E600 0 out 5: 01 02 03 04 05"}},
    {"SetLamp",
     {0xE7, 0xAA, 0x01, 0x00, 0xBB, 0xCC, 0, 0, 0, 0},
     kDirNone,
     0,
     {"ctl 40 04 E700 0 out 2: 01 00"}},
    {"SetFrame",
     {0xE8, 0x03, 0x44, 0, 0, 0, 0, 0, 0, 0},
     kDirNone,
     0,
     {"ctl 40 0C E800 0 out 1: 03"}},
    {"ReserveUnit", {0x16, 1, 2, 3, 4, 5}, kDirNone, 0, {"ctl 40 0C 1600 0 out 1: 00"}},
    {"ReleaseUnit", {0x17, 1, 2, 3, 4, 5}, kDirNone, 0, {"ctl 40 0C 1700 0 out 1: 00"}},
    {"Read30000",
     {0x28, 0x10, 0x55, 0x55, 0x55, 0x55, 0x00, 0x75, 0x30, 0x55},
     kDirIn,
     30000,
     {"ctl 40 04 2800 0 out 3: 00 75 30", "bulk 81 30000"}},
};

// The cases show the framing. wValue is the opcode shifted left 8, with CDB byte 2 in the low byte
// only for 0x12 and 0xD5 (12F0, D520). Commands without data send 1 byte with request 0C, or
// selected CDB bytes with request 04 (E6 sends bytes 1-5, E7 bytes 2-3). READ sends its length
// bytes 6-8 (00 75 30 = 30000), then bulk-reads 30000 bytes from endpoint 81.
TEST_P(UsbFraming, CommandTravelsAsTheFramingSays) {
  const FramingCase& c = GetParam();
  OpenDirectly();
  // In buffers start at zero, so the checks below see only what the device wrote.
  Bytes data = c.direction == kDirOut ? Out(c.length) : Bytes(static_cast<size_t>(c.length));
  int result = 1;
  std::string out = CaptureStdout([&] {
    result = UsbExchange(c.cdb.data(), static_cast<int>(c.cdb.size()), c.direction,
                         c.length ? data.data() : nullptr, c.length);
  });
  EXPECT_EQ(result, 0);
  EXPECT_EQ(out, "");
  Lines expected = c.wire;
  // Every successful exchange ends with the status read.
  expected.push_back(kStatusRead);
  EXPECT_EQ(state.wire, expected);
  // A zero timeout makes EventWait a poll: 1 means the exchange signalled the event.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), 1);
  if (c.direction == kDirIn && c.length) {
    // What the device sent lands in the caller's buffer.
    const uint8_t first = c.cdb[0] == 0x28 ? 0 : (c.cdb[0] == 0x12 && c.cdb[2] == 0 ? 0x06 : 0xA0);
    EXPECT_EQ(data[0], first);
    EXPECT_EQ(data[1], c.cdb[0] == 0x28 ? 7 : (c.cdb[0] == 0x12 && c.cdb[2] == 0 ? 0 : 0xA1));
  }
}

INSTANTIATE_TEST_SUITE_P(Commands, UsbFraming, testing::ValuesIn(kFraming),
                         [](const testing::TestParamInfo<FramingCase>& i) { return i.param.name; });

struct OutcomeCase {
  const char* name;
  uint8_t opcode;
  // -1 leaves the echo rule in FakeControl in charge.
  int status0;  // -1: the device's usual answer
  Bytes sense;  // empty: none pending
  int result;
  std::string out;
};
void PrintTo(const OutcomeCase& c, std::ostream* os) { *os << c.name; }

// Fixed-format sense. 0x70 is the response code, byte 2 is the key with flag bits in its upper
// half, byte 7 is the additional length 0x0A, and bytes 12-13 are ASC and ASCQ.
Bytes Sense(uint8_t byte2, uint8_t asc, uint8_t ascq) {
  return {0x70, 0, byte2, 0, 0, 0, 0, 0x0A, 0, 0, 0, 0, asc, ascq};
}

const OutcomeCase kOutcomes[] = {
    {"Good", 0x00, -1, {}, 0, ""},
    {"ReserveUnitNotEchoed", 0x16, -1, {}, 0, ""},
    {"ReleaseUnitEchoed", 0x17, 0x17, {}, 0, ""},
    {"ReserveUnitOtherByte", 0x16, 0x55, {}, -1, "cmd mismatch 16 55\n"},
    {"OtherCommandNotEchoed", 0xE8, 0x00, {}, -1, "cmd mismatch E8 00\n"},
    {"NoSense", 0x00, -1, Sense(0x00, 0, 0), 0,
     "sense 70 00 00 00 00 00 00 0A 00 00 00 00 00 00\n"},
    {"RecoveredError", 0xE6, -1, Sense(0x01, 0x17, 0x01), 0,
     "sense 70 00 01 00 00 00 00 0A 00 00 00 00 17 01\n"},
    {"UnitAttention", 0xE4, -1, Sense(0x06, 0x28, 0x00), 0,
     "sense 70 00 06 00 00 00 00 0A 00 00 00 00 28 00\n"},
    {"UnitAttentionWithFlagBits", 0xE4, -1, Sense(0xA6, 0x28, 0x00), 0,
     "sense 70 00 A6 00 00 00 00 0A 00 00 00 00 28 00\n"},
    {"NotReady", 0x00, -1, Sense(0x02, 0x04, 0x01), -1,
     "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 01\n"},
    {"IllegalRequest", 0xE6, -1, Sense(0x05, 0x24, 0x00), -1,
     "sense 70 00 05 00 00 00 00 0A 00 00 00 00 24 00\n"},
    {"HardwareErrorWithFlagBits", 0xE7, -1, Sense(0x24, 0x44, 0x00), -1,
     "sense 70 00 24 00 00 00 00 0A 00 00 00 00 44 00\n"},
    {"MismatchAndSenseBothShown", 0xE8, 0x12, Sense(0x06, 0x29, 0x00), -1,
     "cmd mismatch E8 12\nsense 70 00 06 00 00 00 00 0A 00 00 00 00 29 00\n"},
};

class UsbOutcome : public UsbDeviceFile, public testing::WithParamInterface<OutcomeCase> {};

TEST_P(UsbOutcome, StatusAndSenseDecideTheResult) {
  const OutcomeCase& c = GetParam();
  OpenDirectly();
  state.status0 = c.status0;
  state.sense = c.sense;
  // A 10-byte CDB of 0x00 or 0x16 fills only the first six bytes, which the framing reads.
  const uint8_t cdb[10] = {c.opcode, 1, 2, 3, 4, 5, 0, 0, 0, 0};
  int result = 1;
  std::string out = CaptureStdout([&] { result = UsbExchange(cdb, 10, kDirNone, nullptr, 0); });
  // Keys 0, 1 and 6 succeed and keys 2, 4 and 5 fail, judged on the low half of byte 2 (0xA6 is
  // key 6, 0x24 key 4). Any status byte that does not echo the opcode fails, even alongside a UNIT
  // ATTENTION that would pass.
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(out, c.out);
  // The command phase and status read, plus the sense read when sense is pending.
  EXPECT_EQ(state.wire.size(), c.sense.empty() ? 2u : 3u);
  if (!c.sense.empty()) {
    EXPECT_EQ(state.wire.back(), kSenseRead);
  }
  // Only a success wakes a waiter.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), c.result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(Answers, UsbOutcome, testing::ValuesIn(kOutcomes),
                         [](const testing::TestParamInfo<OutcomeCase>& i) { return i.param.name; });

struct FailureCase {
  const char* name;
  int fail_value;
  int fail_code;
  int bulk_result;
  int bulk_error;
  std::string out;
  size_t wire_length;  // requests made before giving up
};
void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

// The printed number is the errno value. A short or empty bulk read fails silently after two
// requests, without reading status.
const FailureCase kFailures[] = {
    {"CommandPhase", 0x2800, EPIPE, -1, 0, "USB DeviceIoControl error = 32\n", 1},
    {"BulkRead", -1, 0, -1, EOVERFLOW, "USB DeviceIoControl error = 75\n", 2},
    {"ShortBulkRead", -1, 0, 15000, 0, "", 2},
    {"EmptyBulkRead", -1, 0, 0, 0, "", 2},
    {"StatusRead", 0xC500, ENODEV, -1, 0, "USB DeviceIoControl error = 19\n", 3},
    {"SenseRead", 0x0300, EPROTO, -1, 0, "USB DeviceIoControl error = 71\n", 4},
};

class UsbFailure : public UsbDeviceFile, public testing::WithParamInterface<FailureCase> {};

TEST_P(UsbFailure, AFailedTransferFailsTheExchange) {
  const FailureCase& c = GetParam();
  OpenDirectly();
  state.fail_value = c.fail_value;
  state.fail_code = c.fail_code;
  state.bulk_result = c.bulk_result;
  state.bulk_error = c.bulk_error;
  // With sense pending, an exchange that gets past the status read goes on to the sense read. The
  // SenseRead case needs this.
  state.sense = Sense(0x00, 0, 0);
  const uint8_t cdb[10] = {0x28, 0, 0, 0, 0, 0, 0x00, 0x75, 0x30, 0};
  Bytes data(30000);
  int result = 1;
  std::string out =
      CaptureStdout([&] { result = UsbExchange(cdb, 10, kDirIn, data.data(), 30000); });
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, c.out);
  EXPECT_EQ(state.wire.size(), c.wire_length);
  // No failed exchange signals the event.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), 0);
}

INSTANTIATE_TEST_SUITE_P(Transfers, UsbFailure, testing::ValuesIn(kFailures),
                         [](const testing::TestParamInfo<FailureCase>& i) { return i.param.name; });

TEST_F(UsbDeviceFile, MalformedCallsAreRefusedBeforeAnyTransfer) {
  OpenDirectly();
  // The framing takes a READ's length from CDB bytes 6-8, which a 6-byte block does not have.
  const uint8_t read6[6] = {0x28, 0, 0, 0, 0x10, 0};  // too short to hold the length
  // MovePosition sends CDB bytes 1-5, so 4 bytes are too few.
  const uint8_t move4[4] = {0xE6, 1, 2, 3};
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 0x24, 0};
  uint8_t buffer[36];
  EXPECT_EQ(UsbExchange(read6, 6, kDirIn, buffer, 16), -1);
  EXPECT_EQ(UsbExchange(move4, 4, kDirNone, nullptr, 0), -1);
  EXPECT_EQ(UsbExchange(inquiry, 6, kDirIn, nullptr, 36), -1);
  EXPECT_EQ(UsbExchange(inquiry, 6, kDirIn, buffer, -1), -1);
  EXPECT_EQ(UsbExchange(inquiry, 6, 4, buffer, 36), -1);
  EXPECT_EQ(UsbExchange(nullptr, 6, kDirNone, nullptr, 0), -1);
  EXPECT_EQ(UsbExchange(inquiry, 0, kDirNone, nullptr, 0), -1);
  // Each malformed call is refused before any request reaches the device.
  EXPECT_TRUE(state.wire.empty());
  // A READ of nothing has no bulk phase.
  const uint8_t read0[10] = {0x28, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  // A READ with length 0 in bytes 6-8 sends only the command phase and status read.
  EXPECT_EQ(UsbExchange(read0, 10, kDirIn, nullptr, 0), 0);
  EXPECT_EQ(state.wire, (Lines{"ctl 40 04 2800 0 out 3: 00 00 00", kStatusRead}));
}

TEST_F(UsbDeviceFile, UsbControlPicksTypeAndRequestByDirectionAndLength) {
  OpenDirectly();
  uint8_t buffer[2] = {0x5A, 0xA5};
  // In transfers use type C0 with request 04. Out transfers of 0 or 1 byte use type 40 with
  // request 0C.
  EXPECT_EQ(UsbControl(0x1234, 1, buffer, 2), 0);
  EXPECT_EQ(UsbControl(0x1234, 0, buffer, 1), 0);
  EXPECT_EQ(UsbControl(0x1234, 0, buffer, 0), 0);
  // The byte sent out is A0, not 5A: the in transfer before it overwrote buffer[0] with the fake's
  // 0xA0 ramp.
  EXPECT_EQ(state.wire, (Lines{"ctl C0 04 1234 0 in 2", "ctl 40 0C 1234 0 out 1: A0",
                               "ctl 40 0C 1234 0 out 0: "}));
}

}  // namespace
}  // namespace lumbra::test
