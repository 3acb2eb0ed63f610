// The libusb carrier: against the virtual scanner behind the libusb 0.1 API,
// against a stand-in library for discovery, and with the system's own
// libusb 0.1, which must load although it lacks usb_get_version.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <ostream>
#include <string>
#include <vector>

#include "messages/diagnostics.h"
#include "platform/event.h"
#include "support/capture.h"
#include "support/run.h"
#include "support/virtual_scanner.h"
#include "transport/exchange.h"
#include "transport/usb_transport.h"

namespace lumbra::test {
namespace {

using Bytes = std::vector<uint8_t>;
using Lines = std::vector<std::string>;

// The lines of a log file that begin with prefix.
Lines LogLines(const std::string& path, const std::string& prefix) {
  // Collects the lines that start with prefix, since rfind at position 0 can only match there; an
  // empty prefix keeps every line, and a missing file yields an empty list.
  Lines lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (line.rfind(prefix, 0) == 0) lines.push_back(line);
  return lines;
}

class UsbLibusb : public testing::Test {
 protected:
  void SetUp() override {
    // Every test runs the virtual scanner as a USB device, with LUMBRA_USBFS pointing at an empty
    // temporary directory and the device's own log written to the log member.
    SetEnvironment(VirtualScanner(Carrier::kUsb, {"LUMBRA_USBFS=" + empty_tree.path(),
                                                  "VSCAN_LAMP_ON=100", "VSCAN_LOG=" + log}));
    // Faults are cleared here and set only by Open, because the device reads them when the carrier
    // opens.
    unsetenv("VSCAN_FAULTS");
  }
  void TearDown() override {
    // Closing runs even after a failed assertion, and every variable any test sets is cleared, so
    // no state leaks into the next test.
    CloseUsbTransport();
    for (const char* name : {"LUMBRA_USBFS", "LUMBRA_LIBUSB", "VSCAN_STARTUP_MS", "VSCAN_LAMP_ON",
                             "VSCAN_LOG", "VSCAN_FAULTS", "USB_FAKE_CASE", "USB_FAKE_LOG"})
      unsetenv(name);
  }
  // Opens the carrier (the device reads its faults now) and checks the
  // opening message.
  void Open(const char* faults = nullptr) {
    if (faults) setenv("VSCAN_FAULTS", faults, 1);
    // Starts at 1 so that a capture which never ran the call cannot pass as success.
    int result = 1;
    std::string out = CaptureStdout([&] { result = OpenUsbTransport(); });
    ASSERT_EQ(result, 0) << out;
    ASSERT_EQ(out, "Using LibUSB for scanner access\n");
    ASSERT_TRUE(usb.libusb_library);
    ASSERT_NE(usb.libusb_handle, nullptr);
    ASSERT_EQ(usb.usbscan_handle, -1);
    // The transport's event must exist after opening; its state is what the tests later read with
    // EventWait.
    ASSERT_GE(usb.event.Get(), 0);
  }
  int Exchange(const Bytes& cdb, int direction, Bytes* data, std::string* out = nullptr) {
    int result = 1;
    std::string text = CaptureStdout([&] {
      result =
          UsbExchange(cdb.data(), static_cast<int>(cdb.size()), direction,
                      data ? data->data() : nullptr, data ? static_cast<int>(data->size()) : 0);
    });
    // A caller that asks for the output gets it to check; otherwise any printed text is a failure,
    // labelled with the command's first byte.
    if (out) {
      *out = text;
    } else {
      EXPECT_EQ(text, "") << "cdb " << int(cdb[0]);
    }
    return result;
  }
  // A scan of four lines started, so that READ has data to deliver.
  void StartFourLineScan() {
    Bytes mode(38);
    ASSERT_EQ(Exchange({0xD5, 0, 0x20, 0, 38, 0}, kDirIn, &mode), 0);
    mode[20] = 0x02;  // 16-bit samples
    ASSERT_EQ(Exchange({0xD6, 0x10, 0, 0, 38, 0}, kDirOut, &mode), 0);
    Bytes window(72);
    ASSERT_EQ(Exchange({0x25, 0x01, 0, 0, 0, 0, 0, 0, 72, 0}, kDirIn, &window), 0);
    // After the 8-byte header, bytes 26 to 29 become 00 00 00 04, a big-endian 4 that matches the
    // four lines this scan is meant to produce.
    window[8 + 18] = window[8 + 19] = window[8 + 20] = 0;
    window[8 + 21] = 4;
    ASSERT_EQ(Exchange({0x24, 0, 0, 0, 0, 0, 0, 0, 72, 0}, kDirOut, &window), 0);
    Bytes list = {0};
    ASSERT_EQ(Exchange({0x1B, 0, 0, 0, 1, 0}, kDirOut, &list), 0);
  }

