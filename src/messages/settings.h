// The settings the message channel obeys. They live in the host-visible
// settings record of the job layer, above this module, so the job binds them
// once, before any main runs; unbound, both switches read as off and progress
// goes into a record of the channel's own.
#pragma once
#include <cstdint>

#include "messages/progress.h"

namespace lumbra {

struct MessageSettings {
  const int32_t* show_progress;  // in-place progress lines on the output handle
  const int32_t* step;           // a key prompt at every step point
  Progress* progress;            // the record the progress reports fill
};

void BindMessageSettings(const MessageSettings& settings);
const MessageSettings& BoundMessageSettings();

}  // namespace lumbra
