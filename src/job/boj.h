// Begin of job, after a transport has been chosen.
#pragma once
#include <cstdint>

namespace lumbra {

// Resets the settings to their defaults with the transport's largest
// transfer and completion event, then brings the scanner into a known state.
// Returns 0, or -1 when the operator aborts while the scanner is not ready.
int BojWorker(uint32_t max_transfer, int data_event);

// Looks for the scanner as the begin of job does (USB device files, libusb,
// then the ASPI searches), copies its 36-byte INQUIRY answer into inquiry and
// closes the transport again, without a job: the settings and the scanner's
// state stay as they are. 0 when found; 1 when an ASPI manager answered but
// no scanner did; -1 when no transport could be opened.
int ProbeScanner(uint8_t inquiry[36]);

}  // namespace lumbra
