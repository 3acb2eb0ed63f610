// libaspi_sg.so on a sysfs and /dev tree built by the test: adapters,
// targets and their types, limits, rescan, and execute requests that cannot
// reach a SCSI generic device.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/library.h"
#include "transport/aspi_api.h"

namespace lumbra::test {
namespace {

namespace fs = std::filesystem;

// Every helper and test gets the entry points through this call instead of keeping one AspiManager
// between calls.
AspiManager Load() { return LoadAspiManager("libaspi_sg.so"); }

void Write(const fs::path& file, const std::string& text) {
  // Parent directories are made first, so any path in the fake tree can be written in one step.
  fs::create_directories(file.parent_path());
  // A line end always follows the text, so an empty text leaves a file that holds only a newline.
  std::ofstream(file) << text << "\n";
}

// A machine with three SCSI hosts (0, 3 and 7) and their devices.
class AspiSgTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // dlerror reports why the library or its send entry point could not be loaded.
    ASSERT_NE(Load().send, nullptr) << dlerror();
    // The directory is named after the process id so that concurrent test processes do not share a
    // tree, and remove_all clears anything left behind by an earlier run with the same id.
    root_ = fs::temp_directory_path() / ("aspi_sg_test." + std::to_string(getpid()));
    fs::remove_all(root_);
    // The three hosts become adapters 0, 1 and 2 in this order. Each host's proc_name later comes
    // back as the adapter identifier, padded to 16 bytes.
    for (int host : {0, 3, 7}) {
      const fs::path dir = Sys() / "class/scsi_host" / ("host" + std::to_string(host));
      Write(dir / "proc_name", host == 3 ? "sym53c8xx" : "ahc");
      Write(dir / "scan", "");
    }
    // The disk under host 0 allows 512 KiB per request through its queue's max_sectors_kb, so
    // adapter 0 reports 512 * 1024 bytes.
    AddDevice(0, "0:0:1:0", 0);
    Write(Sys() / "devices/0:0:1:0/block/sdb/queue/max_sectors_kb", "512");
    AddDevice(1, "3:0:5:0", 6);
    AddDevice(2, "3:0:2:1", 3);
    AddDevice(3, "0:1:4:0", 5);  // channel 1: out of reach
    // Target 20 raises host 3's target count to 21. Its max_sectors of 256 gives adapter 1 a limit
    // of 256 * 512 = 131072 bytes.
    AddDevice(4, "3:0:20:0", 6);
    Write(Sys() / "devices/3:0:20:0/max_sectors", "256");
    // sg0 gets no node, sg1 a plain file and sg4 a link to /dev/null. Each of these is one way for
    // an execute request to fail to open a SCSI generic device.
    Write(Dev() / "sg1", "not a device node");
    fs::create_symlink("/dev/null", Dev() / "sg4");
    // These variables point the library at the fake sysfs and /dev roots. Teardown leaves them
    // set, and the next SetUp overwrites them.
    setenv("ASPI_SG_SYSFS", Sys().c_str(), 1);
    setenv("ASPI_SG_DEV", Dev().c_str(), 1);
    // A non-blocking eventfd is the event that Execute passes to ExecuteAndWait to wait on.
    event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  void TearDown() override {
    close(event_);
    fs::remove_all(root_);
  }

  fs::path Sys() const { return root_ / "sys"; }
  fs::path Dev() const { return root_ / "dev"; }

  // sgN whose SCSI device is "H:C:T:L" of the given peripheral type.
  void AddDevice(int sg, const std::string& address, int type) {
    // The type file holds the peripheral type in decimal, and DeviceType returns it.
    Write(Sys() / "devices" / address / "type", std::to_string(type));
    const fs::path link = Sys() / "class/scsi_generic" / ("sg" + std::to_string(sg)) / "device";
    fs::create_directories(link.parent_path());
    // The link target is relative to sys/class/scsi_generic/sgN, so going up three levels reaches
    // sys/ and the link resolves to sys/devices/H:C:T:L.
    fs::create_symlink(fs::path("../../../devices") / address, link);
    // Only the /dev directory is made here. No sgN node is created, so sg0, sg2 and sg3 have none.
    fs::create_directories(Dev());
  }

  uint32_t Send(void* srb) const { return Load().send(srb); }

  SRB_HAInquiry Inquiry(int adapter) const {
    SRB_HAInquiry srb{};
    srb.SRB_Cmd = SC_HA_INQUIRY;
    srb.SRB_HaId = static_cast<uint8_t>(adapter);
    // The library returns the status it also stores in the request, and each helper checks that
    // the two agree.
    EXPECT_EQ(Send(&srb), srb.SRB_Status);
    return srb;
  }

