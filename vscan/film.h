// What is on the film: deterministic test charts, one per frame, or a user's
// TIFF. Pictures are described in picture coordinates, 1/4000 inch: px runs
// along the film (0 .. kPictureWidth, left to right), py across it
// (0 .. kPictureHeight, top to bottom). Values are transmissions per colour,
// already turned into negative or slide film.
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

namespace vscan {

constexpr float kPictureWidth = 5669.0f;   // 36 mm
constexpr float kPictureHeight = 3780.0f;  // 24 mm

enum class FilmKind { kNegative, kSlide };

struct ChartRect {
  float px0, px1, py0, py1;
  float t[3];
};

struct Chart {
  float background[3];
  std::vector<ChartRect> rects;  // painted in order, later ones on top
};

// A TIFF picture kept column by column (one column = one film line), so that
// a scan line reads one contiguous run: index (x * height + y) * 3 + colour,
// 12-bit scene values; lut turns them into transmission.
struct FilmPicture {
  int width = 0, height = 0;
  std::vector<uint16_t> samples;
  float lut[3][4096];
};

// Scene reflectance (0..1) to film transmission for colour c.
float SceneToTransmission(FilmKind kind, int colour, double scene);

// The test chart of frame `index` (0-based): grey wedge, colour patches,
// bar groups with sharp edges, and the frame number in big digits.
Chart MakeChart(FilmKind kind, int index);

// Loads an RGB or grey TIFF (8 or 16 bits) as the content of every frame.
bool LoadFilmPicture(const std::string& path, FilmKind kind, FilmPicture* picture,
                     std::string* error);

}  // namespace vscan
