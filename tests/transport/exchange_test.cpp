/*
 * Checks the starting state of the exchange: ExecScsi points at NoTransport and no close hook is
 * set. Any command sent before a transport is chosen ends the process with exit code 1 and one
 * fixed line, so both cases run in a child.
 */
#include "transport/exchange.h"

#include <gtest/gtest.h>

#include <string>

#include "commands/commands.h"
#include "commands/trace.h"
#include "job/globals.h"
#include "support/run.h"

namespace lumbra::test {
namespace {

TEST(Exchange, StartsWithNoTransportAndNoCloseHook) {
  EXPECT_EQ(ExecScsi, &NoTransport);
  EXPECT_EQ(CloseTransport, nullptr);
}

// The child is expected to end inside; 99 says it came back.
TEST(Exchange, ACommandBeforeAnyTransportEndsTheProcess) {
  const RunResult child = RunInChild([] {
    // Debug output is turned off so that the child's output can be compared in full against the
    // one line.
    debug = 0;
    TestUnitReady();
    return 99;
  });
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_EQ(child.output, "No transport for lumbra SCSI I/O\n");
}

TEST(Exchange, NoTransportIgnoresItsArguments) {
  const RunResult child = RunInChild([] {
    uint8_t data[4] = {};
    // Null CDB, a length of 99, an unknown direction and a negative length still give the same
    // exit code and line.
    NoTransport(nullptr, 99, 8, data, -5);
    return 99;
  });
  EXPECT_EQ(child.exit_code, 1);
  EXPECT_EQ(child.output, "No transport for lumbra SCSI I/O\n");
}

}  // namespace
}  // namespace lumbra::test