  SRB_GDEVBlock DeviceType(int adapter, int target, int lun) const {
    SRB_GDEVBlock srb{};
    srb.SRB_Cmd = SC_GET_DEV_TYPE;
    srb.SRB_HaId = static_cast<uint8_t>(adapter);
    srb.SRB_Target = static_cast<uint8_t>(target);
    srb.SRB_Lun = static_cast<uint8_t>(lun);
    EXPECT_EQ(Send(&srb), srb.SRB_Status);
    return srb;
  }

  uint8_t Rescan(int adapter) const {
    SRB_RescanPort srb{};
    srb.SRB_Cmd = SC_RESCAN_SCSI_BUS;
    srb.SRB_HaId = static_cast<uint8_t>(adapter);
    EXPECT_EQ(Send(&srb), srb.SRB_Status);
    return srb.SRB_Status;
  }

  // Sends a TEST UNIT READY (or an INQUIRY with a buffer) and waits for the
  // event; returns the final status.
  uint8_t Execute(int adapter, int target, uint32_t length = 0, int cdb_length = 6) {
    // The static 1 MiB buffer is shared by all calls. It is large enough for the 256 * 512 + 1
    // byte request that must be refused.
    static uint8_t buffer[1 << 20];
    SRB_ExecSCSICmd srb{};
    srb.SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb.SRB_HaId = static_cast<uint8_t>(adapter);
    srb.SRB_Target = static_cast<uint8_t>(target);
    // Data flows inward only when a length is given. The CDB length is passed through unchecked,
    // so the 0 and 17 byte cases reach the library.
    srb.SRB_Flags = static_cast<uint8_t>(length ? SRB_DIR_IN : 0);
    srb.SRB_BufLen = length;
    srb.SRB_BufPointer = length ? buffer : nullptr;
    srb.SRB_SenseLen = SENSE_LEN;
    srb.SRB_CDBLen = static_cast<uint8_t>(cdb_length);
    srb.CDBByte[0] = length ? 0x12 : 0x00;
    return ExecuteAndWait(Load(), &srb, event_);
  }

  fs::path root_;
  int event_ = -1;
};

TEST_F(AspiSgTest, WithoutScsiHostsThereAreNoAdapters) {
  // A sysfs root that does not exist holds no scsi_host entries.
  setenv("ASPI_SG_SYSFS", (root_ / "empty").c_str(), 1);
  // support reports its status in bits 8 to 15 and the adapter count in the low byte, here 0.
  EXPECT_EQ(Load().support(), static_cast<uint32_t>(SS_NO_ADAPTERS << 8));
}

TEST_F(AspiSgTest, AdaptersAreTheScsiHostsInOrder) {
  // For example, SS_COMP with 3 adapters is SS_COMP << 8 | 3.
  EXPECT_EQ(Load().support(), static_cast<uint32_t>(SS_COMP << 8 | 3));
  struct Case {
    int adapter;
    const char* identifier;
    int targets;
    uint32_t max_transfer;
  };
  // host0: its disk's queue allows 512 KiB; host3: a device with 256
  // sectors, and a target id beyond 15; host7: nothing known, 64 KiB.
  const Case cases[] = {{0, "ahc             ", 16, 512 * 1024},
                        {1, "sym53c8xx       ", 21, 256 * 512},
                        {2, "ahc             ", 16, 65536}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    const SRB_HAInquiry ha = Inquiry(c.adapter);
    ASSERT_EQ(ha.SRB_Status, SS_COMP);
    EXPECT_EQ(ha.HA_Count, 3);
    // The identifier is proc_name padded with spaces to 16 bytes; it is not NUL-terminated.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ha.HA_Identifier), 16), c.identifier);
    // The count is at least 16, or the highest target plus one: 20 + 1 = 21 for host 3.
    EXPECT_EQ(ha.HA_Unique[ASPI_UNIQUE_TARGETS], c.targets);
    uint32_t max = 0;
    // The limit is read from four bytes in little-endian order. For example, 131072 is stored as
    // 00 00 02 00.
    for (int i = 0; i < 4; ++i) max |= static_cast<uint32_t>(ha.HA_Unique[ASPI_UNIQUE_MAX_TRANSFER + i]) << (8 * i);
    EXPECT_EQ(max, c.max_transfer);
  }
  // Only adapters 0 to 2 exist, so 3 and 255 are both refused.
  EXPECT_EQ(Inquiry(3).SRB_Status, SS_INVALID_HA);
  EXPECT_EQ(Inquiry(255).SRB_Status, SS_INVALID_HA);
}

TEST_F(AspiSgTest, TargetsAndTheirDeviceTypes) {
  // Each test that addresses an adapter calls support before sending any request.
  Load().support();
  struct Case {
    int adapter, target, lun;
    uint8_t status, type;
  };
  // Target 2 of host 3 exists only at LUN 1. Host 0's target 4 sits on channel 1 and is not found,
  // and host 7 has no devices.
  const Case cases[] = {
      {0, 1, 0, SS_COMP, 0},      {1, 5, 0, SS_COMP, 6},      {1, 2, 1, SS_COMP, 3},
      {1, 20, 0, SS_COMP, 6},     {1, 2, 0, SS_NO_DEVICE, 0}, {0, 4, 0, SS_NO_DEVICE, 0},
      {2, 0, 0, SS_NO_DEVICE, 0}, {3, 0, 0, SS_INVALID_HA, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.adapter) + ":" + std::to_string(c.target) + ":" + std::to_string(c.lun));
    const SRB_GDEVBlock d = DeviceType(c.adapter, c.target, c.lun);
    EXPECT_EQ(d.SRB_Status, c.status);
    if (c.status == SS_COMP) {
      EXPECT_EQ(d.SRB_DeviceType, c.type);
    }
  }
}

