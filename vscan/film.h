// What is on the film: deterministic test charts, one per frame, or a user's
// TIFF. Pictures are described in picture coordinates, 1/4000 inch: px runs
// along the film (0 .. kPictureWidth, left to right), py across it
// (0 .. kPictureHeight, top to bottom). Values are transmissions per band,
// already turned into negative or slide film: the three colours the sensor
// rows see under the visible lamp, and the infrared (band 3) that every row
// sees under the infrared lamp.
//
// Emulsions: colour film holds its image in dyes, which are nearly
// transparent in the infrared (only the cyan dye's tail absorbs a little), so
// its infrared picture is flat but for a faint grain; black-and-white film
// (VSCAN_FILM_KIND=bw) holds it in silver, which blocks infrared about as it
// blocks light, so its infrared picture is the image itself. Numbers and
// reasons: physics.h, "Infrared".
//
// Upright: every frame, negative or slide, lies in the holder the way it reads
// correctly from its base side (emulsion away from the viewer): the picture's
// left at the frame's near end (towards the carriage's home), its top at the far
// end of the sensor line (the last cell). The driver's quarter turn puts the
// last cell at the top and the home end of the holder at the left (forward
// reads run towards home, see scan.cpp), so frame scans in either direction and
// the thumbnail show the film upright and unmirrored, and the thumbnail shows
// the frames in order with frame 1 at its left.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "stock.h"

namespace vscan {

constexpr float kPictureWidth = 5669.0f;   // 36 mm
constexpr float kPictureHeight = 3780.0f;  // 24 mm

enum class FilmKind { kNegative, kSlide };
enum class Emulsion { kDye, kSilver };  // colour film, black-and-white film

// Bands of light: red, green, blue (0..2) and infrared.
constexpr int kBands = 4;
constexpr int kInfrared = 3;

struct ChartRect {
  float px0, px1, py0, py1;
  float t[kBands];
  float scene[3];  // the scene's colour that made it (linear), for measures
};

struct Chart {
  float background[kBands];
  std::vector<ChartRect> rects;  // painted in order, later ones on top
};

// A TIFF picture kept column by column (one column = one film line), so that
// a scan line reads one contiguous run: index (x * height + y) * 3 + colour,
// 12-bit scene values; lut turns them into transmission per band, the
// infrared one indexed by the red sample (kInfraredSample). Black-and-white
// film keeps the luminance in all three samples. A negative stock whose
// colours see each other's dyes keeps, instead of scene values, each
// colour's density above the base in steps of kCodedDensityStep, since its
// colours then depend on all three scene values; the infrared follows the
// red density there.
struct FilmPicture {
  int width = 0, height = 0;
  std::vector<uint16_t> samples;
  float lut[kBands][4096];
};
constexpr int kInfraredSample = 0;
constexpr double kCodedDensityStep = 4.0 / 4095.0;

// What is in the holder: negatives or slides, dyes or silver, and for
// negatives the stock and how they were exposed (stock.h).
struct Film {
  FilmKind kind = FilmKind::kNegative;
  Emulsion emulsion = Emulsion::kDye;
  NegativeFilm negative = StandardNegative();
};

// Scene reflectance (0..1) to film transmission for colour c of colour film,
// seen through the colour's own dye only.
float SceneToTransmission(const Film& film, int colour, double scene);

// Film transmission in `band` where the scene drives that band with `scene`
// (0..1): for colour film the colour's own scene value, and for the infrared
// the red one (the cyan dye that absorbs red is the one that leaks into the
// infrared); for black-and-white film the scene's luminance in every band.
// Each colour sees its own dye only: SceneTransmissions adds the crosstalk.
float BandTransmission(const Film& film, int band, double scene);

// All bands for a scene colour (linear reflectances, 0..1), each colour
// through all the dyes its stock lets it see.
void SceneTransmissions(const Film& film, const double scene[3], float t[kBands]);

// The grain of the infrared picture: a factor near 1, constant over each
// picture cell and fixed on the film for a seed. GrainColumn takes the
// column px once, InfraredGrain then gives the factor at row py.
uint32_t GrainColumn(uint32_t seed, double px);
float InfraredGrain(uint32_t column, double py);

// The test chart of frame `index` (0-based): grey wedge (its first
// kWedgeSteps rects), colour patches (the kPatches after them), bar groups
// with sharp edges, and the frame number in big digits.
constexpr int kWedgeSteps = 12;
constexpr int kPatches = 6;
Chart MakeChart(const Film& film, int index);

// Loads an RGB or grey TIFF (8 or 16 bits) as the content of every frame.
bool LoadFilmPicture(const std::string& path, const Film& film, FilmPicture* picture,
                     std::string* error);

}  // namespace vscan
