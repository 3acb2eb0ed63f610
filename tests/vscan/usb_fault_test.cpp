// Carrier faults of libvscan_usb.so, configured before its device is made.
#include "usb_loader.h"

namespace lumbra::test {
using V = std::vector<unsigned char>;

TEST(VscanUsbFaults, MismatchShortReadAndDisappearance) {
  // The fault list is read when the device is made, so it must be set before the first LoadUsb in
  // this process. LoadUsb keeps its library, and the device with it, for the whole process.
  setenv("VSCAN_FAULTS", "status_mismatch=E4@1,short_read@2,gone=28@3", 1);
  UsbApi* u = LoadUsb();
  ASSERT_NE(u, nullptr);
  usb_dev_handle* h = OpenScanner(u);
  ASSERT_NE(h, nullptr);
  V one = {1};
  // The first E4 exchange echoes the bitwise complement of the opcode (~0xE4 is 0x1B); the next
  // echoes it normally, so the fault fires once.
  EXPECT_EQ(Frame(u, h, 0xE400, false, one).status[0], 0x1B);  // ~E4
  EXPECT_EQ(Frame(u, h, 0xE400, false, one).status[0], 0xE4);
  V scan = {0};
  EXPECT_EQ(Frame(u, h, 0x1B00, false, scan).status[1], 0);
  V length = {0x00, 0x5E, 0xB0};  // one line of the default window
  V line(24240);
  // 0x005EB0 is 24240, so the first READ fills the whole buffer from the bulk endpoint.
  EXPECT_EQ(Frame(u, h, 0x2800, false, length, &line).bulk, 24240);
  // The second READ gets only half of the requested bytes.
  EXPECT_EQ(Frame(u, h, 0x2800, false, length, &line).bulk, 24240 / 2);
  int gone = u->control_msg(h, 0x40, 0x04, 0x2800, 0, reinterpret_cast<char*>(length.data()), 3, 0);
  // -19 is the negative of ENODEV: after this point the device counts as gone. Every later
  // transfer gets the same result, but close still succeeds.
  EXPECT_EQ(gone, -19);
  EXPECT_EQ(u->control_msg(h, 0x40, 0x0C, 0x0000, 0, reinterpret_cast<char*>(one.data()), 1, 0), -19);
  EXPECT_EQ(u->close(h), 0);
}

}  // namespace lumbra::test
