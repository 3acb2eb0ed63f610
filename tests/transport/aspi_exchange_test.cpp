// The carrier's exchange against a scripted manager: the request block as it
// goes out, completion without the event, and refusals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <future>
#include <string>
#include <vector>

#include "aspi_fake.h"
#include "support/capture.h"
#include "transport/aspi_transport.h"
#include "transport/exchange.h"

namespace lumbra::test {
namespace {


// The line a failed exchange prints when the device gave no sense data. It is ReportSense's
// wording for key 0, ASC 0 and ASCQ 0.
constexpr const char* kNoSense = "SENSE: NO SENSE - NO ADDITIONAL SENSE INFORMATION\n";

class AspiExchangeTest : public ::testing::Test {
 protected:
  // Scripts the fake to report SS_COMP with 2 adapters in the low byte. exec_mode sets how execute
  // requests are answered: 0 at once with the event, 1 later without it, 2 refused. The fake is
  // then loaded through the carrier.
  void Load(int exec_mode) {
    Fake().Use(SS_COMP << 8 | 2, exec_mode);
    ASSERT_EQ(LoadAspi(), 0);
  }
  // Unloading after each test lets the next Load start from an empty carrier.
  void TearDown() override { UnloadAspi(); }
};

TEST_F(AspiExchangeTest, InquiryGoesOutAsTheRequestBlockSays) {
  // Loading clears host_adapter and scsi_target, so the address can only be set after it.
  Load(0);
  aspi.host_adapter = 1;
  aspi.scsi_target = 5;
  uint8_t buffer[36];
  int result = -1;
  EXPECT_EQ(CaptureStdout([&] { result = AspiInquiry(buffer); }), "");
  EXPECT_EQ(result, 0);
  // LastExec is the copy the fake took when the request arrived, before it published completion.
  // So it shows the block exactly as it was sent.
  const SRB_ExecSCSICmd srb = Fake().LastExec();
  EXPECT_EQ(srb.SRB_Cmd, SC_EXEC_SCSI_CMD);
  // The block goes out still marked pending. Only the carrier's own block, checked at the end,
  // becomes SS_COMP.
  EXPECT_EQ(srb.SRB_Status, SS_PENDING);
  EXPECT_EQ(srb.SRB_HaId, 1);
  // 0x48 is the event request 0x40 plus the data-in bit 0x08, as the flags test lays out.
  EXPECT_EQ(srb.SRB_Flags, 0x48);
  EXPECT_EQ(srb.SRB_Hdr_Rsvd, 0u);
  EXPECT_EQ(srb.SRB_Target, 5);
  EXPECT_EQ(srb.SRB_Lun, 0);
  EXPECT_EQ(srb.SRB_BufLen, 36u);
  // The block points at the caller's own buffer.
  EXPECT_EQ(srb.SRB_BufPointer, buffer);
  EXPECT_EQ(srb.SRB_SenseLen, 14);
  EXPECT_EQ(srb.SRB_CDBLen, 6);
  // The completion field carries the carrier's event descriptor, so the manager can signal it.
  EXPECT_EQ(aspi_event_fd(srb.SRB_PostProc), aspi.event.Get());
  EXPECT_EQ(srb.SRB_Rsvd2, nullptr);
  // All 16 CDB bytes are compared so the unused tail must be zero. INQUIRY is 0x12 with allocation
  // length 0x24 = 36, and only the first six bytes are set.
  const std::vector<uint8_t> cdb(srb.CDBByte, srb.CDBByte + 16);
  EXPECT_EQ(cdb, (std::vector<uint8_t>{0x12, 0, 0, 0, 0x24, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(aspi.exec_srb.SRB_Status, SS_COMP);
}

TEST_F(AspiExchangeTest, FlagsCarryTheDirectionAndAskForTheEvent) {
  Load(0);
  struct Case {
    int direction, length;
    uint8_t flags;
  };
  // Every case keeps 0x40, the event request. The direction adds 0x08 for in and 0x10 for out.
  const Case cases[] = {{kDirNone, 0, 0x40}, {kDirIn, 10, 0x48}, {kDirOut, 72, 0x50}};
  uint8_t data[72] = {};
  const uint8_t cdb[10] = {0x24, 0, 0, 0, 0, 0, 0, 0, 72, 0};
  for (const Case& c : cases) {
    // Cases without data pass a null buffer, because data with kDirNone is refused.
    EXPECT_EQ(AspiExchange(cdb, 10, c.direction, c.length ? data : nullptr, c.length), 0);
    const SRB_ExecSCSICmd srb = Fake().LastExec();
    EXPECT_EQ(srb.SRB_Flags, c.flags);
    EXPECT_EQ(srb.SRB_CDBLen, 10);
    EXPECT_EQ(srb.SRB_BufLen, static_cast<uint32_t>(c.length));
    EXPECT_EQ(srb.CDBByte[8], 72);
    // Only the 10 given CDB bytes are copied: byte 8 carries 72 while byte 10 stays 0.
    EXPECT_EQ(srb.CDBByte[10], 0);
  }
}

TEST_F(AspiExchangeTest, ACompletionWhoseSignalWasTakenStillEndsTheWait) {
  // The manager completes the request later and its signal never arrives,
  // as when the scan reader resets the event first.
  Load(1);
  // The exchange runs on its own thread, so a wait that never ends is caught here instead of
  // hanging the test.
  auto done = std::async(std::launch::async, [] {
    const uint8_t cdb[6] = {};
    return AspiExchange(cdb, 6, kDirNone, nullptr, 0);
  });
  if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
    ADD_FAILURE() << "the exchange waits for ever on a completed request";
    // Destroying a std::async future whose task never finished would block, so the process is
    // ended at once instead.
    std::_Exit(1);
  }
  EXPECT_EQ(done.get(), 0);
}

TEST_F(AspiExchangeTest, ARequestRefusedOutrightFailsInsteadOfWaiting) {
  // Mode 2 answers SS_INVALID_SRB and never completes the block.
  Load(2);
  const uint8_t cdb[6] = {};
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = AspiExchange(cdb, 6, kDirNone, nullptr, 0); }), kNoSense);
  EXPECT_EQ(result, -1);
}

TEST_F(AspiExchangeTest, BlocksThatCannotBeSentFailWithoutReachingTheManager) {
  Load(0);
  uint8_t data[8] = {};
  const uint8_t cdb[17] = {0x28};
  struct Case {
    const uint8_t* cdb;
    int cdb_length, direction;
    uint8_t* data;
    int length;
  };
  const Case cases[] = {
      {cdb, 17, kDirNone, nullptr, 0},  // longer than the block holds
      {cdb, 0, kDirNone, nullptr, 0},
      {nullptr, 6, kDirNone, nullptr, 0},
      {cdb, 10, kDirIn, nullptr, 8},   // data phase without a buffer
      {cdb, 10, kDirNone, data, 8},    // data without a direction
      {cdb, 10, kDirIn, data, -1},
      {cdb, 10, 24, data, 8},          // both directions
  };
  // Each round first sends this INQUIRY with byte 4 = 1. LastExec then shows whether the bad block
  // that follows reached the manager.
  const uint8_t marker[6] = {0x12, 0, 0, 0, 1, 0};
  for (const Case& c : cases) {
    ASSERT_EQ(AspiExchange(marker, 6, kDirNone, nullptr, 0), 0);
    int result = 0;
    EXPECT_EQ(CaptureStdout([&] { result = AspiExchange(c.cdb, c.cdb_length, c.direction, c.data, c.length); }),
              kNoSense);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(Fake().LastExec().CDBByte[4], 1);  // the marker was the last request sent
  }
}

TEST_F(AspiExchangeTest, ACommandAfterTheTransportClosedFailsInsteadOfCrashing) {
  Load(0);
  // Unloading at once leaves no manager and no event behind.
  UnloadAspi();
  const uint8_t cdb[6] = {};
  int result = 0;
  EXPECT_EQ(CaptureStdout([&] { result = AspiExchange(cdb, 6, kDirNone, nullptr, 0); }), kNoSense);
  EXPECT_EQ(result, -1);
  // The device search refuses as well, returning 256 plus SS_NO_ASPI.
  EXPECT_EQ(FindAspiDevice(6, "CANON", "IX-40015G", false), 256 + SS_NO_ASPI);
}

}  // namespace
}  // namespace lumbra::test
