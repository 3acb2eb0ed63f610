// The frame both tunings run in.
#pragma once
#include <functional>

namespace lumbra {

// Progress "Tuning", the unit reserved with its LED blinking and asked
// whether it is ready, the command trace off; tune runs at speed (-1: the
// record's speed); then everything in reverse. Returns the abort state.
int RunTuning(int speed, const std::function<void(int speed)>& tune);

// What the person learns beside "Can't TUNE when bits/sample < 14", and the
// failure it is for the exit status.
void NoteTooFewBits();

}  // namespace lumbra
