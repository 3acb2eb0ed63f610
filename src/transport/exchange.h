// The one exchange through which every command block reaches the scanner, and
// the hook that releases the transport. Both are process-wide and set by the
// begin of job once a transport has found the scanner.
#pragma once
#include <cstdint>

namespace lumbra {

// Data directions beside a command block (the values of the ASPI request
// flags, so the ASPI carrier passes them on unchanged).
constexpr int kDirNone = 0;
constexpr int kDirIn = 8;    // scanner to host
constexpr int kDirOut = 16;  // host to scanner

// cdb is in wire order, 6 or 10 bytes for every command we send. data is
// null and data_length 0 when direction is kDirNone. Returns 0 when the
// command completed, non-zero (normally -1) when it failed. Blocks until done;
// not reentrant.
using ExchangeFunction = int (*)(const uint8_t* cdb, int cdb_length, int direction,
                                 uint8_t* data, int data_length);
using CloseFunction = int (*)();

// NoTransport until the begin of job chooses a carrier; nothing resets it.
extern ExchangeFunction ExecScsi;
// Null until a carrier is chosen.
extern CloseFunction CloseTransport;

// The exchange before any transport exists: says so on standard output and
// ends the process with exit code 1.
[[noreturn]] int NoTransport(const uint8_t* cdb, int cdb_length, int direction, uint8_t* data,
                             int data_length);

}  // namespace lumbra