  TempDir empty_tree;
  TempDir files;
  // files is declared before log, so it is built first and its path is valid when log is
  // initialised.
  std::string log = files.path() + "/device.log";
};

TEST_F(UsbLibusb, CommandsReachTheDeviceFramedAndAnswered) {
  Open();
  uint8_t inquiry[36] = {};
  EXPECT_EQ(UsbInquiry(inquiry), 0);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(inquiry) + 8, 18), "CANON   IX-40015G ");
  // A command that succeeded leaves the event signalled; a timeout of 0 only polls it.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), 1);
  EXPECT_EQ(Exchange({0x00, 0, 0, 0, 0, 0}, kDirNone, nullptr), 0);
  EXPECT_EQ(Exchange({0x16, 0, 0, 0, 0, 0}, kDirNone, nullptr), 0);  // status 00: no mismatch
  // Bytes 3 and 4 carry 0x01 0x2C, which is 300, the value read back from the film answer below.
  EXPECT_EQ(Exchange({0xE6, 1, 4, 0x01, 0x2C, 0, 0, 0, 0, 0}, kDirNone, nullptr), 0);
  Bytes film(28);
  EXPECT_EQ(Exchange({0xE1, 0, 0, 0, 0, 0, 0, 0, 28, 0}, kDirIn, &film), 0);
  EXPECT_EQ(film[2] << 8 | film[3], 300);  // the move arrived with its five bytes
  EXPECT_EQ(Exchange({0x17, 0, 0, 0, 0, 0}, kDirNone, nullptr), 0);
  // Each command is followed by the same four-byte in-transfer; commands with no data send one
  // byte, E6 sends five and the two reads return exactly what was asked.
  EXPECT_EQ(LogLines(log, "usb control"),
            (Lines{"usb control C0 04 1200 0000 36 -> 36", "usb control C0 04 C500 0000 4 -> 4",
                   "usb control 40 0C 0000 0000 1 -> 1", "usb control C0 04 C500 0000 4 -> 4",
                   "usb control 40 0C 1600 0000 1 -> 1", "usb control C0 04 C500 0000 4 -> 4",
                   "usb control 40 04 E600 0000 5 -> 5", "usb control C0 04 C500 0000 4 -> 4",
                   "usb control C0 04 E100 0000 28 -> 28", "usb control C0 04 C500 0000 4 -> 4",
                   "usb control 40 0C 1700 0000 1 -> 1", "usb control C0 04 C500 0000 4 -> 4"}));
  // Closing must unload the library, drop the handle and release the event, and the device sees
  // exactly one close.
  EXPECT_EQ(CloseUsbTransport(), 0);
  EXPECT_FALSE(usb.libusb_library);
  EXPECT_EQ(usb.libusb_handle, nullptr);
  EXPECT_EQ(usb.event.Get(), -1);
  EXPECT_EQ(LogLines(log, "usb close").size(), 1u);
}

struct ReadCase {
  const char* name;
  const char* faults;
  int result;
};
// gtest then prints each parameter by its name instead of dumping the struct's bytes.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class UsbLibusbRead : public UsbLibusb, public testing::WithParamInterface<ReadCase> {};

TEST_P(UsbLibusbRead, ImageDataComesByBulkAndMustBeComplete) {
  Open(GetParam().faults);
  StartFourLineScan();
  Bytes image(30000);
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), 1);
  // The event is reset so the check below reflects only the READ.
  platform::EventReset(usb.event.Get());
  // Bytes 6 to 8 of the command are 00 75 30, which is 30000, the same length as the image buffer.
  EXPECT_EQ(Exchange({0x28, 0, 0, 0, 0, 0, 0x00, 0x75, 0x30, 0}, kDirIn, &image),
            GetParam().result);
  // The event is set again only when the READ succeeds; a short read leaves it clear.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), GetParam().result == 0 ? 1 : 0);
  const Lines control = LogLines(log, "usb control 40 04 2800");
  // The READ goes out as a single three-byte control transfer before the bulk transfer.
  ASSERT_EQ(control.size(), 1u);
  EXPECT_EQ(control[0], "usb control 40 04 2800 0000 3 -> 3");
  const Lines bulk = LogLines(log, "usb bulk");
  ASSERT_EQ(bulk.size(), 1u);
  // Only the prefix is checked, because the byte count after the arrow depends on the fault.
  EXPECT_EQ(bulk[0].rfind("usb bulk 81 30000 -> ", 0), 0u);
  if (GetParam().result == 0) {
    bool any = false;
    // One non-zero byte is enough to show the bulk transfer filled the buffer.
    for (uint8_t b : image) any |= b != 0;
    EXPECT_TRUE(any);
  }
}

