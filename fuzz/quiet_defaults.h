// What the harnesses that drive the settings share: no console to read keys
// from, messages formatted and written as usual but to nowhere, and the
// record as a begin of job leaves it, kept to start every run from.
#pragma once
#include <fcntl.h>

#include <cstring>

#include "job/globals.h"
#include "messages/messages.h"

inline lumbra::Globals* QuietDefaults() {
  lumbra::console_input = -1;
  lumbra::output_handle = open("/dev/null", O_WRONLY | O_CLOEXEC);
  lumbra::SetDefaults(65536, -1);
  auto* defaults = new lumbra::Globals;
  std::memcpy(defaults, &lumbra::g, sizeof lumbra::g);
  return defaults;
}
