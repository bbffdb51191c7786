#include "analysis/limiter_amplitude.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <limits>
#include <numbers>
#include <vector>

#include "analysis/illinois_root.h"
#include "analysis/kept_answers.h"

namespace korvanis {

namespace {

// Points of the quarter cycle over which the fundamental is summed; the
// output is odd and symmetric about the crest, so a quarter is enough.
constexpr int quarterPoints = 64;

// e^x − 1 and ln(1 + x) for |x| up to smallStep, by their series to the
// last bit: most steps of the junction's iteration are this small, and
// need no call.
constexpr double smallStep = 1.0 / 64;
double expm1OfSmall(double x) {
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 6, c4 = 1.0 / 24, c5 = 1.0 / 120, c6 = 1.0 / 720,
                   c7 = 1.0 / 5040;
  return x * (1 + x * (c2 + x * (c3 + x * (c4 + x * (c5 + x * (c6 + x * c7))))));
}
double log1pOfSmall(double x) {
  constexpr double c2 = 1.0 / 2, c3 = 1.0 / 3, c4 = 1.0 / 4, c5 = 1.0 / 5, c6 = 1.0 / 6,
                   c7 = 1.0 / 7, c8 = 1.0 / 8;
  return x * (1 - x * (c2 - x * (c3 - x * (c4 - x * (c5 - x * (c6 - x * (c7 - x * c8)))))));
}

// The diodes and R3 carrying a current i together. With Id = Is·(e^t − 1)
// the junction's current at t = Vj/(N·Vt), and R = R3 + Rs, the voltage
// across both is (i − Id)·R3 = Id·Rs + Vj, so that
//     A·(e^t − 1) + t = c,   A = Is·R/(N·Vt),   c = i·R3/(N·Vt),
// which in w = A·e^t is w + ln w = c + A + ln A. Its root is found by
// Halley's method (each step's error about the cube of the one before)
// from a nearby one: in t while w is below 1, where the equation is nearly
// linear in t, and in w above, where it is nearly linear in w; two steps
// as a rule. The iteration carries t to its last bits, and w; the voltage
// is Id·Rs + N·Vt·t with Id = (w − A)·N·Vt/R, exact both where the diodes
// are off (t small) and where they take nearly all of i.
class JunctionSolver {
 public:
  explicit JunctionSolver(const LimiterNetwork& network)
      : network_(network),
        nvt_(network.diode.emissionCoefficient * network.diode.thermalVolts),
        r_(network.r3 + network.diode.seriesResistance),
        a_(network.diode.saturationCurrent * r_ / nvt_),
        logA_(std::log(a_)),
        seriesBelow_(std::min(a_, smallStep)) {}

  // The voltage across R3 for `amperes` (above 0), solved from the last
  // solution (a smaller current, so a root below this one) where there is
  // one.
  double volts(double amperes) {
    const double c = amperes * network_.r3 / nvt_;
    // w + ln w = L has its root below L where L is 1 or more, and below 1
    // where L is not (t below c): a start from there where there is no
    // last root.
    const double l = c + a_ + logA_;
    if (!solved_) {
      start(l, c);
      solved_ = true;
    }
    for (int step = 0; step < 60; ++step) {
      const double w = w_;
      const double residual = scaledCurrent() + t_ - c;
      const double slope = w + 1;
      if (w < 1) {
        // In t: f' = w + 1 and f'' = w. The denominator is above 0, as
        // f is below 1 where w is.
        const double move = 2 * residual * slope / (2 * slope * slope - residual * w);
        t_ -= move;
        w_ = std::abs(move) <= smallStep ? w + w * expm1OfSmall(-move) : a_ * std::exp(t_);
        // A step from below may overshoot; from past L it is taken back.
        if (l >= 1 && !(w_ <= l)) {
          start(l, c);
          continue;
        }
        // The error after a step is at most w/6 of its cube.
        if (w * std::abs(move * move * move) <= 1e-15 * std::abs(t_)) break;
      } else {
        // In w: g' = (w + 1)/w and g'' = −1/w². Far below the root, where
        // Halley's denominator would fall towards 0, Newton's step.
        const double denominator = 2 * slope * slope + residual;
        const double move = denominator > slope * slope ? 2 * residual * w * slope / denominator
                                                        : residual * w / slope;
        const double share = move / w;
        w_ -= move;
        t_ = std::abs(share) <= smallStep ? t_ + log1pOfSmall(-share) : std::log(w_) - logA_;
        // The relative error after a step is at most a sixth of its cube.
        if (std::abs(share * share * share) <= 1e-15) break;
      }
    }
    const double diodeAmperes = scaledCurrent() * nvt_ / r_;
    return diodeAmperes * network_.diode.seriesResistance + nvt_ * t_;
  }

