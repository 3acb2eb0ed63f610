// Starting another program without waiting for it: a detached child in a
// session of its own, found through PATH, that leaves no zombie behind.
#pragma once

namespace lumbra::platform {

// argv is null-terminated; argv[0] is looked up on PATH. Returns 0 when the
// program was started, -1 when it could not be (not found, not executable,
// no process); errno then says why.
int ProcessStartDetached(const char* const* argv);

}  // namespace lumbra::platform
