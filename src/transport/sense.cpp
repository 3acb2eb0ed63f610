/*
 * Turns SCSI sense data into readable text. The ASC/ASCQ pairs sit in a table sorted by a combined
 * key, and a compile-time check stops the build if that order breaks. SenseText finds a pair by
 * binary search. ReportSense joins the key's name with the pair's meaning, or with both codes in
 * hex when no entry matches, into one line. It passes that line to PrintSenseLine, which may fold
 * it into a run of repeats while a poll runs.
 */
#include "transport/sense.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

#include "transport/sense_repeats.h"

namespace lumbra {

// The sense key is a four-bit field, so it is used directly as the index and the array needs
// exactly sixteen names; ReportSense masks the key to 0..15 before it indexes.
const char* const SenseKeyNames[16] = {
    "NO SENSE",        "RECOVERED ERROR", "NOT READY",       "MEDIUM ERROR",
    "HARDWARE ERROR",  "ILLEGAL REQUEST", "UNIT ATTENTION",  "DATA PROTECT",
    "BLANK CHECK",     "VENDOR-SPECIFIC", "COPY ABORTED",    "ABORTED COMMAND",
    "EQUAL",           "VOLUME OVERFLOW", "MISCOMPARE",      "RESERVED",
};

namespace {

// One known pair. The key puts ASC in the high byte and ASCQ in the low byte, so sorting by key
// orders entries by ASC and then by ASCQ; ASC 0x29 with ASCQ 0x00 gives 0x2900.
struct SenseEntry {
  int key;  // ASC * 256 + ASCQ
  const char* text;
};

// Sorted by key for the binary search. Some texts carry typing slips
// ("WITNO", "LENGTERROR"); users and hosts match these lines byte for byte,
// so they stay as they are.
constexpr SenseEntry kSenseTable[] = {
    {0x0000, "NO ADDITIONAL SENSE INFORMATION"},
    {0x0002, "END-OF-PARTITION/MEDIUM DETECTED"},
    {0x0004, "BEGINNING-OF-PARTITION/MEDIUM DETECTED"},
    {0x0005, "END-OF-DATA DETECTED"},
    {0x0006, "I/O PROCESS TERMINATED"},
    {0x0300, "PERIPHERAL DEVICE WRITE FAULT"},
    {0x0400, "LOGICAL UNIT NOT READY, CAUSE NOT REPORTABLE"},
    {0x0401, "LOGICAL UNIT IS IN PROCESS OF BECOMING READY"},
    {0x0402, "LOGICAL UNIT NOT READY, INITIALIZING COMMAND REQUIRED"},
    {0x0403, "LOGICAL UNIT NOT READY, MANUAL INTERVENTION REQUIRED"},
    {0x0500, "LOGICAL UNIT DOES NOT RESPOND TO SELECTION"},
    {0x0700, "MULTIPLE PERIPHERAL DEVICES SELECTED"},
    {0x0800, "LOGICAL UNIT COMMUNICATION FAILURE"},
    {0x0801, "LOGICAL UNIT COMMUNICATION TIME-OUT"},
    {0x0802, "LOGICAL UNIT COMMUNICATION PARITY ERROR"},
    {0x0A00, "ERROR LOG OVERFLOW"},
    {0x0C00, "WRITE ERROR"},
    {0x1100, "UNRECOVERED READ ERROR"},
    {0x1101, "READ RETRIES EXHAUSTED"},
    {0x1102, "ERROR TOO LONG TO CORRECT"},
    {0x1103, "MULTIPLE READ ERRORS"},
    {0x1400, "RECORDED ENTITY NOT FOUND"},
    {0x1500, "RANDOM POSITIONING ERROR"},
    {0x1501, "MECHANICAL POSITIONING ERROR"},
    {0x1700, "RECOVERED DATA WITNO ERROR CORRECTION APPLIED"},
    {0x1701, "RECOVERED DATA WITRETRIES"},
    {0x1A00, "PARAMETER LIST LENGTERROR"},
    {0x1B00, "SYNCHRONOUS DATA TRANSFER ERROR"},
    {0x2000, "INVALID COMMAND OPERATION CODE"},
    {0x2400, "INVALID FIELD IN CDB"},
    {0x2500, "LOGICAL UNIT NOT SUPPORTED"},
    {0x2600, "INVALID FIELD IN PARAMETER LIST"},
    {0x2601, "PARAMETER NOT SUPPORTED"},
    {0x2602, "PARAMETER VALUE INVALID"},
    {0x2603, "THRESHOLD PARAMETERS NOT SUPPORTED"},
    {0x2800, "NOT READY TO READY TRANSITION, MEDIUM MAY HAVE CHANGED"},
    {0x2900, "POWER ON, RESET, OR BUS DEVICE RESET OCCURRED"},
    {0x2A00, "PARAMETERS CHANGED"},
    {0x2A01, "MODE PARAMETERS CHANGED"},
    {0x2A02, "LOG PARAMETERS CHANGED"},
    {0x2B00, "COPY CANNOT EXECUTE SINCE HOST CANNOT DISCONNECT"},
    {0x2C00, "COMMAND SEQUENCE ERROR"},
    {0x2C01, "TOO MANY WINDOWS SPECIFIED"},
    {0x2C02, "INVALID COMBINATION OF WINDOWS SPECIFIED"},
    {0x2F00, "COMMANDS CLEARED BY ANOTHER INITIATOR"},
    {0x3700, "ROUNDED PARAMETER"},
    {0x3900, "SAVING PARAMETERS NOT SUPPORTED"},
    {0x3A00, "MEDIUM NOT PRESENT"},
    {0x3B09, "READ PAST END OF MEDIUM"},
    {0x3B0A, "READ PAST BEGINNING OF MEDIUM"},
    {0x3B0B, "POSITION PAST END OF MEDIUM"},
    {0x3B0C, "POSITION PAST BEGINNING OF MEDIUM"},
    {0x3D00, "INVALID BITS IN IDENTIFY MESSAGE"},
    {0x3E00, "LOGICAL UNIT HAS NOT SELF-CONFIGURED YET"},
    {0x3F00, "TARGET OPERATING CONDITIONS HAVE CHANGED"},
    {0x3F01, "MICROCODE HAS BEEN CHANGED"},
    {0x3F02, "CHANGED OPERATING DEFINITION"},
    {0x3F03, "INQUIRY DATA HAS CHANGED"},
    {0x4300, "MESSAGE ERROR"},
    {0x4400, "INTERNAL TARGET FAILURE"},
    {0x4500, "SELECT OR RESELECT FAILURE"},
    {0x4600, "UNSUCCESSFUL SOFT RESET"},
    {0x4700, "SCSI PARITY ERROR"},
    {0x4800, "INITIATOR DETECTED ERROR MESSAGE RECEIVED"},
    {0x4900, "INVALID MESSAGE ERROR"},
    {0x4A00, "COMMAND PHASE ERROR"},
    {0x4B00, "DATA PHASE ERROR"},
    {0x4C00, "LOGICAL UNIT FAILED SELF-CONFIGURATION"},
    {0x4E00, "OVERLAPPED COMMANDS ATTEMPTED"},
    {0x5300, "MEDIA LOAD OR EJECT FAILED"},
    {0x5A00, "OPERATOR REQUEST OR STATE CHANGE INPUT (UNSPECIFIED)"},
    {0x5B00, "LOG EXCEPTION"},
    {0x5B01, "THRESHOLD CONDITION MET"},
    {0x5B02, "LOG COUNTER AT MAXIMUM"},
    {0x5B03, "LOG LIST CODES EXHAUSTED"},
    {0x6000, "LAMP FAILURE"},
    {0x6100, "VIDEO ACQUISITION ERROR"},
    {0x6101, "UNABLE TO ACQUIRE VIDEO"},
    {0x6102, "OUT OF FOCUS"},
    {0x6200, "SCAN HEAD POSITIONING ERROR"},
};

// Runs at compile time. Each key must be strictly greater than the one before it, which keeps
// lower_bound valid and rules out a duplicate key whose second text could never be found.
constexpr bool SortedByKey() {
  for (size_t i = 1; i < std::size(kSenseTable); ++i)
    if (kSenseTable[i - 1].key >= kSenseTable[i].key) return false;
  return true;
}
// An entry added out of order stops the build here instead of making SenseText quietly miss keys.
static_assert(SortedByKey());

}  // namespace

// The result points into the static table or at a fixed literal, so it lives as long as the
// program and must not be freed.
const char* SenseText(int asc, int ascq) {
  // Sense bytes: a sign-extended char must not make a key of another pair.
  asc &= 0xFF;
  ascq &= 0xFF;
  // The whole 40h range is component self-test failures, whatever the
  // qualifier names.
  if (asc == 0x40) return "DIAGNOSTIC FAILURE ON COMPONENT NN (80H-FFH)";
  // ASC 0x3B with ASCQ 0x0A gives 0x3B*256 + 0x0A = 0x3B0A (15114), the key of "READ PAST
  // BEGINNING OF MEDIUM".
  const int key = asc * 256 + ascq;
  const SenseEntry* end = std::end(kSenseTable);
  // lower_bound returns the first entry whose key is not less than the one sought; the comparison
  // takes an entry on the left and a plain int on the right.
  const SenseEntry* it = std::lower_bound(std::begin(kSenseTable), end, key,
                                          [](const SenseEntry& e, int k) { return e.key < k; });
  // A missing key lands on the next larger entry (0x2604 lands on 0x2800), or on end past 0x6200,
  // so the equality test is what turns those cases into null.
  return it != end && it->key == key ? it->text : nullptr;
}

void ReportSense(int sense_key, int asc, int ascq) {
  const char* name = SenseKeyNames[sense_key & 0x0F];  // callers mask; a stray bit must not index out
  // The masked values are also what the hex fallback prints, so %02x always prints two digits; a
  // sign-extended -1 shows as ff.
  asc &= 0xFF;
  ascq &= 0xFF;
  const char* text = SenseText(asc, ascq);
  // The longest key name plus the longest table text plus the prefix and line end comes to well
  // under 128 bytes.
  char line[128];
  if (text != nullptr)
    std::snprintf(line, sizeof line, "SENSE: %s - %s\n", name, text);
  else
    std::snprintf(line, sizeof line, "SENSE: %s, ASC %02x, ASCQ %02x\n", name, asc, ascq);
  // Goes through the repeat folding rather than straight to output, so during a poll a line
  // identical to the one before it is counted instead of printed.
  PrintSenseLine(line);
}

}  // namespace lumbra
