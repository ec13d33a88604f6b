#include "study/weibull.h"

#include <algorithm>
#include <cmath>

#include "platform/number_text.h"

namespace windflow {
namespace {

// A wind's shape lies between about 1 and 4, its scale between 4 and 12 m/s:
// beyond these the two are likely swapped, or the scale not in m/s.
constexpr double kLargestLikelyShape = 5.0;
constexpr double kSmallestLikelyScale = 3.0;

// 8-point Gauss-Legendre on [-1, 1]: exact for polynomials of degree 15.
constexpr int kNodes = 8;
constexpr double kNode[kNodes] = {-0.96028985649753623, -0.79666647741362674, -0.52553240991632899,
                                  -0.18343464249564981, 0.18343464249564981,  0.52553240991632899,
                                  0.79666647741362674,  0.96028985649753623};
constexpr double kWeight[kNodes] = {0.10122853629037626, 0.22238103445337447, 0.31370664587788729,
                                    0.36268378337836198, 0.36268378337836198, 0.31370664587788729,
                                    0.22238103445337447, 0.10122853629037626};
// No panel is wider than this, m/s: the flow's figures are smooth in the
// speed, and this many nodes per 0.5 m/s integrate them to far below any
// printed digit.
constexpr double kPanelWidth = 0.5;
// A switch is located to this fraction of its panel; panels split at most
// this deep.
constexpr int kBisections = 40;
constexpr int kMaxSplits = 24;

// t = (v/c)^k, the exceedance being exp(-t): any finite positive shape and
// scale give a t between 0 and infinity, never a NaN.
double reduced(const WeibullWind& w, double v) { return v > 0.0 ? std::pow(v / w.c, w.k) : 0.0; }

// Beyond these values of ln t the speeds hold less than 1e-17 of the year.
constexpr double kLeastLnT = -40.0;
constexpr double kLargestLnT = 4.0;

// The speeds where [a, b] is cut so that ln t grows by at most 1 on each
// piece between kLeastLnT and kLargestLnT: a density of any shape is then
// integrated piece by piece, however peaked (a shape of some hundreds puts
// nearly the whole year within a few cm/s of the scale).
std::vector<double> probability_cuts(const WeibullWind& w, double a, double b) {
  std::vector<double> cuts{a};
  const double za = a > 0.0 ? w.k * std::log(a / w.c) : -HUGE_VAL;
  const double zb = w.k * std::log(b / w.c);
  for (double z = std::ceil(std::max(za, kLeastLnT)); z < std::min(zb, kLargestLnT); z += 1) {
    const double v = w.c * std::exp(z / w.k);
    if (v > cuts.back() && v < b) cuts.push_back(v);
  }
  cuts.push_back(b);
  return cuts;
}

// The probability P of the speeds in [a, b], and the speeds v at which the
// Gauss-Legendre nodes fall when the piece is integrated over the
// probability rather than the speed, the figure at the speed a smooth
// function of it.  With S = exp(-t), the piece holds S(a) q,
// q = 1 - exp(-(t_b - t_a)), and the node at xi in [-1, 1] lies where
// S = S(a) (1 - q (1 + xi) / 2).
double probability_nodes(const WeibullWind& w, double a, double b, double v[kNodes]) {
  const double ta = reduced(w, a), tb = reduced(w, b);
  const double Sa = std::exp(-ta);
  const double q = Sa > 0.0 ? -std::expm1(-(tb - ta)) : 0.0;
  for (int i = 0; i < kNodes; ++i) {
    const double t = ta - std::log1p(-q * (1 + kNode[i]) / 2);
    const double at = q > 0.0 ? w.c * std::pow(t, 1 / w.k) : (a + b) / 2 + (b - a) / 2 * kNode[i];
    v[i] = std::min(b, std::max(a, at));
  }
  return Sa * q;
}

// What may switch within a panel: the figures counted in hours.
unsigned switches_of(const StepResult& r, const SeriesOptions& options) {
  if (!r.solved()) return 1;
  unsigned bits = 2;
  if (r.low_farm.any()) bits |= 4;
  else if (r.low_base.any()) bits |= 8;
  if (r.high_farm.any()) bits |= 16;
  else if (r.high_base.any()) bits |= 32;
  for (const FarmStep& f : r.farms) {
    if (f.V < options.band.v_min) bits |= 64;
    if (f.V > options.band.v_max) bits |= 128;
  }
  return bits;
}

class Quadrature {
 public:
  Quadrature(WindYear& year, const PowerCurve& curve, const WeibullWind& wind, const SeriesOptions& options,
             SeriesSummary& summary)
      : year_(year), curve_(curve), wind_(wind), options_(options), summary_(summary),
        Pm_(year.plant().farms.size()) {}

  StepResult at(double v) {
    for (std::size_t k = 0; k < Pm_.size(); ++k) Pm_[k] = year_.plant().farms[k].N * curve_.per_unit(v);
    return year_.step(Pm_);
  }

  // The idle share: the speeds where the curve gives no power, below `from`
  // or above it; held where the year holds some of them.
  void idle(double probability, double from, bool below) {
    const double t = reduced(wind_, from);
    summary_.add(year_.idle(), kHoursPerYear * probability, options_,
                 below ? t > std::exp(kLeastLnT) : t < std::exp(kLargestLnT));
  }

