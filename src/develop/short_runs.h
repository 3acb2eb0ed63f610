// Classes along a line of a picture (surround or image, say) cleaned of
// runs too short to be real: a speck of dust on a gap, a stray line.
#pragma once
#include <cstddef>
#include <vector>

namespace lumbra {

// Every run of equal classes shorter than shortest, except the runs at the
// two ends, takes the other class, from the start on.
void FillShortRuns(std::vector<bool>* classes, size_t shortest);

}  // namespace lumbra
