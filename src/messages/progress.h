// Progress reports: the record a host's callback receives the address of,
// and the calls an operation makes as it goes.
#pragma once
#include <cstdint>

namespace lumbra {

#pragma pack(push, 1)
// Part of the host-visible settings record, which embeds it.
struct Progress {
  char title[32];
  char text[64];
  int32_t value;       // -1 new stage, 0..100 percent, 101/102 ended
  uint32_t callback;   // non-zero while a callback is set; the function itself
                       // is progress_function
};
#pragma pack(pop)
static_assert(sizeof(Progress) == 104);

// The host's progress function; Progress::callback says whether it is set.
using ProgressCallback = void (*)(void* progress);
extern ProgressCallback progress_function;

void ProgressBegin(const char* title);
void ProgressText(const char* text);
void ProgressValue(int value);
void ProgressEnd();

}  // namespace lumbra
