// Injected faults, configured by VSCAN_FAULTS: a comma-separated list of
//
//   name[=OP[/KEY/ASC/ASCQ]][@N | @N+]
//
// OP is an opcode in hex that the fault is limited to (any opcode when
// absent). @N strikes on the N-th occasion only, @N+ on the N-th and every
// later one, no @ on every occasion; occasions are counted per entry, once
// for each command whose opcode matches.
//
// Names struck inside the device core:
//   read_fail     a READ answers CHECK CONDITION (MEDIUM ERROR, 11h/00h)
//                 and moves no data
//   sense         the command answers CHECK CONDITION with sense KEY/ASC/
//                 ASCQ (default 04h/44h/00h, HARDWARE ERROR)
//   never_ready   TEST UNIT READY keeps answering NOT READY (04h/00h)
// Names the carriers ask for with DeviceFaultStrikes, once per command:
//   short_read       the data phase delivers only half of the bytes
//   status_mismatch  the USB status byte does not echo the opcode
//   gone             the device disappears: from the first strike on, every
//                    later request fails (the strike sticks)
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace vscan {

struct FaultEntry {
  std::string name;
  int opcode = -1;  // -1: any opcode
  int first = 1;    // first occasion that strikes
  bool onward = true;
  bool every = true;
  int key = 0x04, asc = 0x44, ascq = 0x00;  // for "sense"
  int seen = 0;     // occasions counted so far
  bool stuck = false;
};

struct FaultSet {
  std::vector<FaultEntry> entries;
};

// Parses a VSCAN_FAULTS text; false with a reason when it is malformed or
// names an unknown fault.
bool ParseFaults(const char* text, FaultSet* faults, std::string* error);

// Counts one occasion for every entry of that name whose opcode matches and
// returns the entry that strikes now, or null.
const FaultEntry* FaultStrikes(FaultSet* faults, const char* name, int opcode);

}  // namespace vscan
