/*
 * Checks the sense decoder in four parts: the 16 sense key names, the ASC/ASCQ text table entry by
 * entry, and that no other pair has a text. ASC 0x40 is the one exception, mapping every qualifier
 * to one diagnostic text. ReportSense's printed line is checked last, with the key name plus the
 * text when the pair is known, or the key name with the ASC and ASCQ in hex when it is not.
 */
#include "transport/sense.h"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

#include "support/capture.h"

namespace lumbra::test {
namespace {


TEST(Sense, KeyNames) {
  const char* const names[16] = {
      "NO SENSE",       "RECOVERED ERROR", "NOT READY",      "MEDIUM ERROR",
      "HARDWARE ERROR", "ILLEGAL REQUEST", "UNIT ATTENTION", "DATA PROTECT",
      "BLANK CHECK",    "VENDOR-SPECIFIC", "COPY ABORTED",   "ABORTED COMMAND",
      "EQUAL",          "VOLUME OVERFLOW", "MISCOMPARE",     "RESERVED",
  };
  // The sense key is a 4-bit value, so indexes 0 through 15 cover every key, with 15 named
  // RESERVED.
  for (int k = 0; k < 16; ++k) EXPECT_STREQ(SenseKeyNames[k], names[k]) << k;
}

// Typed from the documented table, text for text, slips included.
const struct {
  // Each entry is one ASC/ASCQ pair and the exact text SenseText must return for it.
  int asc, ascq;
  const char* text;
} kTable[] = {
    {0x00, 0x00, "NO ADDITIONAL SENSE INFORMATION"},
    {0x00, 0x02, "END-OF-PARTITION/MEDIUM DETECTED"},
    {0x00, 0x04, "BEGINNING-OF-PARTITION/MEDIUM DETECTED"},
    {0x00, 0x05, "END-OF-DATA DETECTED"},
    {0x00, 0x06, "I/O PROCESS TERMINATED"},
    {0x03, 0x00, "PERIPHERAL DEVICE WRITE FAULT"},
    {0x04, 0x00, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x04, 0x01, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x04, 0x02, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x04, 0x03, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {0x05, 0x00, "LOGICAL UNIT DOES NOT RESPOND TO SELECTION"},
    {0x07, 0x00, "MULTIPLE PERIPHERAL DEVICES SELECTED"},
    {0x08, 0x00, "LOGICAL UNIT COMMUNICATION FAILURE"},
    {0x08, 0x01, "LOGICAL UNIT COMMUNICATION TIME-OUT"},
    {0x08, 0x02, "LOGICAL UNIT COMMUNICATION PARITY ERROR"},
    {0x0A, 0x00, "ERROR LOG OVERFLOW"},
    {0x0C, 0x00, "WRITE ERROR"},
    {0x11, 0x00, "UNRECOVERED READ ERROR"},
    {0x11, 0x01, "READ RETRIES EXHAUSTED"},
    {0x11, 0x02, "ERROR TOO LONG TO CORRECT"},
    {0x11, 0x03, "MULTIPLE READ ERRORS"},
    {0x14, 0x00, "RECORDED ENTITY NOT FOUND"},
    {0x15, 0x00, "RANDOM POSITIONING ERROR"},
    {0x15, 0x01, "MECHANICAL POSITIONING ERROR"},
    {0x17, 0x00, "RECOVERED DATA WITNO ERROR CORRECTION APPLIED"},
    {0x17, 0x01, "RECOVERED DATA WITRETRIES"},
    {0x1A, 0x00, "PARAMETER LIST LENGTERROR"},
    {0x1B, 0x00, "SYNCHRONOUS DATA TRANSFER ERROR"},
    {0x20, 0x00, "INVALID COMMAND OPERATION CODE"},
    {0x24, 0x00, "INVALID FIELD IN CDB"},
    {0x25, 0x00, "LOGICAL UNIT NOT SUPPORTED"},
    {0x26, 0x00, "INVALID FIELD IN PARAMETER LIST"},
    {0x26, 0x01, "PARAMETER NOT SUPPORTED"},
    {0x26, 0x02, "PARAMETER VALUE INVALID"},
    {0x26, 0x03, "THRESHOLD PARAMETERS NOT SUPPORTED"},
    {0x28, 0x00, "NOT READY TO READY TRANSITION, MEDIUM MAY HAVE CHANGED"},
    {0x29, 0x00, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x2A, 0x00, "PARAMETERS CHANGED"},
    {0x2A, 0x01, "MODE PARAMETERS CHANGED"},
    {0x2A, 0x02, "LOG PARAMETERS CHANGED"},
    {0x2B, 0x00, "COPY CANNOT EXECUTE SINCE HOST CANNOT DISCONNECT"},
    {0x2C, 0x00, "COMMAND SEQUENCE ERROR"},
    {0x2C, 0x01, "TOO MANY WINDOWS SPECIFIED"},
    {0x2C, 0x02, "INVALID COMBINATION OF WINDOWS SPECIFIED"},
    {0x2F, 0x00, "COMMANDS CLEARED BY ANOTHER INITIATOR"},
    {0x37, 0x00, "ROUNDED PARAMETER"},
    {0x39, 0x00, "SAVING PARAMETERS NOT SUPPORTED"},
    {0x3A, 0x00, "MEDIUM NOT PRESENT"},
    {0x3B, 0x09, "READ PAST END OF MEDIUM"},
    {0x3B, 0x0A, "READ PAST BEGINNING OF MEDIUM"},
    {0x3B, 0x0B, "POSITION PAST END OF MEDIUM"},
    {0x3B, 0x0C, "POSITION PAST BEGINNING OF MEDIUM"},
    {0x3D, 0x00, "INVALID BITS IN IDENTIFY MESSAGE"},
    {0x3E, 0x00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    {0x3F, 0x00, "TARGET OPERATING CONDITIONS HAVE CHANGED"},
    {0x3F, 0x01, "MICROCODE HAS BEEN CHANGED"},
    {0x3F, 0x02, "CHANGED OPERATING DEFINITION"},
    {0x3F, 0x03, "INQUIRY DATA HAS CHANGED"},
    {0x43, 0x00, "MESSAGE ERROR"},
    {0x44, 0x00, "INTERNAL TARGET FAILURE"},
    {0x45, 0x00, "SELECT OR RESELECT FAILURE"},
    {0x46, 0x00, "UNSUCCESSFUL SOFT RESET"},
    {0x47, 0x00, "SCSI PARITY ERROR"},
    {0x48, 0x00, "INITIATOR DETECTED ERROR MESSAGE RECEIVED"},
    {0x49, 0x00, "INVALID MESSAGE ERROR"},
    {0x4A, 0x00, "COMMAND PHASE ERROR"},
    {0x4B, 0x00, "DATA PHASE ERROR"},
    {0x4C, 0x00, "LOGICAL UNIT FAILED SELF-CONFIGURATION"},
    {0x4E, 0x00, "OVERLAPPED COMMANDS ATTEMPTED"},
    {0x53, 0x00, "MEDIA LOAD OR EJECT FAILED"},
    {0x5A, 0x00, "OPERATOR REQUEST OR STATE CHANGE INPUT (UNSPECIFIED)"},
    {0x5B, 0x00, "LOG EXCEPTION"},
    {0x5B, 0x01, "THRESHOLD CONDITION MET"},
    {0x5B, 0x02, "LOG COUNTER AT MAXIMUM"},
    {0x5B, 0x03, "LOG LIST CODES EXHAUSTED"},
    {0x60, 0x00, "LAMP FAILURE"},
    {0x61, 0x00, "VIDEO ACQUISITION ERROR"},
    {0x61, 0x01, "UNABLE TO ACQUIRE VIDEO"},
    {0x61, 0x02, "OUT OF FOCUS"},
    {0x62, 0x00, "SCAN HEAD POSITIONING ERROR"},
};

// The ASC 0x40 text is returned as written: "NN" and the range are never filled in, even for
// qualifier 0x85.
const char kDiagnostic[] = "DIAGNOSTIC FAILURE ON COMPONENT NN (80H-FFH)";

TEST(Sense, EveryTableEntry) {
  for (const auto& e : kTable) {
    const char* text = SenseText(e.asc, e.ascq);
    // A missing entry stops the loop here, since comparing a null text as a string would not be
    // meaningful. The pair is printed in hex.
    ASSERT_NE(text, nullptr) << std::hex << e.asc << " " << e.ascq;
    EXPECT_STREQ(text, e.text) << std::hex << e.asc << " " << e.ascq;
  }
}

// Nothing outside the table (and the 40h range) has a text: every pair is
// either an entry above or unknown.
TEST(Sense, NoPairOutsideTheTable) {
  // Walks all 65536 pairs. Together with EveryTableEntry, a count equal to the table size means
  // the table's pairs are the only ones with a text.
  int known = 0;
  for (int asc = 0; asc < 256; ++asc) {
    for (int ascq = 0; ascq < 256; ++ascq) {
      // ASC 0x40 is skipped because all 256 of its qualifiers have a text and would swamp the
      // count.
      if (asc == 0x40 || SenseText(asc, ascq) == nullptr) continue;
      ++known;
    }
  }
  EXPECT_EQ(known, static_cast<int>(std::size(kTable)));
}

TEST(Sense, Asc40IsADiagnosticFailureWhateverTheQualifier) {
  // Qualifiers 0x00 and 0x01, outside 80H-FFH, still get the same text.
  for (int ascq : {0x00, 0x01, 0x80, 0x85, 0xFF}) EXPECT_STREQ(SenseText(0x40, ascq), kDiagnostic);
}

TEST(Sense, TheQualifierTakesPartInTheLookup) {
  // Both pairs share ASC 0x04, so only the qualifier tells them apart.
  EXPECT_STRNE(SenseText(0x04, 0x02), SenseText(0x04, 0x03));
  // ASC 0x3B has entries only for qualifiers 0x09 to 0x0C, so the lookup does not fall back to ASC
  // alone.
  EXPECT_EQ(SenseText(0x3B, 0x00), nullptr);
  // 0x00/0x01 lies between the 0x00/0x00 and 0x00/0x02 entries, and nearby entries are not
  // matched.
  EXPECT_EQ(SenseText(0x00, 0x01), nullptr);
}

// A known pair prints "SENSE: key - text". An unknown pair prints "SENSE: key, ASC xx, ASCQ yy" in
// two-digit lowercase hex; for example key 3 with 0x3B/0x0D gives "MEDIUM ERROR, ASC 3b, ASCQ 0d".
TEST(Sense, ReportLines) {
  const struct {
    int key, asc, ascq;
    const char* line;
  } cases[] = {
      {5, 0x24, 0x00, "SENSE: ILLEGAL REQUEST - INVALID FIELD IN CDB\n"},
      {4, 0x40, 0x85, "SENSE: HARDWARE ERROR - DIAGNOSTIC FAILURE ON COMPONENT NN (80H-FFH)\n"},
      {4, 0x40, 0x00, "SENSE: HARDWARE ERROR - DIAGNOSTIC FAILURE ON COMPONENT NN (80H-FFH)\n"},
      {3, 0x3B, 0x0D, "SENSE: MEDIUM ERROR, ASC 3b, ASCQ 0d\n"},
      {0, 0x00, 0x00, "SENSE: NO SENSE - NO ADDITIONAL SENSE INFORMATION\n"},
      {15, 0xFA, 0xCE, "SENSE: RESERVED, ASC fa, ASCQ ce\n"},
  };
  for (const auto& c : cases) {
    std::string text = CaptureStdout([&] { ReportSense(c.key, c.asc, c.ascq); });
    EXPECT_EQ(text, c.line);
  }
}

}  // namespace
}  // namespace lumbra::test
