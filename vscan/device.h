// The virtual scanner's device core: one simulated scanner that executes SCSI
// command blocks. The front ends (USB, ASPI) carry blocks and data to it and
// turn its answers into their own framing.
#pragma once
#include <cstdint>

namespace vscan {

struct Device;

// Scanner status bytes.
constexpr int kStatusGood = 0x00;
constexpr int kStatusCheckCondition = 0x02;

// Data direction of a command, as the front end carries it.
enum class Direction { kNone = 0, kIn = 8, kOut = 16 };

// Creates a scanner configured from the environment (VSCAN_HOLDER, VSCAN_FILM,
// VSCAN_SEED, VSCAN_LAMP_ON, VSCAN_FAULTS, VSCAN_BUS_RATE, VSCAN_LOG and the
// others config.h lists); null when the configuration is unusable (the
// reason goes to standard error).
Device* DeviceCreate();
void DeviceDestroy(Device* device);

// Executes one command block. For data out, data holds data_length bytes
// from the host; for data in, up to data_length bytes are written to data
// and *transferred says how many. Returns the status byte; on CHECK
// CONDITION the sense data waits until DeviceRequestSense takes it.
// Thread-safe: one call at a time is serialised inside.
int DeviceExecute(Device* device, const uint8_t* cdb, int cdb_length, Direction direction,
                  uint8_t* data, uint32_t data_length, uint32_t* transferred);

// Whether sense data is waiting; DeviceRequestSense copies up to length bytes
// of fixed-format sense (18 bytes in all) and clears it. Returns bytes copied.
bool DeviceSensePending(const Device* device);
int DeviceRequestSense(Device* device, uint8_t* sense, int length);

// Faults that strike in the carrier rather than in the device; the front
// ends ask for them by name at the moment they could strike (see faults.h).
// Returns true when the named fault strikes now for this opcode.
bool DeviceFaultStrikes(Device* device, const char* fault, int opcode);

// Records sense data for a command that the front end refused before it
// reached the device (a framing error of the carrier), as the device would.
void DeviceSetSense(Device* device, int key, int asc, int ascq);

// Appends one line to the VSCAN_LOG file, if one is configured.
void DeviceLog(Device* device, const char* format, ...) __attribute__((format(printf, 2, 3)));

}  // namespace vscan
