#include "analysis/improved_design.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <limits>
#include <numbers>
#include <optional>

#include "analysis/engineering_check.h"
#include "analysis/illinois_root.h"
#include "analysis/kept_answers.h"

namespace korvanis {

namespace {

constexpr double twoPi = 2 * std::numbers::pi;
// Bridge values within this much of the smallest error count as equally
// close; among them the search prefers values a bench likes (below).
constexpr double equallyClosePercent = 0.1;
// The resistance and the capacitance range a bench prefers for a bridge:
// about 10 kΩ, and film capacitors from 1 nF to 1 µF, well above stray
// capacitance and below the bulky sizes.
constexpr double preferredBridgeOhms = 10e3;
constexpr double preferredCapacitorMin = 1e-9;
constexpr double preferredCapacitorMax = 1e-6;
// The diodes' capacitance across R3 may turn the feedback's phase by at
// most about this much (radians) at the oscillation frequency.
constexpr double limiterPhaseMax = 1.0 / 300;
// Where the nominal trimmer setting may lie: near the middle of the travel.
constexpr double settingLow = 0.25;
constexpr double settingHigh = 0.75;

std::string text(const char* format, double a, double b = 0, double c = 0) {
  char buffer[256];
  std::snprintf(buffer, sizeof buffer, format, a, b, c);
  return buffer;
}

// The series values next to `target`: the largest at or below it and the
// smallest above it, where they exist.
std::vector<double> neighbours(const std::vector<double>& values, double target, int reach = 1) {
  const auto above = std::upper_bound(values.begin(), values.end(), target);
  const auto index = above - values.begin();
  std::vector<double> found;
  for (auto i = index - reach; i < index + reach; ++i) {
    if (i >= 0 && i < static_cast<std::ptrdiff_t>(values.size()))
      found.push_back(values[static_cast<std::size_t>(i)]);
  }
  return found;
}

}  // namespace

double nearestSeriesValue(const std::vector<double>& values, double target) {
  if (values.empty()) return target;
  const auto above = std::upper_bound(values.begin(), values.end(), target);
  if (above == values.begin()) return values.front();
  if (above == values.end()) return values.back();
  const double upper = *above;
  const double lower = *(above - 1);
  return upper - target < target - lower ? upper : lower;
}

namespace {

double decadesOutside(double value, double low, double high) {
  if (value < low) return std::log10(low / value);
  if (value > high) return std::log10(value / high);
  return 0;
}

// How far a bridge is from what a bench prefers, in decades.
double bridgePreference(double ohms, double farads) {
  return std::abs(std::log10(ohms / preferredBridgeOhms)) +
         2 * decadesOutside(farads, preferredCapacitorMin, preferredCapacitorMax);
}

double aimOf(const ImproveRequest& request) {
  return request.aimHz > 0 ? request.aimHz : request.frequencyHz;
}

struct BridgeCandidate {
  double r1 = 0;
  double r2 = 0;
  double c1 = 0;
  double c2 = 0;
  double errorPercent = 0;
};

// How unequal a bridge is, in decades: zero for R1 = R2 and C1 = C2.
double inequality(const BridgeCandidate& b) {
  return std::abs(std::log10(b.r1 / b.r2)) + std::abs(std::log10(b.c1 / b.c2));
}

// The bridge with the smallest error, among the equally close the
// preferred one. `unequal` lets R1 and R2, and C1 and C2, differ by a few
// series steps.
std::optional<BridgeCandidate> searchBridge(const ImproveRequest& request,
                                            const std::vector<double>& capacitors, double rMin,
                                            double rMax, bool unequal) {
  std::vector<BridgeCandidate> candidates;
  const double aim = aimOf(request);
  // A fixed resistor is the only bridge resistor; a fixed capacitor is
  // the only entry of `capacitors`.
  const std::optional<double> fixedOhms =
      request.fixedPart == BridgePart::resistor
          ? std::optional<double>(nearestSeriesValue(request.resistorValues, request.fixedValue))
          : std::nullopt;
  for (std::size_t i = 0; i < capacitors.size(); ++i) {
    const double c1 = capacitors[i];
    for (std::size_t j = unequal && i > 0 ? i - 1 : i; j <= i + (unequal ? 1 : 0); ++j) {
      if (j >= capacitors.size()) break;
      const double c2 = capacitors[j];
      const double ideal = 1 / (twoPi * aim * std::sqrt(c1 * c2));
      if (!fixedOhms && (ideal < rMin / 2 || ideal > rMax * 2)) continue;
      const std::vector<double> near =
          fixedOhms ? std::vector<double>{*fixedOhms}
                    : neighbours(request.resistorValues, ideal, unequal ? 2 : 1);
      for (double r1 : near) {
        if (r1 < rMin || r1 > rMax) continue;
        for (double r2 : near) {
          if (r2 < rMin || r2 > rMax || (!unequal && r2 != r1)) continue;
          const double f = bridgeFrequency(r1, r2, c1, c2);
          candidates.push_back({r1, r2, c1, c2, (f / aim - 1) * 100});
        }
      }
    }
  }
  if (candidates.empty()) return std::nullopt;
  double smallest = std::numeric_limits<double>::infinity();
  for (const BridgeCandidate& b : candidates)
    smallest = std::min(smallest, std::abs(b.errorPercent));
  const auto preference = [](const BridgeCandidate& b) {
    return bridgePreference(std::sqrt(b.r1 * b.r2), std::sqrt(b.c1 * b.c2)) + 4 * inequality(b);
  };
  const BridgeCandidate* chosen = nullptr;
  for (const BridgeCandidate& b : candidates) {
    if (std::abs(b.errorPercent) > smallest + equallyClosePercent) continue;
    if (!chosen || preference(b) < preference(*chosen)) chosen = &b;
  }
  return *chosen;
}

// The gain network's choice of R4 and R5: a span R5/R4 and a size.
struct TrimmerChoice {
  double r4 = 0;
  double r5 = 0;
};

std::optional<TrimmerChoice> chooseTrimmer(const ImproveRequest& request, double spanTarget,
                                           double spanLimit, double r4Preferred, double r4Min) {
  std::optional<TrimmerChoice> best;
  double bestScore = std::numeric_limits<double>::infinity();
  // Spans below the target are taken only when nothing reaches it, at a
  // cost that grows with the shortfall.
  for (double r5 : request.trimmerValues) {
    for (double r4 : neighbours(request.resistorValues, r5 / spanTarget)) {
      if (r4 < r4Min || r4 > improvedGainOhmsMax) continue;
      const double span = r5 / r4;
      if (span > spanLimit * (1 + 1e-9)) continue;
      const double shortfall = std::max(0.0, std::log(spanTarget / span));
      const double score = std::abs(std::log(r4 / r4Preferred)) + 100 * shortfall;
      if (score < bestScore) {
        bestScore = score;
        best = TrimmerChoice{r4, r5};
      }
    }
  }
  return best;
}

// The output peak with the trimmer at x, or nothing when it does not
// settle.
std::optional<double> peakAt(const Circuit& parts, double x, const DiodeParameters& diode) {
  const std::optional<AmplitudePrediction> p =
      predictAmplitude(limiterOf(parts, x, diode), requiredGain(parts));
  if (!p) return std::nullopt;
  return p->outputPeakVolts;
}

// Below this R3 the diodes can no longer bring the gain down to the
// bridge's: R3 + R6 = `feedback`, the trimmer at x.
double limiterFloor(const Circuit& parts, double feedback, double x) {
  return feedback + x * parts.r5 - (requiredGain(parts) - 1) * parts.r4;
}

}  // namespace

double searchedLimiterResistance(Circuit parts, double feedback, double x, double volts,
                                 const DiodeParameters& diode) {
  const double floor = limiterFloor(parts, feedback, x);
  const auto peak = [&](double r3) {
    parts.r3 = r3;
    parts.r6 = feedback - r3;
    return peakAt(parts, x, diode);
  };
  const std::optional<double> smallest = peak(feedback);
  if (!smallest || *smallest >= volts) return feedback;
  // Regula falsi (Illinois) on log(R3 − floor) for log(peak / volts).
  const auto excess = [&](double u) {
    const std::optional<double> p = peak(floor + std::exp(u));
    return p ? std::log(*p / volts) : 10.0;
  };
  double b = std::log(feedback - floor);
  double fb = std::log(*smallest / volts);
  double a = b - 1;
  double fa = excess(a);
  while (fa < 0 && a > b - 30) fa = excess(a -= 2);
  if (fa < 0) return floor + std::exp(a);
  const double c = illinoisRoot(excess, a, fa, b, fb, {60, 1e-9, 1e-9}, a);
  return floor + std::exp(c);
}

namespace {

// What the joint solution reads: the bridge's gain, R4, R5, R3 + R6, the
// trimmer's setting, the asked peak and the diode, kept as its bytes
// (kept_answers.h).
struct LimiterQuestion {
  double gain = 0;
  double r4 = 0;
  double r5 = 0;
  double feedback = 0;
  double x = 0;
  double volts = 0;
  DiodeParameters diode;
};
static_assert(sizeof(LimiterQuestion) == 10 * sizeof(double));

// Where the two conditions meet, at t = ln B and u = ln(R3 − floor), with
// the slope of ln(peak) in u along N(B) = g there.
struct JointSolution {
  double t = 0;
  double u = 0;
  double peakSlope = 0;
};

std::optional<JointSolution> solveJointly(const LimiterQuestion& q, double floor, double top) {
  const double g = q.gain;
  const double volts = q.volts;
  // The two conditions: the describing function at the bridge's gain, the
  // crest's output at the asked peak.
  const auto network = [&](double u) {
    const double r3 = floor + std::exp(u);
    return LimiterNetwork{r3, q.r4, q.feedback - r3 + q.x * q.r5, q.diode};
  };
  constexpr double step = 1e-6;  // of the differences for the slopes
  double t = std::log(volts / g);
  double u = top - 1;
  double peakSlope = 0;  // d ln(peak)/du along N(B) = g, at the solution
  bool settled = false;
  for (int iteration = 0; iteration < 40 && !settled; ++iteration) {
    const LimiterNetwork n = network(u);
    const LimiterNetwork moved = network(u + step);
    const double b = std::exp(t);
    const DescribingSlope here = describingFunctionAndSlope(n, b);
    const double gain = here.gain - g;
    const double peak = std::log(amplifierOutput(n, b) / volts);
    const double gt = here.logSlope;
    const double gu = (describingFunction(moved, b) - g - gain) / step;
    const double pt = (std::log(amplifierOutput(n, b * std::exp(step)) / volts) - peak) / step;
    const double pu = (std::log(amplifierOutput(moved, b) / volts) - peak) / step;
    const double determinant = gt * pu - gu * pt;
    if (!std::isfinite(determinant) || determinant == 0 || !(gt < 0)) return std::nullopt;
    double dt = -(gain * pu - peak * gu) / determinant;
    double du = -(gt * peak - pt * gain) / determinant;
    // Steps of at most one neper keep to the curves' own branch.
    const double largest = std::max(std::abs(dt), std::abs(du));
    if (!std::isfinite(largest)) return std::nullopt;
    if (largest > 1) {
      dt /= largest;
      du /= largest;
    }
    t += dt;
    u += du;
    peakSlope = pu - pt * gu / gt;
    // The steps shrink as their squares: after one of 1e-7 the next would
    // be far below the search's own tolerance.
    settled = largest < 1e-7;
  }
  if (!settled || !(peakSlope < 0)) return std::nullopt;
  return JointSolution{t, u, peakSlope};
}

}  // namespace

std::optional<QuickLimiter> quickLimiterResistance(const Circuit& parts, double feedback, double x,
                                                   double volts, const DiodeParameters& diode,
                                                   const std::vector<double>& series) {
  const double floor = limiterFloor(parts, feedback, x);
  const double g = requiredGain(parts);
  if (!(feedback - floor > 0) || !(volts > 0) || !(g > 1) || !(diode.saturationCurrent > 0))
    return std::nullopt;
  const double top = std::log(feedback - floor);  // R3 = feedback, R6 = 0
  // The aiming passes size the same gain network again where their
  // bridges differ but not its gain: the solutions are kept.
  thread_local KeptAnswers<std::optional<JointSolution>, 256> solutions;
  const LimiterQuestion question{g, parts.r4, parts.r5, feedback, x, volts, diode};
  const std::optional<JointSolution> solution =
      solutions.answer(bytesOf(question), [&] { return solveJointly(question, floor, top); });
  if (!solution) return std::nullopt;
  const double u = solution->u;
  const double peakSlope = solution->peakSlope;
  // The search stops within 1e-9 of the root in u, or where |log(peak /
  // volts)| < 1e-9, its amplitudes within 1e-10: far inside this margin.
  const double margin = 1e-7 + 1e-6 / std::abs(peakSlope);
  // Its own ends: R3 = feedback where even that peak is at or above the
  // asked one, and the lowest R3 its bracket reaches.
  if (!(u < top - margin) || !(u > top - 27)) return std::nullopt;
  const double r3 = floor + std::exp(u);
  const double low = floor + std::exp(u - margin);
  const double high = floor + std::exp(u + margin);
  const auto nearest = std::lower_bound(series.begin(), series.end(), low);
  if (nearest != series.end() && *nearest <= high) return std::nullopt;
  return QuickLimiter{r3, std::exp(solution->t)};
}

namespace {

double settingFor(const Circuit& p, double gain) {
  return ((gain - 1) * p.r4 - p.r3 - p.r6) / p.r5;
}

}  // namespace

LimiterNetwork limiterOf(const Circuit& parts, double x, const DiodeParameters& diode) {
  return {parts.r3, parts.r4, parts.r6 + x * parts.r5, diode};
}

double bridgeImpedanceOhms(const Circuit& p) {
  const double w = twoPi * bridgeFrequency(p);
  const std::complex<double> j(0, 1);
  const std::complex<double> z = p.r1 + 1.0 / (j * w * p.c1) + p.r2 / (1.0 + j * w * p.r2 * p.c2);
  return std::abs(z);
}

namespace {

// The bridge resistors' bounds: at most what the op-amp's bias current
// through R2 allows, at least what its output current can drive.
struct ResistanceBounds {
  double lowest = 0;
  double highest = 0;
};

ResistanceBounds bridgeBounds(const ImproveRequest& request) {
  const double volts = request.amplitudeVolts;
  const double nominalGain = 3 * (1 + startUpMargin);
  ResistanceBounds bounds{request.resistorValues.front(), improvedBridgeOhmsMax};
  if (request.inputBiasAmps > 0) {
    bounds.highest = std::min(bounds.highest,
                              biasOffsetShareMax * volts / (nominalGain * request.inputBiasAmps));
  }
  if (request.outputCurrentAmps > 0) {
    bounds.lowest = std::max(
        bounds.lowest,
        volts / (1.5 * std::numbers::sqrt2 * bridgeCurrentShare * request.outputCurrentAmps));
  }
  return bounds;
}

// The capacitors of the series a bench can use: film, 100 pF to 10 uF.
std::vector<double> filmCapacitors(const ImproveRequest& request) {
  std::vector<double> capacitors;
  if (request.fixedPart == BridgePart::capacitor) {
    const double c = nearestSeriesValue(request.capacitorValues, request.fixedValue);
    if (c >= improvedCapacitorFaradsMin * (1 - 1e-9) &&
        c <= improvedCapacitorFaradsMax * (1 + 1e-9))
      capacitors.push_back(c);
    return capacitors;
  }
  for (double c : request.capacitorValues) {
    if (c >= improvedCapacitorFaradsMin * (1 - 1e-9) &&
        c <= improvedCapacitorFaradsMax * (1 + 1e-9))
      capacitors.push_back(c);
  }
  return capacitors;
}

// Why the bounds leave no bridge for the frequency, or nothing.
std::optional<std::string> boundsShortfall(double f, const ResistanceBounds& bounds,
                                           const std::vector<double>& capacitors) {
  const double rMin = bounds.lowest;
  const double rMax = bounds.highest;
  if (rMin > rMax || capacitors.empty()) {
    return text(
        "the op-amp leaves no bridge resistance: its output current needs at "
        "least %.4g ohms, its bias current allows at most %.4g ohms",
        rMin, rMax);
  }
  const double lowest = 1 / (twoPi * rMax * capacitors.back());
  const double highest = 1 / (twoPi * rMin * capacitors.front());
  if (f < lowest) {
    return text(
        "%.4g Hz is below the lowest frequency the bounds allow, %.4g Hz "
        "(R at most %.4g ohms, C at most 10 µF)",
        f, lowest, rMax);
  }
  if (f > highest) {
    return text(
        "%.4g Hz is above the highest frequency the bounds allow, %.4g Hz "
        "(R at least %.4g ohms for the op-amp's output current, C at least "
        "100 pF)",
        f, highest, rMin);
  }
  return std::nullopt;
}

// The equal bridge, or an unequal one where the equal one misses the
// frequency goal and the unequal one comes closer.
std::optional<BridgeCandidate> closestBridge(const ImproveRequest& request,
                                             const std::vector<double>& capacitors,
                                             const ResistanceBounds& bounds) {
  std::optional<BridgeCandidate> bridge =
      searchBridge(request, capacitors, bounds.lowest, bounds.highest, false);
  if (!bridge || std::abs(bridge->errorPercent) > equalBridgeGoalPercent) {
    const std::optional<BridgeCandidate> unequal =
        searchBridge(request, capacitors, bounds.lowest, bounds.highest, true);
    if (unequal && (!bridge || std::abs(unequal->errorPercent) < std::abs(bridge->errorPercent)))
      bridge = unequal;
  }
  return bridge;
}

// The gain the bridge needs, its spread over the tolerances, the start-up
// setting, and the trimmer's span R5/R4: the largest allowed and the one
// aimed at.
struct GainPlan {
  double requiredGain = 0;
  double startUpGain = 0;
  double spanLimit = 0;
  double spanTarget = 0;
};

GainPlan gainPlanOf(const Circuit& bridge, const PartTolerances& tolerances) {
  const WorstCase bridgeWorst = worstCase(bridge, tolerances);
  GainPlan plan;
  const double g = requiredGain(bridge);
  const double gMin = bridgeWorst.requiredGain.low;
  const double gMax = bridgeWorst.requiredGain.high;
  const double gSet = g * (1 + startUpMargin);
  const double resistorShare = tolerances.resistorPercent / 100;
  const double resistorRatio = (1 + resistorShare) / (1 - resistorShare);
  const double trimmerDown = 1 - tolerances.trimmerPercent / 100;
  plan.requiredGain = g;
  plan.startUpGain = gSet;
  plan.spanLimit = 2 * ((gMax - gMin) + startUpMargin * g);
  // With the nominal setting at mid-travel, the span that keeps the bottom
  // end below the least required gain and the top end above the most, with
  // the margin, at the worst case of R3, R4, R6 and the trimmer.
  const double spanForBottom = 2 * ((gSet - 1) - (gMin - 1) / resistorRatio);
  const double spanForTop =
      trimmerDown > 0.5
          ? (resistorRatio * (gMax * (1 + startUpMargin) - 1) - (gSet - 1)) / (trimmerDown - 0.5)
          : std::numeric_limits<double>::infinity();
  plan.spanTarget = std::min(std::max(spanForBottom, spanForTop), plan.spanLimit);
  return plan;
}

// The gain network's size: like the bridge where it can, small enough that
// the diodes' capacitance across R3 turns the phase little, large enough
// for the op-amp's output current (the least R4 it allows).
struct GainResistor {
  double preferred = 0;
  double lowest = 0;
};

GainResistor gainResistorFor(const ImproveRequest& request, const Circuit& bridge,
                             double startUpGain) {
  const double w = twoPi * request.frequencyHz;
  const double volts = request.amplitudeVolts;
  double preferred = std::min({std::sqrt(bridge.r1 * bridge.r2), improvedGainOhmsMax});
  if (request.diodeCapacitanceFarads > 0) {
    preferred = std::min(
        preferred, limiterPhaseMax / (w * 2 * request.diodeCapacitanceFarads * (startUpGain - 1)));
  }
  const double lowest =
      request.outputCurrentAmps > 0
          ? volts / (startUpGain * networkCurrentShare * request.outputCurrentAmps)
          : request.resistorValues.front();
  return {std::max(preferred, lowest), lowest};
}

// The limiter's resistors as chosen, and the + input's peak the quick
// solution weighed them with, where it did: the solution of their own
// amplitude starts from there.
struct LimiterChoice {
  Circuit parts;
  std::optional<double> weighedInputPeakVolts;
};

// R3 and R6 of the series around the ideal split of what is left of the
// feedback at mid-travel (R3's part sets the amplitude): the pair whose
// peak comes closest to the asked one with the trimmer nearest mid-travel
// and every build trimmable; nothing where no pair lets the trimmer reach
// the start-up gain.
std::optional<LimiterChoice> limiterResistors(const ImproveRequest& request, const Circuit& parts,
                                              double startUpGain) {
  const double volts = request.amplitudeVolts;
  const double feedback = (startUpGain - 1) * parts.r4 - 0.5 * parts.r5;
  // R3 as the search finds it, or solved for where that has the same
  // neighbours in the series; then the pairs' peaks from its amplitude,
  // where they tell one pair clearly best, else each solved whole.
  const std::optional<QuickLimiter> quick =
      quickLimiterResistance(parts, feedback, 0.5, volts, request.diode, request.resistorValues);
  const double r3Ideal =
      quick ? quick->r3Ohms : searchedLimiterResistance(parts, feedback, 0.5, volts, request.diode);
  struct Pair {
    Circuit parts;
    double x = 0;
  };
  std::vector<Pair> pairs;
  for (double r3 : neighbours(request.resistorValues, r3Ideal)) {
    for (double r6 : neighbours(request.resistorValues, std::max(feedback - r3, 0.0))) {
      Circuit p = parts;
      p.r3 = r3;
      p.r6 = r6;
      const double x = settingFor(p, startUpGain);
      if (x < 0 || x > 1) continue;
      pairs.push_back({p, x});
    }
  }
  const auto score = [&](const Pair& pair, double peak) {
    const WorstCase worst = worstCase(pair.parts, request.tolerances);
    return std::abs(std::log(peak / volts)) + 0.2 * std::abs(pair.x - 0.5) +
           (worst.everyBuildTrimmable() ? 0 : 1) +
           (pair.x < settingLow || pair.x > settingHigh ? 1 : 0);
  };
  if (quick) {
    // Each peak within some 1e-10 of the whole solution's: a pair ahead of
    // every other by far more is the pair the whole solutions choose.
    constexpr double clearlyAhead = 1e-7;
    const double g = requiredGain(parts);
    double bestScore = std::numeric_limits<double>::infinity();
    double runnerUp = std::numeric_limits<double>::infinity();
    const Pair* best = nullptr;
    bool answered = true;
    for (const Pair& pair : pairs) {
      const LimiterNetwork network = limiterOf(pair.parts, pair.x, request.diode);
      const std::optional<double> input = quickInputPeak(network, g, quick->inputPeakVolts);
      if (!input || !(*input > 1e-8 && *input < 1e5)) {
        answered = false;
        break;
      }
      const double s = score(pair, amplifierOutput(network, *input));
      if (s < bestScore) {
        runnerUp = bestScore;
        bestScore = s;
        best = &pair;
      } else {
        runnerUp = std::min(runnerUp, s);
      }
    }
    if (answered && best && std::isfinite(bestScore) && !(runnerUp - bestScore <= clearlyAhead))
      return LimiterChoice{best->parts, quick->inputPeakVolts};
  }
  double bestScore = std::numeric_limits<double>::infinity();
  Circuit best = parts;
  for (const Pair& pair : pairs) {
    const std::optional<double> peak = peakAt(pair.parts, pair.x, request.diode);
    if (!peak) continue;
    const double s = score(pair, *peak);
    if (s < bestScore) {
      bestScore = s;
      best = pair.parts;
    }
  }
  if (!std::isfinite(bestScore)) return std::nullopt;
  return LimiterChoice{best, std::nullopt};
}

// The figures of a found design.
void describeFound(ImprovedDesign& design, const LimiterChoice& limiter,
                   const ImproveRequest& request, const GainPlan& gains) {
  const Circuit& parts = limiter.parts;
  const double g = gains.requiredGain;
  design.found = true;
  design.parts = parts;
  design.frequencyHz = bridgeFrequency(parts);
  design.errorPercent = (design.frequencyHz / request.frequencyHz - 1) * 100;
  design.worst = worstCase(parts, request.tolerances);
  design.toleranceSpreadPercent =
      (design.worst.frequencyHz.high - design.worst.frequencyHz.low) / 2 / design.frequencyHz * 100;
  design.toleranceSharePercent = 100 * design.toleranceSpreadPercent /
                                 (design.toleranceSpreadPercent + std::abs(design.errorPercent));
  design.requiredGain = g;
  design.startUpGain = gains.startUpGain;
  design.trimmerSetting = settingFor(parts, gains.startUpGain);
  design.worstCaseCovered = design.worst.everyBuildTrimmable();
  // The peak by Newton's method from the one the choice weighed, where it
  // converges (it has been solved already, as the choice's, where the gain
  // is the one the choice took), else by the whole solution.
  const LimiterNetwork network = limiterOf(parts, design.trimmerSetting, request.diode);
  const std::optional<double> input =
      limiter.weighedInputPeakVolts ? quickInputPeak(network, g, *limiter.weighedInputPeakVolts)
                                    : std::nullopt;
  if (input) {
    design.predictedPeakVolts = amplifierOutput(network, *input);
  } else {
    const std::optional<AmplitudePrediction> amplitude = predictAmplitude(network, g);
    design.predictedPeakVolts = amplitude ? amplitude->outputPeakVolts : 0;
  }
  // The output's true peak current, as the op-amp check computes it: the
  // bridge's and the gain network's currents added as phasors (they are
  // not in phase, so their magnitudes' sum would overstate it).
  design.peakCurrentAmps =
      outputPeakCurrent(std::sqrt(parts.r1 * parts.r2), std::sqrt(parts.c1 * parts.c2),
                        design.frequencyHz, g, design.predictedPeakVolts, std::nullopt, parts.r4);
}

// Why a fixed part leaves no improved bridge, or nothing: a capacitor
// that is no film part, a resistor outside the bounds.
std::optional<std::string> fixedPartShortfall(const FixedPartChoice& fixed,
                                              const ResistanceBounds& bounds) {
  if (fixed.part == BridgePart::capacitor) {
    if (fixed.chosenValue < improvedCapacitorFaradsMin * (1 - 1e-9) ||
        fixed.chosenValue > improvedCapacitorFaradsMax * (1 + 1e-9)) {
      return text(
          "the fixed capacitor of %.4g F is outside 100 pF to 10 µF, the film capacitors "
          "a bridge can use",
          fixed.chosenValue);
    }
    return std::nullopt;
  }
  if (fixed.chosenValue < bounds.lowest * (1 - 1e-9) ||
      fixed.chosenValue > bounds.highest * (1 + 1e-9)) {
    return text(
        "the fixed resistor of %.4g ohms is outside %.4g to %.4g ohms, what the op-amp's "
        "output and bias current allow",
        fixed.chosenValue, bounds.lowest, bounds.highest);
  }
  return std::nullopt;
}

}  // namespace

namespace {

// The search up to its bridge: the design so far (its bounds, the fixed
// part, why there is none) and the bridge, where the search gets that far.
struct BridgeStage {
  ImprovedDesign design;
  std::optional<BridgeCandidate> bridge;
};

BridgeStage bridgeStage(const ImproveRequest& request) {
  BridgeStage stage;
  ImprovedDesign& design = stage.design;
  const ResistanceBounds bounds = bridgeBounds(request);
  design.bridgeOhmsMin = bounds.lowest;
  design.bridgeOhmsMax = bounds.highest;
  if (request.fixedPart) {
    const bool resistor = *request.fixedPart == BridgePart::resistor;
    design.fixed = FixedPartChoice{
        *request.fixedPart, request.fixedValue,
        nearestSeriesValue(resistor ? request.resistorValues : request.capacitorValues,
                           request.fixedValue),
        resistor ? request.resistorSeries : request.capacitorSeries};
    if (std::optional<std::string> shortfall = fixedPartShortfall(*design.fixed, bounds)) {
      design.reason = std::move(*shortfall);
      return stage;
    }
  }
  const std::vector<double> capacitors = filmCapacitors(request);
  if (std::optional<std::string> shortfall = boundsShortfall(aimOf(request), bounds, capacitors)) {
    design.reason = std::move(*shortfall);
    return stage;
  }
  stage.bridge = closestBridge(request, capacitors, bounds);
  if (!stage.bridge) {
    design.reason = text(
        "no preferred R and C between %.4g and %.4g ohms and 100 pF to 10 µF "
        "give %.4g Hz",
        bounds.lowest, bounds.highest, request.frequencyHz);
  }
  return stage;
}

}  // namespace

std::optional<Circuit> improvedBridge(const ImproveRequest& request) {
  const std::optional<BridgeCandidate> bridge = bridgeStage(request).bridge;
  if (!bridge) return std::nullopt;
  Circuit parts;
  parts.r1 = bridge->r1;
  parts.r2 = bridge->r2;
  parts.c1 = bridge->c1;
  parts.c2 = bridge->c2;
  return parts;
}

ImprovedDesign improveDesign(const ImproveRequest& request) {
  BridgeStage stage = bridgeStage(request);
  ImprovedDesign& design = stage.design;
  if (!stage.bridge) return std::move(design);
  const BridgeCandidate* bridge = &*stage.bridge;
  Circuit parts;
  parts.r1 = bridge->r1;
  parts.r2 = bridge->r2;
  parts.c1 = bridge->c1;
  parts.c2 = bridge->c2;
  design.equalBridge = bridge->r1 == bridge->r2 && bridge->c1 == bridge->c2;

  const GainPlan gains = gainPlanOf(parts, request.tolerances);
  design.spanLimit = gains.spanLimit;
  const GainResistor r4 = gainResistorFor(request, parts, gains.startUpGain);
  const std::optional<TrimmerChoice> trimmer =
      chooseTrimmer(request, gains.spanTarget, gains.spanLimit, r4.preferred, r4.lowest);
  if (!trimmer) {
    design.reason =
        "no trimmer of the series with a gain resistor R4 of the series gives a "
        "gain span within the limit";
    return std::move(design);
  }
  parts.r4 = trimmer->r4;
  parts.r5 = trimmer->r5;

  const std::optional<LimiterChoice> limited = limiterResistors(request, parts, gains.startUpGain);
  if (!limited) {
    design.reason = "no R3 and R6 of the series let the trimmer reach the start-up gain";
    return std::move(design);
  }
  describeFound(design, *limited, request, gains);
  return std::move(design);
}

}  // namespace korvanis