  // [a, b] within one stretch of the curve; at_a and at_b the steps at its ends.
  void panel(double a, double b, const StepResult& at_a, const StepResult& at_b, int depth) {
    std::vector<double> v(kNodes + 2);
    std::vector<StepResult> r(kNodes + 2);
    v[0] = a;
    r[0] = at_a;
    const double P = probability_nodes(wind_, a, b, &v[1]);
    for (int i = 0; i < kNodes; ++i) r[i + 1] = at(v[i + 1]);
    v[kNodes + 1] = b;
    r[kNodes + 1] = at_b;
    for (int i = 0; i + 1 < kNodes + 2 && depth < kMaxSplits; ++i) {
      const unsigned left = switches_of(r[i], options_);
      if (switches_of(r[i + 1], options_) == left) continue;
      // The switch between v[i] and v[i + 1], then each side on its own.
      double lo = v[i], hi = v[i + 1];
      StepResult at_lo = r[i], at_hi = r[i + 1];
      for (int it = 0; it < kBisections; ++it) {
        const double mid = (lo + hi) / 2;
        StepResult m = at(mid);
        if (switches_of(m, options_) == left) {
          lo = mid;
          at_lo = std::move(m);
        } else {
          hi = mid;
          at_hi = std::move(m);
        }
      }
      const double s = (lo + hi) / 2;
      mark(at_lo, lo);
      mark(at_hi, hi);
      panel(a, s, at_a, at_lo, depth + 1);
      panel(s, b, at_hi, at_b, depth + 1);
      return;
    }
    for (int i = 0; i < kNodes; ++i)
      summary_.add(r[i + 1], kHoursPerYear * P / 2 * kWeight[i], options_, held(v[i + 1]));
  }

  // A speed at a panel's end or a switch carries no weight: only the
  // extremes take it, where the year holds it.
  void mark(const StepResult& r, double v) { summary_.add(r, 0.0, options_, held(v)); }

  // Whether the year holds speed v: t within the bounds beyond which the
  // speeds hold less than 1e-17 of it.  A calm year (a scale of 2 m/s and a
  // shape of 8) holds no speed at the curve's 5 m/s cut-in, and the largest
  // draw there is none of its figures, though its weight is not exactly 0.
  bool held(double v) const {
    const double t = reduced(wind_, v);
    return t >= std::exp(kLeastLnT) && t <= std::exp(kLargestLnT);
  }

 private:
  WindYear& year_;
  const PowerCurve& curve_;
  WeibullWind wind_;
  SeriesOptions options_;
  SeriesSummary& summary_;
  std::vector<double> Pm_;
};

}  // namespace

double weibull_density(const WeibullWind& w, double v) {
  const double t = reduced(w, v);
  // f = (k / v) t exp(-t), and no mass where exp(-t) is below every double.
  return v > 0.0 && t < 1e3 ? w.k / v * t * std::exp(-t) : 0.0;
}

double weibull_exceedance(const WeibullWind& w, double v) { return std::exp(-reduced(w, v)); }

SeriesSummary expected_year(WindYear& year, const PowerCurve& curve, const WeibullWind& wind,
                            const SeriesOptions& options) {
  SeriesSummary summary(year.plant(), curve.rated_kW());
  Quadrature q(year, curve, wind, options, summary);
  const std::vector<PowerCurvePoint>& points = curve.points();
  q.idle(-std::expm1(-reduced(wind, points.front().speed)), points.front().speed, true);
  StepResult at_a = q.at(points.front().speed);
  q.mark(at_a, points.front().speed);
  for (std::size_t p = 0; p + 1 < points.size(); ++p) {
    const double from = points[p].speed, to = points[p + 1].speed;
    const int panels = std::max(1, static_cast<int>(std::ceil((to - from) / kPanelWidth - 1e-9)));
    for (int i = 0; i < panels; ++i) {
      const double a = from + (to - from) * i / panels;
      const double b = i + 1 == panels ? to : from + (to - from) * (i + 1) / panels;
      const std::vector<double> cuts = probability_cuts(wind, a, b);
      for (std::size_t j = 0; j + 1 < cuts.size(); ++j) {
        StepResult at_b = q.at(cuts[j + 1]);
        q.mark(at_b, cuts[j + 1]);
        q.panel(cuts[j], cuts[j + 1], at_a, at_b, 0);
        at_a = std::move(at_b);
      }
    }
  }
  q.idle(weibull_exceedance(wind, points.back().speed), points.back().speed, false);
  summary.hours = kHoursPerYear;
  return summary;
}

std::string weibull_hint(const std::string& text, const WeibullWind& wind) {
  if (!(wind.k > kLargestLikelyShape || wind.c < kSmallestLikelyScale)) return "";
  return "windflow-series: hint: --weibull " + text + " is a shape K of " + shortest(wind.k) + " and a scale C of " +
         shortest(wind.c) + " m/s: K is the shape, C the scale in m/s (a wind's K is about 2, its C 5 to 10 m/s)";
}

Table weibull_summary_table(const WeibullWind& wind, const SeriesSummary& summary) {
  Table table{{"quantity", "value"},
              {{Cell::text("weibull_k"), Cell::number(wind.k)},
               {Cell::text("weibull_c_m_s"), Cell::number(wind.c)},
               {Cell::text("hours"), Cell::number(summary.hours)}}};
  for (TableRow& row : summary_rows(summary)) table.rows.push_back(std::move(row));
  return table;
}

}  // namespace windflow