INSTANTIATE_TEST_SUITE_P(Faults, UsbLibusbRead,
                         testing::Values(ReadCase{"Complete", nullptr, 0},
                                         ReadCase{"Short", "short_read", -1}),
                         [](const testing::TestParamInfo<ReadCase>& i) { return i.param.name; });

struct AnswerCase {
  const char* name;
  const char* faults;  // all strike on TEST UNIT READY
  int result;
  std::string out;
};
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.name; }

class UsbLibusbAnswer : public UsbLibusb, public testing::WithParamInterface<AnswerCase> {};

TEST_P(UsbLibusbAnswer, SenseIsPrintedRawAndItsKeyDecides) {
  // Per the cases, sense keys 00, 01 and 06 let the command pass while 02, 04 and 05 fail it; the
  // key is the third printed sense byte.
  const AnswerCase& c = GetParam();
  Open(c.faults);
  std::string out;
  EXPECT_EQ(Exchange({0x00, 0, 0, 0, 0, 0}, kDirNone, nullptr, &out), c.result);
  EXPECT_EQ(out, c.out);
  // The event is signalled only when the command counted as passed.
  EXPECT_EQ(platform::EventWait(usb.event.Get(), 0), c.result == 0 ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Faults, UsbLibusbAnswer,
    testing::Values(AnswerCase{"NoSense", "sense=00/00/00/00", 0,
                               "sense 70 00 00 00 00 00 00 0A 00 00 00 00 00 00\n"},
                    AnswerCase{"RecoveredError", "sense=00/01/17/01", 0,
                               "sense 70 00 01 00 00 00 00 0A 00 00 00 00 17 01\n"},
                    AnswerCase{"UnitAttention", "sense=00/06/28/00", 0,
                               "sense 70 00 06 00 00 00 00 0A 00 00 00 00 28 00\n"},
                    AnswerCase{"NotReady", "never_ready", -1,
                               "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 00\n"},
                    AnswerCase{"IllegalRequest", "sense=00/05/24/00", -1,
                               "sense 70 00 05 00 00 00 00 0A 00 00 00 00 24 00\n"},
                    AnswerCase{"HardwareError", "sense=00", -1,
                               "sense 70 00 04 00 00 00 00 0A 00 00 00 00 44 00\n"},
                    AnswerCase{"StatusMismatch", "status_mismatch=00", -1, "cmd mismatch 00 FF\n"},
                    AnswerCase{"DeviceGone", "gone=00", -1, "USB DeviceIoControl error = 19\n"}),
    [](const testing::TestParamInfo<AnswerCase>& i) { return i.param.name; });

// A host whose standard output carries something else takes the carrier's
// lines into a sink of its own: the opening line and the raw sense bytes
// reach the sink alone, byte for byte as they would have reached stdout.
std::string sunk;
TEST_F(UsbLibusb, AHostsSinkTakesTheLinesStandardOutputWouldHaveHad) {
  sunk.clear();
  // The lambda captures nothing, so it appends to the string at namespace scope.
  SetDiagnosticSink([](const char* text) { sunk += text; });
  setenv("VSCAN_FAULTS", "never_ready", 1);
  int opened = 1, refused = 0;
  std::string out = CaptureStdout([&] {
    opened = OpenUsbTransport();
    const Bytes cdb = {0x00, 0, 0, 0, 0, 0};
    refused = UsbExchange(cdb.data(), 6, kDirNone, nullptr, 0);
  });
  // The sink is removed before the checks so the second capture below sees standard output again.
  SetDiagnosticSink(nullptr);
  EXPECT_EQ(opened, 0);
  EXPECT_EQ(refused, -1);
  // Nothing may reach standard output while a sink is set.
  EXPECT_EQ(out, "");
  EXPECT_EQ(sunk,
            "Using LibUSB for scanner access\n"
            "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 00\n");
  // Without a sink the lines are back on standard output.
  std::string back = CaptureStdout([&] {
    const Bytes cdb = {0x00, 0, 0, 0, 0, 0};
    UsbExchange(cdb.data(), 6, kDirNone, nullptr, 0);
  });
  EXPECT_EQ(back, "sense 70 00 02 00 00 00 00 0A 00 00 00 00 04 00\n");
}

struct OpenCase {
  const char* name;
  std::string library;  // "build/..." lies in the build folder; others go to the loader as they are
  const char* fake_case;
  int result;
  std::string out;
  Lines calls;  // of the stand-in library while opening
  int interface_number;
};
void PrintTo(const OpenCase& c, std::ostream* os) { *os << c.name; }

class UsbLibusbOpen : public UsbLibusb, public testing::WithParamInterface<OpenCase> {};

TEST_P(UsbLibusbOpen, OpeningFollowsTheLibraryAndItsBusses) {
  const OpenCase& c = GetParam();
  // A "build/" prefix is cut off, six characters, so "build/libusb_fake_libusb.so" becomes
  // BuildPath("libusb_fake_libusb.so").
  const std::string library =
      c.library.rfind("build/", 0) == 0 ? BuildPath(c.library.substr(6)) : c.library;
  const std::string calls = files.path() + "/calls.log";
  setenv("LUMBRA_LIBUSB", library.c_str(), 1);
  if (c.fake_case) setenv("USB_FAKE_CASE", c.fake_case, 1);
  setenv("USB_FAKE_LOG", calls.c_str(), 1);
  int result = 1;
  std::string out = CaptureStdout([&] { result = OpenUsbTransport(); });
  EXPECT_EQ(result, c.result);
  EXPECT_EQ(out, c.out);
  EXPECT_EQ(LogLines(calls, ""), c.calls);
  if (result == 0) {
    EXPECT_EQ(usb.interface_number, c.interface_number);
    std::remove(calls.c_str());
    CloseUsbTransport();
    // Closing releases the claimed interface before it closes the handle.
    EXPECT_EQ(LogLines(calls, ""),
              (Lines{"release_interface " + std::to_string(c.interface_number), "close D"}));
  } else {
    // A failed open must leave no library loaded and no event behind.
    EXPECT_FALSE(usb.libusb_library);
    EXPECT_EQ(usb.event.Get(), -1);
  }
}

const Lines kOpenD = {"open C", "open D", "set_configuration 3", "claim_interface 2"};

INSTANTIATE_TEST_SUITE_P(
    Libraries, UsbLibusbOpen,
    testing::Values(
        OpenCase{"FirstOpenableScannerWithConfiguration", "build/libusb_fake_libusb.so", "ok", 0,
                 "Using LibUSB for scanner access\n", kOpenD, 2},
        OpenCase{"ConfigurationErrorIsReportedAndOpeningGoesOn", "build/libusb_fake_libusb.so",
                 "config_error", 0, "set config error = -5\nUsing LibUSB for scanner access\n",
                 kOpenD, 2},
        OpenCase{"ClaimErrorIsReportedAndOpeningGoesOn", "build/libusb_fake_libusb.so",
                 "claim_error", 0, "claim interface error = -16\nUsing LibUSB for scanner access\n",
                 kOpenD, 2},
        OpenCase{"DriverNotRunning",
                 "build/libusb_fake_libusb.so",
                 "no_driver",
                 -1,
                 "LibUSB driver not running\r\n",
                 {},
                 0},
        OpenCase{"NoScannerOnTheBusses",
                 "build/libusb_fake_libusb.so",
                 "no_scanner",
                 -1,
                 "",
                 {"open C"},
                 0},
        OpenCase{"MissingLibraryIsSilent", "/nonexistent/libusb-0.1.so.4", nullptr, -1, "", {}, 0},
        OpenCase{"LibraryWithoutTheEntryPoints",
                 "libm.so.6",
                 nullptr,
                 -1,
                 "ERROR: LIBUSB0.DLL function(s) not found.\n",
                 {},
                 0}),
    [](const testing::TestParamInfo<OpenCase>& i) { return i.param.name; });

// Probes the installed library directly, then checks that the carrier still loads it and, with no
// scanner on the system, fails quietly.
TEST_F(UsbLibusb, TheSystemLibusbLoadsWithoutUsbGetVersionAndFindsNoScanner) {
  // The path is fixed to the x86_64 multiarch layout; the test cannot run where the library lives
  // elsewhere.
  const char* system_library = "/usr/lib/x86_64-linux-gnu/libusb-0.1.so.4";
  void* probe = dlopen(system_library, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(probe, nullptr) << dlerror();
  // Confirms the library really lacks usb_get_version, so the open below takes the path that copes
  // without it.
  EXPECT_EQ(dlsym(probe, "usb_get_version"), nullptr);
  dlclose(probe);
  // With LUMBRA_LIBUSB unset, the carrier loads the library by its usual name through the loader's
  // search path.
  unsetenv("LUMBRA_LIBUSB");  // the usual file name through the loader path
  int result = 0;
  std::string out = CaptureStdout([&] { result = OpenUsbTransport(); });
  // Failing with empty output shows the missing usb_get_version produced no error message.
  EXPECT_EQ(result, -1);
  EXPECT_EQ(out, "");
  EXPECT_FALSE(usb.libusb_library);
}

}  // namespace
}  // namespace lumbra::test
