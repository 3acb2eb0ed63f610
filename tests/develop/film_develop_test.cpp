// Film developed into finished positives, on frames shot and scanned in
// memory by the virtual scanner's physics (film_scene.h) and measured in
// CIELAB against the scene (film_measure.h).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "develop/colour_rows.h"
#include "develop/film_develop.h"
#include "develop/film_measure.h"
#include "develop/film_scene.h"
#include "develop/photo_figures.h"
#include "stock.h"

namespace lumbra::test {
namespace {

DevelopPlan PlanFor(ShotFrame& f, DevelopFilm film, Calibration calibration) {
  DevelopPlan plan;
  plan.film = film;
  PictureBox content = f.Picture();
  const uint32_t dl = (content.line1 - content.line0) / 30, dp = (content.pixel1 - content.pixel0) / 30;
  content = PictureBox{content.line0 + dl, content.line1 - dl, content.pixel0 + dp, content.pixel1 - dp};
  plan.frames.push_back(FilmFrame{content, 0, f.lines});
  plan.base = f.Surround();
  if (calibration == Calibration::kNegative) {
    plan.tuned_base = true;
    for (double& s : plan.tuned_base_sample) s = 64000;
  }
  return plan;
}

struct Case {
  const char* stock;
  double stops;
  Calibration calibration;
  DevelopFilm film;
};

TEST(FilmDevelop, Explore) {
  const Case cases[] = {
      {"standard", 0, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"contrast", 0, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"unequal", 0, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"standard", -1, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"standard", 1, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"standard", 0, Calibration::kPositive, DevelopFilm::kColourNegative},
      {"unequal", -1, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"contrast", 1, Calibration::kNegative, DevelopFilm::kColourNegative},
      {"standard", 0, Calibration::kPositive, DevelopFilm::kSlide},
      {"standard", 0, Calibration::kPositive, DevelopFilm::kBwNegative},
      {"standard", -1, Calibration::kPositive, DevelopFilm::kBwNegative},
  };
  for (const Case& c : cases) {
    Shot shot;
    shot.film.kind = c.film == DevelopFilm::kSlide ? vscan::FilmKind::kSlide : vscan::FilmKind::kNegative;
    shot.film.emulsion = c.film == DevelopFilm::kBwNegative ? vscan::Emulsion::kSilver : vscan::Emulsion::kDye;
    shot.film.negative = vscan::NegativeFilm{vscan::FindStock(c.stock), c.stops};
    shot.calibration = c.calibration;
    ShotFrame f = ShootChart(shot);
    DevelopReport report;
    ASSERT_EQ(DevelopPicture(f.View(), PlanFor(f, c.film, c.calibration), &report), 0);
    const ChartFigures fig = MeasureChart(f, shot.film, c.film == DevelopFilm::kBwNegative);
    const FilmCurve& k = report.curves[0];
    std::printf("%-9s %+.0f %s %d: base %d (%.2f %.2f %.2f) black %.2f %.2f %.2f white %.2f %.2f %.2f dec %.2f\n  %s\n",
                c.stock, c.stops, c.calibration == Calibration::kNegative ? "tuneg" : "tune ",
                static_cast<int>(c.film), static_cast<int>(report.base_source), report.base_density[0],
                report.base_density[1], report.base_density[2], k.black[0], k.black[1], k.black[2], k.white[0],
                k.white[1], k.white[2], k.decades, fig.Describe().c_str());
  }
}

TEST(FilmDevelop, ExplorePhoto) {
  for (const char* stock : {"standard", "contrast", "unequal"}) {
    for (double stops : {-1.0, 0.0, 1.0}) {
      Shot shot;
      shot.film.negative = vscan::NegativeFilm{vscan::FindStock(stock), stops};
      vscan::FilmPicture picture;
      std::string error;
      ASSERT_TRUE(vscan::LoadFilmPicture(PhotographPath(), shot.film, &picture, &error)) << error;
      ShotFrame f = ShootPicture(shot, picture);
      DevelopReport report;
      ASSERT_EQ(DevelopPicture(f.View(), PlanFor(f, DevelopFilm::kColourNegative, shot.calibration), &report), 0);
      const FilmCurve& k = report.curves[0];
      std::printf("photo %s %+.0f: black %.2f %.2f %.2f white %.2f %.2f %.2f dec %.2f: mean dE00 %.2f\n", stock,
                  stops, k.black[0], k.black[1], k.black[2], k.white[0], k.white[1], k.white[2], k.decades,
                  PhotographDeltaE(f, PhotographPath(), 10));
    }
  }
}

}  // namespace
}  // namespace lumbra::test
