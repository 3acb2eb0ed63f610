// Texts for SCSI sense data: the sense key names and the additional sense
// code / qualifier meanings of the scanner device class.
#pragma once

namespace lumbra {

// Sixteen names indexed by the sense key (bits 0-3 of sense byte 2).
extern const char* const SenseKeyNames[16];

// The meaning of an ASC/ASCQ pair, or null when we do not know it.
const char* SenseText(int asc, int ascq);

// One line on standard output naming the key and, where known, the meaning
// of the pair; otherwise the two codes in hex.
void ReportSense(int sense_key, int asc, int ascq);

}  // namespace lumbra
