#include "tuning/search.h"

namespace lumbra {

SearchState StartSearch(int32_t low, int32_t high, uint16_t base, uint16_t target) {
  return SearchState{low, high, 0, 0, 0, base, target};
}

int SearchStep(SearchState* states, const ChannelStats* stats, int32_t* values) {
  int staying = 0;
  for (int c = 0; c < 3; ++c) {
    SearchState& s = states[c];
    s.current = values[c];
    const int32_t error = static_cast<int32_t>(stats[c].mean) - s.base - s.target;
    if (error <= 0) {
      s.low = s.current;
      s.low_error = error;
    }
    if (error >= 0) {
      s.high = s.current;
      s.high_error = error;
    }
    const int32_t span = s.high - s.low;
    int32_t next;
    if (span == 1) {
      // An end whose error is still 0 was never measured (or sits exactly on
      // target): take it without counting, so that it is measured before the
      // channel may count.
      if (s.low_error == 0) {
        values[c] = s.low;
        continue;
      }
      if (s.high_error == 0) {
        values[c] = s.high;
        continue;
      }
      // The nearer end; a tie goes to the high end.
      next = s.low_error + s.high_error > 0 ? s.low : s.high;
    } else {
      next = s.low + span / 2;
    }
    if (next == values[c])
      ++staying;
    else
      values[c] = next;
  }
  return staying;
}

}  // namespace lumbra