  // The junction's small-signal resistance at the last solution,
  // N·Vt/(Is + Id) = R/w.
  double junctionResistance() const { return r_ / w_; }

 private:
  // W = w − A = A·(e^t − 1) = Id·R/(N·Vt); from t below A, where the
  // difference would keep fewer digits than t has.
  double scaledCurrent() const { return t_ <= seriesBelow_ ? a_ * expm1OfSmall(t_) : w_ - a_; }

  // The root's bound: w = L where L is 1 or more, t = c where it is not.
  void start(double l, double c) {
    if (l < 1) {
      t_ = c;
      w_ = a_ * std::exp(c);
    } else {
      t_ = std::log(l) - logA_;
      w_ = l;
    }
  }

  const LimiterNetwork& network_;
  double nvt_;
  double r_;
  double a_;
  double logA_;
  double seriesBelow_;
  bool solved_ = false;
  double t_ = 0;
  double w_ = 0;  // A·e^t
};

bool hasDiodes(const LimiterNetwork& network) {
  return network.diode.saturationCurrent > 0;
}

}  // namespace

DiodeParameters diodeAtTemperature(const DiodeParameters& diode, double celsius) {
  constexpr double kelvin = 273.15;
  constexpr double nominal = 27 + kelvin;
  constexpr double gapVolts = 1.11;
  constexpr double currentExponent = 3;
  const double ratio = (celsius + kelvin) / nominal;
  DiodeParameters hot = diode;
  hot.thermalVolts = thermalVoltage27C * ratio;
  const double n = diode.emissionCoefficient;
  hot.saturationCurrent = diode.saturationCurrent * std::pow(ratio, currentExponent / n) *
                          std::exp((ratio - 1) * gapVolts / (n * hot.thermalVolts));
  return hot;
}

double limiterVoltage(const LimiterNetwork& network, double amperes) {
  if (amperes < 0) return -limiterVoltage(network, -amperes);
  if (amperes == 0) return 0;
  if (!hasDiodes(network)) return amperes * network.r3;
  return JunctionSolver(network).volts(amperes);
}

double amplifierOutput(const LimiterNetwork& network, double volts) {
  const double amperes = volts / network.r4;
  return volts + amperes * network.seriesFeedback + limiterVoltage(network, amperes);
}

namespace {

// The midpoint rule's step over the quarter cycle, and the sines of its
// points, the same for every curve: worked out once.
constexpr double quarterStep = std::numbers::pi / 2 / quarterPoints;
const std::array<double, quarterPoints>& quarterSines() {
  static const std::array<double, quarterPoints> sines = [] {
    std::array<double, quarterPoints> values{};
    for (int k = 0; k < quarterPoints; ++k) {
      values[static_cast<std::size_t>(k)] = std::sin((k + 0.5) * quarterStep);
    }
    return values;
  }();
  return sines;
}

}  // namespace

namespace {

// The fundamental's sum over the quarter cycle, and with `slopeSum` the
// sum of the output's slope, dvout/dv = 1 + (R6 + x·R5 + dU/di)/R4 where
// U(i) is the voltage across R3 and the diodes. The points rise along the
// quarter cycle: each one's junction is solved from the one before.
double quarterSum(const LimiterNetwork& network, double inputPeakVolts, double* slopeSum) {
  double sum = 0;
  if (!hasDiodes(network) || !(inputPeakVolts > 0)) {
    for (const double s : quarterSines()) {
      sum += amplifierOutput(network, inputPeakVolts * s) * s;
      if (slopeSum != nullptr)
        *slopeSum += (1 + (network.seriesFeedback + network.r3) / network.r4) * s * s;
    }
    return sum;
  }
  JunctionSolver junction(network);
  const double rs = network.diode.seriesResistance;
  for (const double s : quarterSines()) {
    const double volts = inputPeakVolts * s;
    const double amperes = volts / network.r4;
    sum += (volts + amperes * network.seriesFeedback + junction.volts(amperes)) * s;
    if (slopeSum != nullptr) {
      // With the diodes' dV/dId = Rs + N·Vt/(Is + Id), dU/di = V'/(1 + V'/R3).
      const double diodeSlope = rs + junction.junctionResistance();
      const double limiterSlope = diodeSlope / (1 + diodeSlope / network.r3);
      *slopeSum += (1 + (network.seriesFeedback + limiterSlope) / network.r4) * s * s;
    }
  }
  return sum;
}

}  // namespace

double describingFunction(const LimiterNetwork& network, double inputPeakVolts) {
  // b1 = (4/π)·∫₀^{π/2} vout(B·sin θ)·sin θ dθ, by the midpoint rule.
  const double sum = quarterSum(network, inputPeakVolts, nullptr);
  return 4 / std::numbers::pi * sum * quarterStep / inputPeakVolts;
}

DescribingSlope describingFunctionAndSlope(const LimiterNetwork& network, double inputPeakVolts) {
  double slopeSum = 0;
  const double sum = quarterSum(network, inputPeakVolts, &slopeSum);
  DescribingSlope result;
  // As describingFunction sums it, to the bit.
  result.gain = 4 / std::numbers::pi * sum * quarterStep / inputPeakVolts;
  // N = b1/B, so dN/dln B = db1/dB − N.
  result.logSlope = 4 / std::numbers::pi * slopeSum * quarterStep - result.gain;
  return result;
}

namespace {

std::optional<double> newtonInputPeak(const LimiterNetwork& network, double neededGain,
                                      double nearVolts) {
  if (!(nearVolts > 0)) return std::nullopt;
  double logPeak = std::log(nearVolts);
  for (int step = 0; step < 30; ++step) {
    const DescribingSlope here = describingFunctionAndSlope(network, std::exp(logPeak));
    if (!(here.logSlope < 0)) return std::nullopt;  // N must fall as the peak grows
    // Steps of at most half a neper keep to the curve's falling part.
    const double move = std::clamp(-(here.gain - neededGain) / here.logSlope, -0.5, 0.5);
    logPeak += move;
    // The steps shrink as their squares: after one of 1e-8 the peak is
    // within a few units of the last bit.
    if (std::abs(move) < 1e-8) return std::exp(logPeak);
  }
  return std::nullopt;
}

// The question of quickInputPeak, kept as its bytes (kept_answers.h).
struct InputPeakQuestion {
  LimiterNetwork network;
  double neededGain = 0;
  double nearVolts = 0;
};
static_assert(sizeof(InputPeakQuestion) == 9 * sizeof(double));

}  // namespace

std::optional<double> quickInputPeak(const LimiterNetwork& network, double neededGain,
                                     double nearVolts) {
  // The improved design's aiming passes weigh the same limiters again
  // where their gain networks agree: the answers are kept.
  thread_local KeptAnswers<std::optional<double>, 1024> answers;
  const InputPeakQuestion question{network, neededGain, nearVolts};
  return answers.answer(bytesOf(question),
                        [&] { return newtonInputPeak(network, neededGain, nearVolts); });
}

namespace {

// The gain with the diodes off: R3 whole in the feedback.
double smallSignalGain(const LimiterNetwork& network) {
  return 1 + (network.seriesFeedback + network.r3) / network.r4;
}

std::optional<AmplitudePrediction> solveAmplitude(const LimiterNetwork& network,
                                                  double requiredGain) {
  const double smallSignal = smallSignalGain(network);
  // With the diodes hard on, R3 is bridged by their series resistance.
  const double rs = network.diode.seriesResistance;
  const double bridged = rs > 0 ? network.r3 * rs / (network.r3 + rs) : 0;
  const double largeSignal = 1 + (network.seriesFeedback + bridged) / network.r4;
  if (!(smallSignal > requiredGain) || !(largeSignal < requiredGain)) return std::nullopt;

  // N(B) falls from the small-signal gain towards the large-signal one:
  // bracket the root in log B, then close in by regula falsi with the
  // Illinois step, which keeps the bracket and converges fast. The search
  // ends on a point it has just weighed (its last secant point, or the
  // bracket's upper end where it takes no step), so that point's N is kept
  // for the fundamental rather than summed again.
  double lastLogPeak = std::numeric_limits<double>::quiet_NaN();
  double lastGain = 0;
  const auto excess = [&](double logPeak) {
    lastLogPeak = logPeak;
    lastGain = describingFunction(network, std::exp(logPeak));
    return lastGain - requiredGain;
  };
  double a = std::log(1e-3);
  double fa = excess(a);
  while (fa <= 0 && a > std::log(1e-9)) fa = excess(a -= 2);
  double b = std::log(1.0);
  double fb = excess(b);
  while (fb > 0 && b < std::log(1e6)) fb = excess(b += 1);
  if (!(fa > 0) || fb > 0) return std::nullopt;
  const double c = illinoisRoot(excess, a, fa, b, fb, {100, 1e-10, 1e-12}, b);
  AmplitudePrediction prediction;
  prediction.inputPeakVolts = std::exp(c);
  const double gain =
      c == lastLogPeak ? lastGain : describingFunction(network, prediction.inputPeakVolts);
  prediction.fundamentalPeakVolts = gain * prediction.inputPeakVolts;
  prediction.outputPeakVolts = amplifierOutput(network, prediction.inputPeakVolts);
  return prediction;
}

bool sameNetwork(const LimiterNetwork& a, const LimiterNetwork& b) {
  return a.r3 == b.r3 && a.r4 == b.r4 && a.seriesFeedback == b.seriesFeedback &&
         a.diode.saturationCurrent == b.diode.saturationCurrent &&
         a.diode.emissionCoefficient == b.diode.emissionCoefficient &&
         a.diode.seriesResistance == b.diode.seriesResistance &&
         a.diode.thermalVolts == b.diode.thermalVolts;
}

}  // namespace

namespace {

// N(B) at points spaced evenly in log B, from the amplitude of the solved
// gain down: N rises towards the small-signal gain as B falls. An upward
// curve goes from there up, where N falls towards the large-signal gain,
// held in -log B and -N so that it rises along its points as the other
// does, and the same interpolation serves it.
struct DescribingCurve {
  LimiterNetwork network;
  double solvedGain = 0;
  bool upward = false;
  std::vector<double> logPeaks;
  std::vector<double> gains;
};

// Points a fiftieth of a neper apart: the cubic through four of them is
// within 1e-9 of N(B), and a gain a percent above the bridge's lies a few
// points down.
constexpr double curveStep = 0.005;
constexpr std::size_t longestCurve = 2400;  // B down by e^12

// The curve of `network` below `solved`, extended until it passes `gain`
// (or reaches its end); the last few curves are kept, as the answers are.
const DescribingCurve& curveFor(const LimiterNetwork& network, double solvedGain,
                                const AmplitudePrediction& solved, double gain, bool upward) {
  const double sign = upward ? -1 : 1;
  constexpr std::size_t kept = 8;
  thread_local std::array<DescribingCurve, kept> curves;
  thread_local std::size_t next = 0;
  DescribingCurve* curve = nullptr;
  for (DescribingCurve& each : curves) {
    if (!each.logPeaks.empty() && each.solvedGain == solvedGain && each.upward == upward &&
        sameNetwork(each.network, network)) {
      curve = &each;
    }
  }
  if (curve == nullptr) {
    curve = &curves[next];
    next = (next + 1) % kept;
    curve->network = network;
    curve->solvedGain = solvedGain;
    curve->upward = upward;
    curve->logPeaks.assign(1, sign * std::log(solved.inputPeakVolts));
    curve->gains.assign(1, sign * solvedGain);
  }
  // Two points past the gain, so that its cubic is centred on it. Where N
  // has stopped rising, the gain is beyond what the diodes leave of the
  // small-signal gain, and the curve goes no further: every point but the
  // last rises above the one before.
  const auto reaches = [&] {
    const std::vector<double>& n = curve->gains;
    return n.size() >= 4 && n[n.size() - 2] > gain;
  };
  const auto flat = [&] {
    const std::vector<double>& n = curve->gains;
    return n.size() >= 2 && !(n.back() - n[n.size() - 2] > 1e-12 * std::abs(n.back()));
  };
  while (curve->logPeaks.size() < longestCurve && !reaches() && !flat()) {
    const double logPeak = curve->logPeaks.back() - curveStep;
    curve->logPeaks.push_back(logPeak);
    curve->gains.push_back(sign * describingFunction(network, std::exp(sign * logPeak)));
  }
  return *curve;
}

// log B where the curve's N is `gain`: the root, between the two points
// around it, of the cubic through the four points nearest (N is smooth in
// log B, so the cubic follows it closely even where it flattens towards
// the small-signal gain, where the inverse would not).
double interpolatedLogPeak(const DescribingCurve& curve, double gain) {
  const std::vector<double>& n = curve.gains;
  const std::vector<double>& t = curve.logPeaks;
  std::size_t above = 1;  // the first point with N above the gain
  while (above + 1 < n.size() && !(n[above] > gain)) ++above;
  const std::size_t first = std::min(above >= 2 ? above - 2 : 0, n.size() - 4);
  const auto cubic = [&](double logPeak) {
    double value = 0;
    for (std::size_t i = first; i < first + 4; ++i) {
      double weight = 1;
      for (std::size_t j = first; j < first + 4; ++j) {
        if (j != i) weight *= (logPeak - t[j]) / (t[i] - t[j]);
      }
      value += weight * n[i];
    }
    return value;
  };
  // N falls as log B rises: positive at the lower end, not above at the upper.
  const auto excess = [&](double logPeak) { return cubic(logPeak) - gain; };
  const double low = t[above];
  const double high = t[above - 1];
  return illinoisRoot(excess, low, excess(low), high, excess(high), {60, 1e-14, 0}, high);
}

}  // namespace

std::optional<AmplitudePrediction> predictAmplitude(const LimiterNetwork& network,
                                                    double requiredGain) {
  // The solution costs some hundred microseconds, and a run of many designs
  // (korvanis design --batch) asks for the same few networks again and
  // again: the resistors of a design do not depend on its frequency. The
  // last few answers are kept, for exactly the same question.
  struct Answer {
    LimiterNetwork network;
    double requiredGain = 0;
    std::optional<AmplitudePrediction> prediction;
  };
  constexpr std::size_t kept = 8;
  thread_local std::array<std::optional<Answer>, kept> answers;
  thread_local std::size_t next = 0;
  for (const std::optional<Answer>& answer : answers) {
    if (answer && answer->requiredGain == requiredGain && sameNetwork(answer->network, network)) {
      return answer->prediction;
    }
  }
  std::optional<AmplitudePrediction> prediction = solveAmplitude(network, requiredGain);
  answers[next] = Answer{network, requiredGain, prediction};
  next = (next + 1) % kept;
  return prediction;
}

std::optional<double> settledInputPeakNear(const LimiterNetwork& network, double neededGain,
                                           double nearVolts) {
  if (!(nearVolts > 0)) return std::nullopt;
  double logPeak = std::log(nearVolts);
  constexpr double probe = 1e-3;
  for (int step = 0; step < 12; ++step) {
    const double here = describingFunction(network, std::exp(logPeak)) - neededGain;
    const double ahead = describingFunction(network, std::exp(logPeak + probe)) - neededGain;
    const double slope = (ahead - here) / probe;
    if (!(slope < 0)) return std::nullopt;  // N must fall as the peak grows
    // Steps of at most half a neper keep to the curve's falling part.
    const double move = std::clamp(-here / slope, -0.5, 0.5);
    logPeak += move;
    if (std::abs(move) < 1e-7) return std::exp(logPeak);
  }
  return std::nullopt;
}

namespace {

std::optional<AmplitudePrediction> amplitudeAbove(const LimiterNetwork& network, double solvedGain,
                                                  double requiredGain) {
  const std::optional<AmplitudePrediction> solved = predictAmplitude(network, solvedGain);
  if (!solved || requiredGain == solvedGain || !(requiredGain < smallSignalGain(network))) {
    return predictAmplitude(network, requiredGain);
  }
  // Below the solved gain (the op-amp's output resistance into a capacitive
  // load can lower the gain the loop needs), the upward curve.
  const bool upward = requiredGain < solvedGain;
  const double sign = upward ? -1 : 1;
  const DescribingCurve& curve =
      curveFor(network, solvedGain, *solved, sign * requiredGain, upward);
  // Past the curve's end, or where its last point has fallen back (N no
  // longer rising), the table does not serve: the whole solution does.
  const std::vector<double>& n = curve.gains;
  if (n.size() < 4 || !(n.back() > sign * requiredGain) ||
      (n.size() >= 2 && n.back() < n[n.size() - 2])) {
    return predictAmplitude(network, requiredGain);
  }
  AmplitudePrediction prediction;
  prediction.inputPeakVolts = std::exp(sign * interpolatedLogPeak(curve, sign * requiredGain));
  prediction.fundamentalPeakVolts = requiredGain * prediction.inputPeakVolts;
  prediction.outputPeakVolts = amplifierOutput(network, prediction.inputPeakVolts);
  return prediction;
}

// The question of predictAmplitudeAbove, kept as its bytes (kept_answers.h).
struct AmplitudeQuestion {
  LimiterNetwork network;
  double solvedGain = 0;
  double requiredGain = 0;
};
static_assert(sizeof(AmplitudeQuestion) == 9 * sizeof(double));

}  // namespace

std::optional<AmplitudePrediction> predictAmplitudeAbove(const LimiterNetwork& network,
                                                         double solvedGain, double requiredGain) {
  // The search for the settled peak asks for the amplitude at a few gains
  // near the bridge's, and a run of many designs asks for the same few
  // networks and gains again and again: the answers are kept.
  thread_local KeptAnswers<std::optional<AmplitudePrediction>, 4096> answers;
  const AmplitudeQuestion question{network, solvedGain, requiredGain};
  return answers.answer(bytesOf(question),
                        [&] { return amplitudeAbove(network, solvedGain, requiredGain); });
}

}  // namespace korvanis
