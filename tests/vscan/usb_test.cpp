// libvscan_usb.so walked like a libusb 0.1 program, with the scanner's framing.
#include "usb_loader.h"

namespace lumbra::test {
using V = std::vector<unsigned char>;

namespace {

// Each test gets an opened, configured handle with interface 0 claimed. LoadUsb loads the library
// only once, so every test shares one device.
class VscanUsb : public testing::Test {
 protected:
  void SetUp() override {
    u = LoadUsb();
    // dlerror carries the loader's message when dlopen or a dlsym lookup failed.
    ASSERT_NE(u, nullptr) << dlerror();
    h = OpenScanner(u);
    ASSERT_NE(h, nullptr);
  }
  void TearDown() override {
    // h stays null when SetUp stopped at an assertion, so there is nothing to release or close.
    if (h) {
      EXPECT_EQ(u->release_interface(h, 0), 0);
      EXPECT_EQ(u->close(h), 0);
    }
  }
  UsbApi* u = nullptr;
  usb_dev_handle* h = nullptr;
};

TEST_F(VscanUsb, BusListsOneScannerWithItsDescriptors) {
  usb_version* version = u->get_version();
  ASSERT_NE(version, nullptr);
  EXPECT_NE(version->driver.major, -1);
  usb_bus* bus = u->get_busses();
  ASSERT_NE(bus, nullptr);
  // The library lists exactly one bus, holding exactly one device that points back to it.
  EXPECT_EQ(bus->next, nullptr);
  usb_device* dev = bus->devices;
  ASSERT_NE(dev, nullptr);
  EXPECT_EQ(dev->next, nullptr);
  EXPECT_EQ(dev->bus, bus);
  // 18 is the size of a standard USB device descriptor.
  EXPECT_EQ(dev->descriptor.bLength, 18);
  EXPECT_EQ(dev->descriptor.bNumConfigurations, 1);
  const usb_interface_descriptor& alt = dev->config[0].interface[0].altsetting[0];
  EXPECT_EQ(alt.bInterfaceNumber, 0);
  bool bulk_in = false;
  for (int i = 0; i < alt.bNumEndpoints; ++i)
    bulk_in |= alt.endpoint[i].bEndpointAddress == 0x81 && (alt.endpoint[i].bmAttributes & 3) == 2;
  EXPECT_TRUE(bulk_in);
  // There is only one configuration, so any other value is refused with -22 (negative EINVAL).
  EXPECT_EQ(u->set_configuration(h, 7), -22);
}

TEST_F(VscanUsb, CommandsTravelAsControlTransfersWithStatus) {
  V one = {1};
  // A one-byte payload makes Frame use bRequest 0x0C; the opcode travels in the high byte of
  // wValue.
  Exchange tur = Frame(u, h, 0x0000, false, one);
  EXPECT_EQ(tur.command, 1);
  // status[0] echoes the opcode and status[1] stays zero when there is no sense to fetch.
  EXPECT_EQ(tur.status[0], 0x00);
  EXPECT_EQ(tur.status[1], 0);

  V inquiry(36);
  Exchange inq = Frame(u, h, 0x1200, true, inquiry);
  EXPECT_EQ(inq.command, 36);
  EXPECT_EQ(inq.status[0], 0x12);
  EXPECT_EQ(std::string(inquiry.begin() + 8, inquiry.begin() + 26), "CANON   IX-40015G ");
  V page(130);
  // A nonzero low byte of wValue selects page 0xF0; byte 1 of the reply echoes the page code.
  EXPECT_EQ(Frame(u, h, 0x12F0, true, page).command, 130);
  EXPECT_EQ(page[1], 0xF0);

  V zero = {0};
  Exchange reserve = Frame(u, h, 0x1600, false, zero);
  EXPECT_EQ(reserve.status[0], 0);  // not echoed, as the real device does
  V frame = {0};
  EXPECT_EQ(Frame(u, h, 0xE800, false, frame).status[0], 0xE8);
  V move = {1, 4, 0x01, 0x2C, 0};  // holder to 300
  EXPECT_EQ(Frame(u, h, 0xE600, false, move).status[1], 0);
  V status(28);
  Frame(u, h, 0xE100, true, status);
  // Status bytes 2-3 hold the holder position, big-endian, and read back the 300 just requested.
  EXPECT_EQ(status[2] << 8 | status[3], 300);
}

TEST_F(VscanUsb, ReadDataComesFromTheBulkEndpoint) {
  V mode(38);
  Frame(u, h, 0xD520, true, mode);
  EXPECT_EQ(mode[0], 0x25);
  mode[20] = 0x02;  // 16-bit samples with reference pixels
  EXPECT_EQ(Frame(u, h, 0xD600, false, mode).status[1], 0);
  V window(72);
  Frame(u, h, 0x2500, true, window);
  // Bytes 18-21 of the window descriptor, which starts at byte 8, hold the scan length as a 32-bit
  // big-endian value: this sets it to 4.
  window[8 + 18] = window[8 + 19] = window[8 + 20] = 0;
  window[8 + 21] = 4;  // 4 lines
  EXPECT_EQ(Frame(u, h, 0x2400, false, window).status[1], 0);
  V scan = {0};
  EXPECT_EQ(Frame(u, h, 0x1B00, false, scan).status[1], 0);
  V data_status(28);
  Frame(u, h, 0x3400, true, data_status);
  // The total is big-endian at bytes 8-11 and equals 4 lines of 24240 bytes each, 96960.
  const int total = data_status[8] << 24 | data_status[9] << 16 | data_status[10] << 8 | data_status[11];
  EXPECT_EQ(total, 4 * 24240);
  V length = {0x00, 0x75, 0x30};  // 30000 bytes
  V image(30000);
  Exchange read = Frame(u, h, 0x2800, false, length, &image);
  // The command phase reports the 3 length bytes it sent; the data itself comes from the bulk
  // read.
  EXPECT_EQ(read.command, 3);
  EXPECT_EQ(read.bulk, 30000);
  EXPECT_EQ(read.status[0], 0x28);
  EXPECT_EQ(read.status[1], 0);
  // Without a READ command phase the bulk endpoint stalls.
  EXPECT_LT(u->bulk_read(h, 0x81, reinterpret_cast<char*>(image.data()), 100, 0), 0);
}

TEST_F(VscanUsb, MalformedCommandPhasesGetSenseBack) {
  struct Case {
    const char* what;
    int type, request, value;
    V payload;
    int asc;
  };
  // Each case sends its control transfer raw, because Frame would choose bRequest and the
  // direction itself, then reads status and sense by hand.
  const Case cases[] = {
      {"one byte with bRequest 04h", 0x40, 0x04, 0x0000, {1}, 0x24},
      {"test unit ready with value 0", 0x40, 0x0C, 0x0000, {0}, 0x26},
      {"move with four bytes", 0x40, 0x04, 0xE600, {1, 4, 0, 10}, 0x26},
      {"page on a command without pages", 0x40, 0x0C, 0xE401, {1}, 0x24},
      {"unknown opcode", 0x40, 0x0C, 0xC100, {0}, 0x20},
      {"data-out command sent as in", 0xC0, 0x04, 0x2400, V(72), 0x24},
  };
  for (const Case& c : cases) {
    V p = c.payload;
    u->control_msg(h, c.type, c.request, c.value, 0, reinterpret_cast<char*>(p.data()),
                   static_cast<int>(p.size()), 0);
    unsigned char st[4] = {};
    EXPECT_EQ(u->control_msg(h, 0xC0, 0x04, 0xC500, 0, reinterpret_cast<char*>(st), 4, 0), 4) << c.what;
    // Even a refused command has its opcode echoed in status[0].
    EXPECT_EQ(st[0], c.value >> 8) << c.what;
    ASSERT_NE(st[1], 0) << c.what;
    V sense(14);
    ASSERT_EQ(u->control_msg(h, 0xC0, 0x04, 0x0300, 0, reinterpret_cast<char*>(sense.data()), 14, 0), 14);
    // 0x70 marks fixed-format current sense; key 5 is ILLEGAL REQUEST, and the ASC at byte 12
    // tells the cases apart.
    EXPECT_EQ(sense[0], 0x70) << c.what;
    EXPECT_EQ(sense[2] & 0x0F, 0x05) << c.what;
    EXPECT_EQ(sense[12], c.asc) << c.what;
  }
  // A refusal of the device itself arrives the same way.
  V move = {1, 2, 0x4E, 0x20, 0};
  // 0x4E20 asks for position 20000. The device refuses it, and Frame fetches the sense because
  // status[1] is set.
  Exchange far = Frame(u, h, 0xE600, false, move);
  ASSERT_EQ(far.sense.size(), 14u);
  EXPECT_EQ(far.sense[2] & 0x0F, 0x05);
}

}  // namespace

}  // namespace lumbra::test