TEST_F(AspiSgTest, RescanAsksTheKernelAndSeesWhatItFound) {
  Load().support();
  EXPECT_EQ(DeviceType(1, 3, 0).SRB_Status, SS_NO_DEVICE);
  AddDevice(9, "3:0:3:0", 6);  // appears once the host is scanned
  // A device added to sysfs stays invisible until its host is rescanned.
  EXPECT_EQ(DeviceType(1, 3, 0).SRB_Status, SS_NO_DEVICE);
  EXPECT_EQ(Rescan(1), SS_COMP);
  std::ifstream scan(Sys() / "class/scsi_host/host3/scan");
  std::string written;
  std::getline(scan, written);
  // The rescan writes the wildcard "- - -" (channel, target, LUN) to the host's scan attribute.
  EXPECT_EQ(written, "- - -");
  EXPECT_EQ(DeviceType(1, 3, 0).SRB_Status, SS_COMP);
  // A host whose scan attribute cannot be written: the rescan fails.
  fs::remove(Sys() / "class/scsi_host/host7/scan");
  // Replacing the scan file with a directory makes the write fail, and the library reports SS_ERR.
  fs::create_directory(Sys() / "class/scsi_host/host7/scan");
  EXPECT_EQ(Rescan(2), SS_ERR);
  EXPECT_EQ(Rescan(3), SS_INVALID_HA);
}

TEST_F(AspiSgTest, ExecuteRequestsThatCannotReachADeviceFailAndStillSignal) {
  Load().support();
  struct Case {
    const char* what;
    int adapter, target;
    uint32_t length;
    int cdb_length;
    uint8_t status;
  };
  // The over-limit case is one byte past adapter 1's 131072-byte limit. A CDB length of 0 or 17 is
  // rejected before any device is touched.
  const Case cases[] = {
      {"sg0 has no node", 0, 1, 0, 6, SS_ERR},
      {"sg1 is a plain file", 1, 5, 36, 6, SS_ERR},
      {"sg4 is another character device", 1, 20, 0, 6, SS_ERR},
      {"nobody at that target", 2, 0, 0, 6, SS_NO_DEVICE},
      {"adapter past the last", 3, 0, 0, 6, SS_INVALID_HA},
      {"more than the adapter carries", 1, 5, 256 * 512 + 1, 10, SS_BUFFER_TO_BIG},
      {"no command block", 1, 5, 0, 0, SS_INVALID_SRB},
      {"command block too long", 1, 5, 0, 17, SS_INVALID_SRB},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Execute(c.adapter, c.target, c.length, c.cdb_length), c.status);
  }
}

TEST_F(AspiSgTest, UnknownRequestsAreRefused) {
  SRB_Header srb{};
  srb.SRB_Cmd = 0x03;  // abort request: not offered
  EXPECT_EQ(Send(&srb), static_cast<uint32_t>(SS_INVALID_CMD));
  // An unknown command is both returned and stored in the request.
  EXPECT_EQ(srb.SRB_Status, SS_INVALID_CMD);
  // A null request cannot carry a status, so the refusal is only returned.
  EXPECT_EQ(Send(nullptr), static_cast<uint32_t>(SS_INVALID_SRB));
}

}  // namespace
}  // namespace lumbra::test
