#include "dust.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "film.h"
#include "physics.h"
#include "sensor.h"

namespace vscan {

namespace {

double LogUniform(Rng* rng, const double range[2]) {
  return range[0] * std::pow(range[1] / range[0], rng->Uniform());
}

// The stretch of y over which (x, y) lies within r of the segment a-b: the
// segment's two end discs and the band between them. The three pieces of a
// convex shape meet, so their hull is the stretch.
bool CapsuleAcross(DustPoint a, DustPoint b, double r, double x, double* y0, double* y1) {
  double lo = std::numeric_limits<double>::infinity(), hi = -lo;
  for (const DustPoint& c : {a, b}) {
    const double dx = x - c.px;
    if (std::abs(dx) <= r) {
      const double h = std::sqrt(r * r - dx * dx);
      lo = std::min(lo, c.py - h);
      hi = std::max(hi, c.py + h);
    }
  }
  const double ex = b.px - a.px, ey = b.py - a.py, length = std::hypot(ex, ey);
  if (length > 0) {
    // With t = y - a.py: along = X dx + t dy in [0, length] and
    // side = -X dy + t dx in [-r, r], both linear in t.
    const double dx = ex / length, dy = ey / length, X = x - a.px;
    double t0 = -std::numeric_limits<double>::infinity(), t1 = -t0;
    auto clip = [&](double c, double k, double from, double to) {
      if (std::abs(k) < 1e-12) return c >= from && c <= to;
      double u = (from - c) / k, v = (to - c) / k;
      if (u > v) std::swap(u, v);
      t0 = std::max(t0, u);
      t1 = std::min(t1, v);
      return true;
    };
    if (clip(X * dx, dy, 0.0, length) && clip(-X * dy, dx, -r, r) && t0 <= t1) {
      lo = std::min(lo, a.py + t0);
      hi = std::max(hi, a.py + t1);
    }
  }
  if (lo > hi) return false;
  *y0 = lo;
  *y1 = hi;
  return true;
}

double SegmentDistance(DustPoint a, DustPoint b, double x, double y) {
  const double ex = b.px - a.px, ey = b.py - a.py, l2 = ex * ex + ey * ey;
  double t = l2 > 0 ? ((x - a.px) * ex + (y - a.py) * ey) / l2 : 0.0;
  t = std::clamp(t, 0.0, 1.0);
  return std::hypot(x - (a.px + t * ex), y - (a.py + t * ey));
}

// A speck is one segment of no length; a hair of n + 1 points has n.
size_t Segments(const DustSpeck& s) { return std::max<size_t>(1, s.path.size() - 1); }
DustPoint SegmentEnd(const DustSpeck& s, size_t k) { return s.path[std::min(k + 1, s.path.size() - 1)]; }

// The pieces whose extent along the film may hold px.
template <class F>
void Candidates(const FrameDust& dust, double px, F&& f) {
  auto it = std::lower_bound(dust.specks.begin(), dust.specks.end(), px - dust.longest,
                             [](const DustSpeck& s, double v) { return s.px0 < v; });
  for (; it != dust.specks.end() && it->px0 <= px; ++it)
    if (px <= it->px1) f(*it);
}

}  // namespace

FrameDust MakeFrameDust(uint32_t seed, int frame, int count) {
  FrameDust dust;
  Rng rng{Mix32(seed ^ 0xD0570A11U ^ Mix32(static_cast<uint32_t>(frame) + 1U))};
  const double cells_per_um = 1.0 / phys::kMicrometresPerCell;
  for (int n = 0; n < count; ++n) {
    DustSpeck s;
    DustPoint p{rng.Uniform(0.0, kPictureWidth), rng.Uniform(0.0, kPictureHeight)};
    s.hair = rng.Uniform() < phys::kHairShare;
    s.path.push_back(p);
    if (!s.hair) {
      s.radius = LogUniform(&rng, phys::kSpeckDiameterUm) * cells_per_um / 2;
      s.transmission = static_cast<float>(
          rng.Uniform(phys::kSpeckTransmission[0], phys::kSpeckTransmission[1]));
    } else {
      s.radius = LogUniform(&rng, phys::kHairWidthUm) * cells_per_um / 2;
      s.transmission = static_cast<float>(
          rng.Uniform(phys::kHairTransmission[0], phys::kHairTransmission[1]));
      // A circular arc: the heading turns evenly along the hair.
      const double piece = LogUniform(&rng, phys::kHairLengthUm) * cells_per_um / phys::kHairPieces;
      const double heading = rng.Uniform(0.0, 2 * M_PI);
      const double bend = rng.Uniform(-1.0, 1.0) * phys::kHairMaxBendDegrees * M_PI / 180;
      for (int k = 0; k < phys::kHairPieces; ++k) {
        const double a = heading + bend * (k + 0.5) / phys::kHairPieces;
        p = {p.px + piece * std::cos(a), p.py + piece * std::sin(a)};
        s.path.push_back(p);
      }
    }
    s.px0 = s.px1 = s.path[0].px;
    for (const DustPoint& q : s.path) {
      s.px0 = std::min(s.px0, q.px);
      s.px1 = std::max(s.px1, q.px);
    }
    s.px0 -= s.radius;
    s.px1 += s.radius;
    dust.longest = std::max(dust.longest, s.px1 - s.px0);
    dust.specks.push_back(std::move(s));
  }
  std::sort(dust.specks.begin(), dust.specks.end(),
            [](const DustSpeck& a, const DustSpeck& b) { return a.px0 < b.px0; });
  return dust;
}

float DustTransmissionAt(const FrameDust& dust, double px, double py) {
  float t = 1.0f;
  Candidates(dust, px, [&](const DustSpeck& s) {
    for (size_t k = 0; k < Segments(s); ++k) {
      if (SegmentDistance(s.path[k], SegmentEnd(s, k), px, py) <= s.radius) {
        t *= s.transmission;
        return;
      }
    }
  });
  return t;
}

void DustAcross(const FrameDust& dust, double px, DustSpanSink sink, void* context) {
  Candidates(dust, px, [&](const DustSpeck& s) {
    // The stretches of the pieces of a hair overlap where they join: merge
    // them so that each stretch of the film is darkened once.
    DustSpan spans[phys::kHairPieces];
    int n = 0;
    for (size_t k = 0; k < Segments(s) && n < phys::kHairPieces; ++k) {
      double y0, y1;
      if (CapsuleAcross(s.path[k], SegmentEnd(s, k), s.radius, px, &y0, &y1))
        spans[n++] = {y0, y1, s.transmission};
    }
    std::sort(spans, spans + n, [](const DustSpan& a, const DustSpan& b) { return a.py0 < b.py0; });
    for (int i = 0; i < n;) {
      DustSpan merged = spans[i++];
      while (i < n && spans[i].py0 <= merged.py1) merged.py1 = std::max(merged.py1, spans[i++].py1);
      sink(context, merged);
    }
  });
}

void RenderDust(const FrameDust& dust, double px0, double py0, double step, int columns, int rows,
                std::vector<float>* out) {
  out->assign(static_cast<size_t>(columns) * rows, 1.0f);
  struct Column {
    std::vector<float>* out;
    double py0, step;
    int x, columns, rows;
  } column{out, py0, step, 0, columns, rows};
  for (column.x = 0; column.x < columns; ++column.x) {
    DustAcross(dust, px0 + (column.x + 0.5) * step,
               [](void* context, const DustSpan& span) {
                 auto* c = static_cast<Column*>(context);
                 // Rows whose centres lie in the stretch.
                 const int y0 = std::max(0, static_cast<int>(std::ceil((span.py0 - c->py0) / c->step - 0.5)));
                 const int y1 = std::min(c->rows - 1, static_cast<int>(std::floor((span.py1 - c->py0) / c->step - 0.5)));
                 for (int y = y0; y <= y1; ++y)
                   (*c->out)[static_cast<size_t>(y) * c->columns + c->x] *= span.transmission;
               },
               &column);
  }
}

}  // namespace vscan
