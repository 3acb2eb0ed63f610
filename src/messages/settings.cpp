/*
 * Keeps a copy of the bound pointers. Unbound, both switches point at one zero and progress fills
 * a record of its own.
 */
#include "messages/settings.h"

namespace lumbra {

namespace {

const int32_t kOff = 0;
Progress own_progress;
MessageSettings bound{&kOff, &kOff, &own_progress};

}  // namespace

void BindMessageSettings(const MessageSettings& settings) { bound = settings; }

const MessageSettings& BoundMessageSettings() { return bound; }

}  // namespace lumbra
