// The virtual scanner's device core for a test, made afresh: every VSCAN_
// setting back at its default but those the test gives.
#pragma once
#include <initializer_list>
#include <utility>

#include "device.h"

namespace lumbra::test {

// A device from the default configuration plus env (name, value; a null
// value unsets), ready at once; null when it cannot be made.
vscan::Device* MakeDevice(std::initializer_list<std::pair<const char*, const char*>> env);

}  // namespace lumbra::test
