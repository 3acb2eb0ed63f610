#include "develop/short_runs.h"

namespace lumbra {

void FillShortRuns(std::vector<bool>* classes, size_t shortest) {
  std::vector<bool>& c = *classes;
  const size_t n = c.size();
  // The ends are left as they are: a run there may go on beyond the area.
  for (size_t i = 0; i < n;) {
    size_t j = i;
    while (j < n && c[j] == c[i]) ++j;
    if (i > 0 && j < n && j - i < shortest)
      for (size_t k = i; k < j; ++k) c[k] = !c[k];
    i = j;
  }
}

}  // namespace lumbra
