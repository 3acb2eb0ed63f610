// A photograph as the scene: how far a developed frame lies from it.
#pragma once
#include <string>

#include "develop/film_measure.h"
#include "develop/film_scene.h"

namespace lumbra::test {

// The test photograph (tests/develop/data/coffee.tif).
std::string PhotographPath();

// The mean CIEDE2000 between the developed frame (sRGB-encoded) and the
// photograph as the scene the film was exposed to (its samples taken, as the
// virtual scanner takes them, as light with a gamma of 2.2), over blocks of
// `block` x `block` photograph pixels. -1 when the photograph cannot be read.
// colour gives a picture's mean colour over film cells (film_measure.h; the
// whole rectangle, nothing left inside).
double PhotographDeltaE(ShotFrame& frame, const std::string& path, int block);
double PhotographDeltaE(const RegionColour& colour, const std::string& path, int block);

}  // namespace lumbra::test
