// A virtual scanner wired straight into the exchange, without a carrier, so
// that tests of the operations above the transports run on the device model.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

namespace vscan {
struct Device;
}

namespace lumbra::test {

// Creates the device from the default configuration plus env (name, value;
// a null value unsets), and points ExecScsi at it. Sense that is not NO
// SENSE, RECOVERED ERROR or UNIT ATTENTION fails the exchange, as the
// carriers do. Returns false when the device could not be created.
bool AttachDirectScanner(std::initializer_list<std::pair<const char*, const char*>> env = {});

// Restores NoTransport and destroys the device.
void DetachDirectScanner();

// The device attached, for a test that changes its model (state.h).
vscan::Device* DirectDevice();

// Number of commands exchanged since attaching, and the opcode of each.
int DirectCommandCount();
int DirectOpcode(int index);
// The command block of that command, as sent, and the data the device
// answered it with (empty for none).
std::vector<uint8_t> DirectBlock(int index);
std::vector<uint8_t> DirectReply(int index);
// Forgets the commands recorded so far.
void DirectClearLog();

}  // namespace lumbra::test
