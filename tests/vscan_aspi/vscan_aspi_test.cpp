// libvscan_aspi.so as a program sees an ASPI manager: loaded with dlopen,
// driven through its two entry points on buses from VSCAN_BUS.
#include <gtest/gtest.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "support/library.h"
#include "transport/aspi_api.h"

namespace lumbra::test {
namespace {

AspiManager Load() {
  setenv("VSCAN_STARTUP_MS", "0", 1);
  return LoadAspiManager("libvscan_aspi.so");
}

// Two adapters: 8 targets with 64 KiB, 16 targets with 128 KiB; a disk at
// 0:1, the scanner at 1:3.
constexpr const char* kBus = "8:1=0/VSCAN/DISK; 16@131072:3=scanner";

class VscanAspiTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Load().send, nullptr) << dlerror();
    setenv("VSCAN_BUS", kBus, 1);
    ASSERT_EQ(Load().support(), static_cast<uint32_t>(SS_COMP << 8 | 2));
    event_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  }
  void TearDown() override { close(event_); }

  uint32_t Send(void* srb) const { return Load().send(srb); }

  // An asynchronous execute request with event notification; waits for the
  // event and returns the final status.
  uint8_t Execute(SRB_ExecSCSICmd* srb, int adapter, int target, const uint8_t* cdb, int cdb_length,
                  int direction, uint8_t* data, uint32_t length) {
    *srb = SRB_ExecSCSICmd{};
    srb->SRB_Cmd = SC_EXEC_SCSI_CMD;
    srb->SRB_HaId = static_cast<uint8_t>(adapter);
    srb->SRB_Target = static_cast<uint8_t>(target);
    srb->SRB_Flags = static_cast<uint8_t>(direction);
    srb->SRB_BufLen = length;
    srb->SRB_BufPointer = data;
    srb->SRB_SenseLen = SENSE_LEN;
    srb->SRB_CDBLen = static_cast<uint8_t>(cdb_length);
    std::copy(cdb, cdb + cdb_length, srb->CDBByte);
    return ExecuteAndWait(Load(), srb, event_);
  }

  int event_ = -1;
};

TEST_F(VscanAspiTest, SupportInfoCountsTheAdaptersOrSaysWhyNot) {
  setenv("VSCAN_BUS", "none", 1);
  EXPECT_EQ(Load().support(), static_cast<uint32_t>(SS_NO_ADAPTERS << 8));
  setenv("VSCAN_BUS", "8:2=nonsense", 1);
  EXPECT_EQ(Load().support() >> 8, static_cast<uint32_t>(SS_FAILED_INIT));
  setenv("VSCAN_BUS", "8:2=scanner", 1);
  EXPECT_EQ(Load().support(), static_cast<uint32_t>(SS_COMP << 8 | 1));
}

TEST_F(VscanAspiTest, HostAdapterInquiryGivesTargetsAndLimit) {
  struct Case {
    int adapter;
    uint8_t status;
    int targets;
    uint32_t max_transfer;
  };
  const Case cases[] = {{0, SS_COMP, 8, 65536},
                        {1, SS_COMP, 16, 131072},
                        {2, SS_INVALID_HA, 0, 0},
                        {255, SS_INVALID_HA, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.adapter);
    SRB_HAInquiry ha{};
    ha.SRB_Cmd = SC_HA_INQUIRY;
    ha.SRB_HaId = static_cast<uint8_t>(c.adapter);
    EXPECT_EQ(Send(&ha), c.status);  // complete when the call returns
    EXPECT_EQ(ha.SRB_Status, c.status);
    if (c.status != SS_COMP) continue;
    EXPECT_EQ(ha.HA_Count, 2);
    EXPECT_EQ(ha.HA_Unique[ASPI_UNIQUE_TARGETS], c.targets);
    uint32_t max = 0;
    for (int i = 0; i < 4; ++i)
      max |= static_cast<uint32_t>(ha.HA_Unique[ASPI_UNIQUE_MAX_TRANSFER + i]) << (8 * i);
    EXPECT_EQ(max, c.max_transfer);
  }
}

TEST_F(VscanAspiTest, DeviceTypeWhereADeviceAnswers) {
  struct Case {
    int adapter, target, lun;
    uint8_t status, type;
  };
  const Case cases[] = {{0, 1, 0, SS_COMP, 0},       {1, 3, 0, SS_COMP, 6},
                        {0, 3, 0, SS_NO_DEVICE, 0},  {1, 3, 1, SS_NO_DEVICE, 0},
                        {2, 0, 0, SS_INVALID_HA, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.adapter) + ":" + std::to_string(c.target) + ":" + std::to_string(c.lun));
    SRB_GDEVBlock d{};
    d.SRB_Cmd = SC_GET_DEV_TYPE;
    d.SRB_HaId = static_cast<uint8_t>(c.adapter);
    d.SRB_Target = static_cast<uint8_t>(c.target);
    d.SRB_Lun = static_cast<uint8_t>(c.lun);
    EXPECT_EQ(Send(&d), c.status);
    EXPECT_EQ(d.SRB_Status, c.status);
    if (c.status == SS_COMP) {
      EXPECT_EQ(d.SRB_DeviceType, c.type);
    }
  }
}

TEST_F(VscanAspiTest, InquiryCompletesAsynchronouslyAndSignals) {
  const uint8_t inquiry[6] = {0x12, 0, 0, 0, 36, 0};
  struct Case {
    int adapter, target;
    const char* names;  // vendor, product, revision
  };
  const Case cases[] = {{1, 3, "CANON   IX-40015G       "}, {0, 1, "VSCAN   DISK            "}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.names);
    SRB_ExecSCSICmd srb;
    uint8_t data[36] = {};
    ASSERT_EQ(Execute(&srb, c.adapter, c.target, inquiry, 6, SRB_DIR_IN, data, 36), SS_COMP);
    EXPECT_EQ(srb.SRB_HaStat, HASTAT_OK);
    EXPECT_EQ(srb.SRB_TargStat, STATUS_GOOD);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(data) + 8, 24), c.names);
  }
}

TEST_F(VscanAspiTest, FailedRequestsSayWhereTheyFailed) {
  const uint8_t unknown[6] = {0xFF, 0, 0, 0, 0, 0};
  const uint8_t ready[6] = {};
  SRB_ExecSCSICmd srb;
  // The scanner refuses an unknown opcode with sense.
  EXPECT_EQ(Execute(&srb, 1, 3, unknown, 6, 0, nullptr, 0), SS_ERR);
  EXPECT_EQ(srb.SRB_TargStat, STATUS_CHKCOND);
  EXPECT_EQ(srb.SenseArea[2] & 0x0F, 0x05);
  EXPECT_EQ(srb.SenseArea[12], 0x20);
  // Nobody answers at an empty target.
  EXPECT_EQ(Execute(&srb, 1, 4, ready, 6, 0, nullptr, 0), SS_ERR);
  EXPECT_EQ(srb.SRB_HaStat, HASTAT_SEL_TO);
  // An adapter past the last, and a data phase larger than the adapter carries.
  EXPECT_EQ(Execute(&srb, 2, 3, ready, 6, 0, nullptr, 0), SS_INVALID_HA);
  static uint8_t big[65537];
  const uint8_t read[10] = {0x28, 0x10, 0, 0, 0, 0, 0x01, 0x00, 0x01, 0};
  EXPECT_EQ(Execute(&srb, 0, 1, read, 10, SRB_DIR_IN, big, sizeof big), SS_BUFFER_TO_BIG);
}

}  // namespace
}  // namespace lumbra::test
