// Every constant of the simulated scanner's physics, in one place. The
// driver's tuning searches shutter times 0..890 at speed 2, gains 0..63 and
// offsets -255..255; the values below put its targets well inside those
// ranges (see the notes beside each group).
#pragma once
#include <cstdint>

namespace vscan::phys {

// ---- Sensor -------------------------------------------------------------
// A tri-linear CCD: per colour one row of 4000 image cells (one per 1/4000
// inch across the film) preceded by 40 masked cells that see no light.
constexpr int kImageCells = 4000;
constexpr int kMaskedCells = 40;
constexpr int kAdcMax = 16383;  // 14-bit converter

// The colour rows lie 8 lines apart at 4000 lpi: red sees a film line
// first in a forward scan, green 8 lines later, blue 16 lines later.
constexpr double kRowPitchInch = 8.0 / 4000.0;

// ADC counts per shutter unit at gain code 0, speed 2, full lamp, clear
// light path, mean illumination 1. With the illumination profile below
// (mean 0.97) the shutter tuning's target of 40000 on the 16-bit scale
// (10000 counts) lands at about 430 (R), 375 (G) and 540 (B), and a 16-line
// settling scan at shutter 500 averages about 45000, above the 20000 the
// settling loop requires, without clipping.
constexpr double kShutterResponse[3] = {24.0, 27.5, 19.0};

// Illumination across the line: flat in the middle, falling by 15 % towards
// both ends (quartic profile, mean about 0.97), so that a gain tuned to a
// mean of 62000 keeps the brightest cells below the ADC's limit.
constexpr double kIlluminationFalloff = 0.15;

// Photo-response non-uniformity: uniform spread of +-1.2 % per cell, plus a
// handful of weak cells per colour.
constexpr double kPrnuSpread = 0.012;
constexpr int kWeakCells = 5;
constexpr double kWeakCellMin = 0.78;
constexpr double kWeakCellMax = 0.92;

// Dark signal per cell in ADC counts before the analogue gain: mean and
// standard deviation. The offset tuning brings the darkest column near one
// offset step above zero, which needs an offset of about -17.
constexpr double kDarkMean = 18.0;
constexpr double kDarkSpread = 1.5;

// Analogue offset: ADC counts per offset code, added before the gain. The
// code is sign-magnitude: 0..255, plus 256 for negative values.
constexpr double kOffsetStep = 1.0;

// Analogue gain in percent for code c (0..63): 60900 / (609 - 8c).
inline double GainFactor(int code) { return 609.0 / (609.0 - 8.0 * code); }
constexpr int kMaxGainCode = 63;

// Temporal noise, in ADC counts before the gain: read noise and a shot
// noise whose variance grows with the signal. Every started scan draws its
// noise from its own seed (the device seed and the scan's number), so the
// noise of repeated passes over the same film is independent: the mean of N
// passes has 1/sqrt(N) of one pass's noise.
constexpr double kReadNoise = 0.5;
constexpr double kShotNoisePerCount = 0.01;

// Exposure grows with shutter time x speed / 2. Speed code 0 is the
// scanner's fastest setting and integrates like code 1.
constexpr int kMaxSpeed = 16;

// ---- Lamp -----------------------------------------------------------------
// A cold lamp gives 70 % of its steady light; it warms with a time constant
// of 4 s of on-time (within 1 % after 20 s) and cools with 60 s when off.
// Once warm it drifts by +-0.1 % over a 300 s period, slow enough for the
// settling loop's allowance of one unit per read.
constexpr double kLampColdLevel = 0.70;
constexpr double kLampWarmSeconds = 4.0;
constexpr double kLampCoolSeconds = 60.0;
constexpr double kLampDrift = 0.001;
constexpr double kLampDriftPeriodSeconds = 300.0;

// How a lamp's light follows its on-time (see lamp.h).
struct LampModel {
  double cold_level;            // brightness of a cold lamp, steady = 1
  double warm_seconds;          // time constant of warming while on
  double cool_seconds;          // time constant of cooling while off
  double drift;                 // relative amplitude of the drift once warm
  double drift_period_seconds;
};
constexpr LampModel kVisibleLamp = {kLampColdLevel, kLampWarmSeconds, kLampCoolSeconds, kLampDrift,
                                    kLampDriftPeriodSeconds};

// ---- Infrared ---------------------------------------------------------------
// The infrared lamp is an LED near 880 nm behind the same diffuser as the
// visible lamp, so it lights the line with the same profile
// (kIlluminationFalloff) and the cells keep their response spread. An LED
// gives more light cold and loses about 0.3 % per kelvin as its junction
// warms by some 10 K within seconds: it starts at 103 % and settles to its
// steady level with a time constant of 1.5 s (within 0.1 % after 10 s), cools
// back within seconds, and then drifts only with the room (+-0.05 % over
// 120 s). GET LAMP reports its state and on-time like the visible lamp's.
constexpr LampModel kInfraredLamp = {1.03, 1.5, 10.0, 0.0005, 120.0};

// A lamp of the same model that is at its steady level as soon as it is on
// and does not drift (VSCAN_LAMP_STEADY): its light no longer depends on when
// a READ comes, so runs repeat exactly.
constexpr LampModel Steady(LampModel m) { return {1.0, m.warm_seconds, m.cool_seconds, 0.0, m.drift_period_seconds}; }

// ADC counts per shutter unit at gain code 0, speed 2, full infrared lamp,
// clear light path, mean illumination 1 (compare kShutterResponse). The dye
// filters over the three colour rows all turn transparent beyond about
// 800 nm, so each row sees nearly all the infrared and the three responses
// differ only by the filters' tails (the red filter passes a little more,
// the blue one a little less). They lie below the visible responses: silicon
// converts 880 nm at about half its efficiency in green, and the LED gives
// less light than the visible lamp. A clear path reads 40000 on the 16-bit
// scale at shutter about 625 (R), 645 (G) and 665 (B) at gain code 0, inside
// the shutter range a tuning searches; at shutter 890 it reads about 55000.
// With both lamps on each cell sees the sum of both lights.
constexpr double kInfraredResponse[3] = {16.5, 16.0, 15.5};

// Film in infrared. Clear base and gelatin pass 0.88 at every wavelength
// (two air surfaces reflect about 4 % each, the base absorbs a little; a
// clear slide passes kSlideFloor + kSlideScale = 0.884 in the visible).
constexpr double kFilmClear = 0.88;
// Colour film: the dyes, the negative's orange mask (coloured couplers)
// included, are transparent beyond about 800 nm but for the tail of the cyan
// dye, which absorbs red: the infrared density is 0.03 x the cyan dye's
// density above the film's clear state (a white negative area or a black
// slide area passes some 8 % and 15 % less than clear film).
constexpr double kDyeInfraredLeak = 0.03;
// The remaining grain (dye clouds, scattering in the gelatin) shows in the
// infrared as a uniform +-1 % per film cell (1/4000 inch), fixed on the film:
// every scan sees the same grain.
constexpr double kInfraredGrain = 0.01;
// Black-and-white film holds its image in silver, which is nearly neutral
// from the blue into the near infrared; its density there is 0.9 x the
// visible one, as scattering by the grains falls with wavelength. So the
// image blocks infrared as it blocks light, and infrared cleaning cannot
// tell it from dust. A panchromatic emulsion records the scene's luminance
// (Rec. 709 weights); negatives add a fog of density 0.2 to the base
// (0.88 x 10^-0.2 = 0.555, neutral, above the colour-negative limits of the
// negative tuning, which is made for colour negatives only) and build their
// image as colour negatives do (kNegGamma from kNegSceneFloor); positives
// run from kSlideFloor to kSlideFloor + kSlideScale as colour slides do.
constexpr double kSilverInfraredRatio = 0.9;
constexpr double kSilverFog = 0.2;
constexpr double kLuminance[3] = {0.2126, 0.7152, 0.0722};

// ---- Dust (VSCAN_DUST) ------------------------------------------------------
// N pieces of dust per frame, on the film (they move with it), inside the
// picture, the same for every scan of the frame. A picture cell is 1/4000
// inch = 6.35 um. Dust particles are far larger than either lamp's
// wavelength, so they block visible and infrared light alike. The pieces of
// a frame, for tests to measure against: MakeFrameDust in dust.h.
constexpr double kMicrometresPerCell = 25400.0 / 4000.0;
constexpr int kMaxDust = 10000;
// Specks: round, diameters log-uniform from 5 to 300 um (small ones are the
// most common, as on real film); nearly opaque.
constexpr double kSpeckDiameterUm[2] = {5.0, 300.0};
constexpr double kSpeckTransmission[2] = {0.0, 0.05};
// Hairs and fibres: one piece in five; width log-uniform 8..40 um, length
// log-uniform 0.3..3 mm, bent along a circular arc by up to 120 degrees
// either way (drawn as 12 straight pieces); a thin fibre lets a little light
// through.
constexpr double kHairShare = 0.2;
constexpr double kHairWidthUm[2] = {8.0, 40.0};
constexpr double kHairLengthUm[2] = {300.0, 3000.0};
constexpr double kHairMaxBendDegrees = 120.0;
constexpr int kHairPieces = 12;
constexpr double kHairTransmission[2] = {0.02, 0.15};

// ---- Mechanics --------------------------------------------------------------
// Carriage units: about 320 per inch (12.5 units of 1/4000 inch each).
constexpr double kUnitsPerInch = 320.0;
constexpr double kCellsPerUnit = 4000.0 / kUnitsPerInch;
// Holder travel accepted by MOVE POSITION (selector 1 = 1), and the travel of
// the scan head axis (selector 1 = 0).
constexpr int kHolderTravel = 3100;
constexpr int kHeadTravel = 12500;
// A thumbnail scan starts at this holder position whatever the carriage
// position; its window length is counted in 1/160 inch.
constexpr double kThumbnailStart = 36.0;
constexpr double kThumbnailUnitInch = 1.0 / 160.0;
constexpr double kThumbnailMaxUnits = 3000.0;

// Focus: best position per holder (0 none, 1 negative, 2 slide), varying a
// little along the holder; blur radius in cells per focus step of error.
constexpr int kBestFocus[3] = {130, 142, 118};
constexpr double kFocusWander = 3.0;
constexpr double kBlurPerFocusStep = 0.15;

// ---- Holder map (carriage units) ---------------------------------------------
// Negative holder: 6 frames; slide holder: 4 frames. A frame window is 472
// units long and ends at the frame position; the picture (36 x 24 mm) is
// centred in it, the 24 mm across the line between cells 110 and 3890.
constexpr int kNegFramePositions[6] = {600, 1080, 1558, 2038, 2516, 2996};
constexpr int kPosFramePositions[4] = {552, 1330, 2110, 2883};
constexpr double kFrameWindowUnits = 472.0;
constexpr double kPictureUnits = 453.5;  // 36 mm
constexpr double kPictureAcross0 = 110.0, kPictureAcross1 = 3890.0;
// Calibration areas: a clear opening around the gain position and an opaque
// bar around the offset position.
constexpr double kNegClear[2] = {20.0, 48.0};
constexpr double kNegBar[2] = {76.0, 104.0};
constexpr double kNegFilm[2] = {116.0, 3012.0};
// A strip placed off its nominal places (VSCAN_STRIP) runs from just past the
// calibration bar to near the end of the holder's travel, so that a frame
// moved its largest offset towards either end still lies on film.
constexpr double kStripFilm[2] = {105.0, 3060.0};
constexpr double kPosClear[2] = {650.0, 700.0};
constexpr double kPosBar[2] = {780.0, 820.0};

// Transmissions: holder mount (not quite black), calibration bar (black).
constexpr double kMountTransmission = 0.0003;
constexpr double kBarTransmission = 0.0;
// Colour negative: orange base (R high, G medium, B low) below the negative
// tuning's film limits (48000, 21333, 16000 at a mean of 62000); the image
// adds density 0.6 x log10(scene / 0.01), so a white scene is dense.
constexpr double kNegBase[3] = {0.66, 0.30, 0.20};
constexpr double kNegGamma = 0.6;
constexpr double kNegSceneFloor = 0.01;
// Slide: transmission = floor + scale x scene.
constexpr double kSlideFloor = 0.004;
constexpr double kSlideScale = 0.88;

// ---- Carriage repeatability (VSCAN_JITTER) --------------------------------
// A started scan may begin a little off the position the carriage count
// says: by an offset along the film drawn uniformly from [-J, J] cells
// (1/4000 inch, lines at 4000 lpi) from the seed and the scan's number, and
// constant within the scan. A stepper carriage repeats to within a step or
// so (J of 1 to 2 is realistic), but the offset is off (J = 0) unless asked
// for, so that pictures stay exactly as they are without it. Each scan's
// offset, for tests to measure against: CarriageOffset in scan.h.
constexpr double kMaxJitter = 16.0;

// ---- Timing ---------------------------------------------------------------------
// TEST UNIT READY reports "becoming ready" for this long after power-on
// (scaled milliseconds; VSCAN_STARTUP_MS overrides).
constexpr uint32_t kStartupMs = 1000;
// An ejected holder is pushed back in by the (simulated) operator after this
// long (scaled milliseconds).
constexpr uint32_t kReinsertMs = 10000;

}  // namespace vscan::phys
