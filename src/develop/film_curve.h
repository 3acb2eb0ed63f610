// How a scanned film frame becomes a finished positive, channel by channel:
// the curve that takes a sample as the scanner measured it (linear in the
// light through the film, on the 16-bit scale) to the light of the scene
// (linear, 0 = black, 1 = white), worked out from the frame's own blocks.
//
// Colour negatives, as their physics asks: each dye layer's density (the log
// of the light it stops) grows with the log of the exposure, by that layer's
// contrast (gamma, about 0.6 in colour negative film, and never quite the
// same in the three layers), on top of the film base (the orange mask). So
// the curve works in density: the frame's black and white points are the
// density, per channel, of its darkest and of its brightest parts (robust
// percentiles of blocks ranked by their total density), no clearer than the
// unexposed film; between them each channel's density runs linearly to the
// log of the scene's light. With its own two points per channel, a layer of
// steeper contrast covers the same scene range as the others, so greys stay
// neutral; and an under- or over-exposed negative still fills the range.
//
// What the two points cannot say is how many stops lie between them: a frame
// of low density range is a flat film or a flat scene. The scene range taken
// is the geometric mean of two guesses: the frame's green range over the
// contrast of colour negative film, and the two decades (100:1) of a typical
// scene. White maps to 1 and black to the scene range below it.
//
// Slides are positives already: one pair of black and white points for all
// three channels keeps their colours as on a light table, and each clips no
// more than a small share of the blocks. Black-and-white negatives are one
// channel made of the three (see BwWeights) and take the negative's curve.
#pragma once

#include "develop/film_samples.h"
#include "job/develop_settings.h"

namespace lumbra {

// The colour negative film contrast and the scene range between the two
// guesses of the scene range.
constexpr double kNominalGamma = 0.6;
constexpr double kTypicalSceneDecades = 2.0;
// Shares of the blocks that make the black and white points of a negative,
// and that a slide's points may clip.
constexpr double kNegativePointShare = 0.005;
constexpr double kSlideClipShare = 0.001;

struct FilmCurve {
  DevelopFilm film = DevelopFilm::kNone;
  int channels = 3;       // 1: a black-and-white negative, in channel 0
  // Negatives: densities (-log10 of the sample / 65535) of the frame's black
  // (least dense) and white (densest) points. Slides: samples of black and
  // white, the same in every channel.
  double black[3] = {0, 0, 0};
  double white[3] = {0, 0, 0};
  double decades = kTypicalSceneDecades;  // negatives: log10 of scene white / black
};

// A sample (16-bit scale) as a density.
double SampleDensity(double sample);

// The curve of a negative (colour: 3 channels; black-and-white: the blocks'
// channel 0) from its blocks; base_density, when given (per channel), is the
// unexposed film: no black point is clearer than it. False when there are no
// blocks.
bool NegativeCurve(const BlockSamples& blocks, int channels, const double* base_density,
                   FilmCurve* curve);
// The curve of a slide.
bool SlideCurve(const BlockSamples& blocks, FilmCurve* curve);

// The scene's light (0..1) for sample (16-bit scale) of channel c.
double SceneLight(const FilmCurve& curve, int c, double sample);

// Weights (summing to 1) with which a black-and-white negative's three
// channels make its one: each channel by its density range in the blocks,
// so that the channels that hold more of the picture count more, and all
// alike for neutral silver, which averages their noise away.
void BwWeights(const BlockSamples& blocks, double weights[3]);

// The blocks mixed into one channel (in channel 0; 1 and 2 copy it).
BlockSamples MixBlocks(const BlockSamples& blocks, const double weights[3]);

}  // namespace lumbra
