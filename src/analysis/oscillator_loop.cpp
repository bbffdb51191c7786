#include "analysis/oscillator_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <numbers>

#include "analysis/complex_quotient.h"
#include "analysis/illinois_root.h"

namespace korvanis {

namespace {

constexpr int fundamentalSamples = 128;  // over one period: the sum is spectrally exact
constexpr int loopIterations = 200;
// Where the slope reaches this share of what the input stage can deliver,
// the slew rate limits the amplitude; the loop is taken as settling there.
constexpr double slewLimitedShare = 0.95;

// The fundamental of tanh(a*sin t) and its slope in a.
struct Fundamental {
  double value = 0;
  double slope = 0;
};

// sin t at the sample points.
const std::array<double, fundamentalSamples>& sines() {
  static const std::array<double, fundamentalSamples> table = [] {
    std::array<double, fundamentalSamples> values{};
    for (int k = 0; k < fundamentalSamples; ++k)
      values[static_cast<std::size_t>(k)] =
          std::sin(2 * std::numbers::pi * (k + 0.5) / fundamentalSamples);
    return values;
  }();
  return table;
}

// The fundamental's power series in a: sum over n of c_n a^(2n+1), from
// tanh's Taylor series, sum of t_n x^(2n+1), with t_0 = 1 and
// (2n+1) t_n = -(t_0 t_(n-1) + t_1 t_(n-2) + ... + t_(n-1) t_0) (tanh' is
// 1 - tanh^2), each term times the fundamental of sin^(2n+1) t, which is
// w_n = C(2n+2, n+1) / 2^(2n+1): w_0 = 1, w_n = w_(n-1) (2n+1)/(2n+2).
// It converges for a below pi/2, where tanh's nearest poles put the
// radius; with these terms the part left out is below 1e-20 of the
// fundamental and 1e-18 of its slope up to seriesFundamentalLimit, as it
// is with the first 12 up to a = 0.25 and the first 20 up to 0.5.
constexpr int fundamentalSeriesTerms = 36;
constexpr double seriesFundamentalLimit = 0.85;
constexpr std::array<double, fundamentalSeriesTerms> fundamentalSeries = [] {
  std::array<long double, fundamentalSeriesTerms> tanhTerms{};
  std::array<double, fundamentalSeriesTerms> terms{};
  long double weight = 1;
  for (std::size_t n = 0; n < fundamentalSeriesTerms; ++n) {
    if (n == 0) {
      tanhTerms[n] = 1;
    } else {
      long double sum = 0;
      for (std::size_t i = 0; i < n; ++i) sum += tanhTerms[i] * tanhTerms[n - 1 - i];
      tanhTerms[n] = -sum / static_cast<long double>(2 * n + 1);
      weight *= static_cast<long double>(2 * n + 1) / static_cast<long double>(2 * n + 2);
    }
    terms[n] = static_cast<double>(tanhTerms[n] * weight);
  }
  return terms;
}();

// The sums over the samples themselves.
Fundamental sampledFundamental(double a) {
  // Both sums are even in t about pi/2 and pi (tanh is odd and the
  // samples are placed symmetrically), so the first quarter of the period
  // gives each term four times: a quarter of the tanh evaluations.
  static_assert(fundamentalSamples % 4 == 0);
  Fundamental f;
  const auto& s = sines();
  for (std::size_t k = 0; k < fundamentalSamples / 4; ++k) {
    const double t = std::tanh(a * s[k]);
    f.value += t * s[k];
    f.slope += (1 - t * t) * s[k] * s[k];
  }
  f.value *= 8.0 / fundamentalSamples;
  f.slope *= 8.0 / fundamentalSamples;
  return f;
}

// The sums' Chebyshev interpolants over a stretch of a, from their values
// at the degree + 1 extrema of T_degree mapped onto it. Both sums are
// analytic but for poles on the imaginary axis at |a| >= pi/2, so the
// interpolants' error falls geometrically with the degree; the degrees
// below leave it below 1e-18 of either sum. The coefficients are summed in
// long double: in double their rounding, a few 1e-16 of the sums each,
// adds up at the stretch's ends to 1e-14 of the slope. What is left is
// the rounding of the values at the points and of Clenshaw's sum, within
// 1e-15 of the value and 2e-15 of the slope. Each stretch's interpolants
// are made the first time a falls into it: a few dozen sums, where a
// design's loops that reach it take hundreds.
template <std::size_t degree>
class FundamentalInterpolant {
 public:
  FundamentalInterpolant(double low, double high)
      : middle_((low + high) / 2), half_((high - low) / 2) {
    // cos(pi m / degree) for m up to 2 degree: the values of every T_k at
    // every point.
    std::array<long double, 2 * degree> cosines{};
    for (std::size_t m = 0; m < 2 * degree; ++m)
      cosines[m] = std::cos(std::numbers::pi_v<long double> * static_cast<long double>(m) /
                            static_cast<long double>(degree));
    std::array<Fundamental, degree + 1> at{};
    for (std::size_t j = 0; j <= degree; ++j)
      at[j] = sampledFundamental(middle_ + half_ * static_cast<double>(cosines[j]));
    for (std::size_t k = 0; k <= degree; ++k) {
      long double value = 0;
      long double slope = 0;
      for (std::size_t j = 0; j <= degree; ++j) {
        // The sum's first and last terms count half.
        const long double weight =
            (j == 0 || j == degree ? 0.5L : 1.0L) * cosines[j * k % (2 * degree)];
        value += weight * at[j].value;
        slope += weight * at[j].slope;
      }
      // Halved too are the first and last coefficients.
      const long double scale =
          (k == 0 || k == degree ? 1.0L : 2.0L) / static_cast<long double>(degree);
      value_[k] = static_cast<double>(value * scale);
      slope_[k] = static_cast<double>(slope * scale);
    }
  }

  // Clenshaw's sum of the series at a, within the stretch.
  Fundamental operator()(double a) const {
    const double t = (a - middle_) / half_;
    Fundamental b1, b2;
    for (std::size_t k = degree; k > 0; --k) {
      const Fundamental b{value_[k] + 2 * t * b1.value - b2.value,
                          slope_[k] + 2 * t * b1.slope - b2.slope};
      b2 = b1;
      b1 = b;
    }
    return {value_[0] + t * b1.value - b2.value, slope_[0] + t * b1.slope - b2.slope};
  }

 private:
  double middle_;
  double half_;
  std::array<double, degree + 1> value_{};
  std::array<double, degree + 1> slope_{};
};

// Where the interpolants take over from the series, and where the sums
// take over from them: the slew factor's roots reach about 3.05 at
// slewLimitedShare of the largest slew ratio.
constexpr double interpolatedFundamentalMiddle = 1.5;
constexpr double interpolatedFundamentalLimit = 3.5;

Fundamental fundamentalWithSlope(double a) {
  if (a <= seriesFundamentalLimit) {
    // Up to its limit the series gives the sums to rounding (there the
    // sums' samples are spectrally exact), for a small part of the cost.
    const double a2 = a * a;
    double value = 0;
    double slope = 0;
    for (std::size_t n = a <= 0.25 ? 12 : a <= 0.5 ? 20 : fundamentalSeriesTerms; n-- > 0;) {
      value = value * a2 + fundamentalSeries[n];
      slope = slope * a2 + static_cast<double>(2 * n + 1) * fundamentalSeries[n];
    }
    return {a * value, slope};
  }
  if (a <= interpolatedFundamentalMiddle) {
    static const FundamentalInterpolant<18> lower(seriesFundamentalLimit,
                                                  interpolatedFundamentalMiddle);
    return lower(a);
  }
  if (a <= interpolatedFundamentalLimit) {
    static const FundamentalInterpolant<26> upper(interpolatedFundamentalMiddle,
                                                  interpolatedFundamentalLimit);
    return upper(a);
  }
  return sampledFundamental(a);
}

// A point of the fundamental already worked out, kept from one slew factor
// to the next: Newton's method for a nearby r starts from it as it is.
struct Drive {
  double a = 0;  // 0 while there is none
  Fundamental at;
};

// The root a of fundamental(a) = r by the inverse of the fundamental's
// series a - a^3/4 + a^5/12 - 17a^7/576 + ... (tanh's series against the
// fundamentals of the powers of sin t). It is within 2e-15 of the root up
// to r = 0.05 and 2e-9 at r = 0.2, and never above it but by rounding: the
// terms left out are positive.
double seriesRoot(double r) {
  const double r2 = r * r;
  return r * (1 + r2 * (1.0 / 4 + r2 * (5.0 / 48 + r2 * (29.0 / 576 + r2 * (301.0 / 11520)))));
}
// Up to this slew ratio the series is as close to the root as Newton's
// method comes, and no evaluation is needed.
constexpr double seriesSlewRatio = 0.05;
// Up to this one Newton's method from the series needs an evaluation or
// two; from a point evaluated for an r some way off it may need more.
constexpr double seriesStartSlewRatio = 0.2;

// The input stage's describing function at slew ratio r: the factor on the
// gain-bandwidth, or 0 when the stage cannot deliver r. The fundamental is
// concave and below a, so a tangent step from anywhere lands at or below
// the root, and from below Newton's method climbs to it. `drive`, the last
// point evaluated for a nearby r, serves the first step without a new
// evaluation; once the loop has settled, its r moves so little that this
// step is all it needs.
double slewFactor(double r, Drive& drive) {
  if (r <= seriesSlewRatio) return r > 0 ? r / seriesRoot(r) : 1;
  if (r >= largestSlewRatio()) return 0;
  // Newton's step from the point evaluated last. One of at most 1e-7 of a
  // settles the root: the error after it is at most about 1.6 (step/a)^2
  // of a, below 2e-14 of a, and the step that would confirm it is not worth
  // its evaluation.
  const auto tangentStep = [&] { return (drive.at.value - r) / drive.at.slope; };
  const auto settled = [](double size, double a) { return std::abs(size) <= 1e-7 * a; };
  // Newton's method starts from the series where there is no point yet, or
  // up to seriesStartSlewRatio where the last point does not settle it.
  if (drive.a <= 0 ||
      (r <= seriesStartSlewRatio && !(drive.at.slope > 0 && settled(tangentStep(), drive.a))))
    drive = {seriesRoot(r), fundamentalWithSlope(seriesRoot(r))};
  double a = drive.a;
  for (int i = 0; i < 100; ++i) {
    if (drive.at.slope <= 0) return 0;
    const double next = tangentStep();
    // The root lies above r (the fundamental is below a): a step from
    // above that overshoots further is taken back to r.
    a = std::max(drive.a - next, r);
    if (settled(next, a)) break;
    drive = {a, fundamentalWithSlope(a)};
  }
  return r / a;
}

}  // namespace

double currentLimitFactor(double k) {
  if (!(k < 1)) return HUGE_VAL;
  if (k < 0.2) return 1;  // below 1e-6 of a difference
  // x(i) = i/(1 - i^8)^(1/8), the inverse of the limit, summed over a
  // quarter period at the midpoints.
  constexpr int points = 32;
  // The midpoints' sines, the same for every k: worked out once.
  static const std::array<double, points> sines = [] {
    std::array<double, points> at{};
    for (int j = 0; j < points; ++j)
      at[static_cast<std::size_t>(j)] = std::sin((j + 0.5) * std::numbers::pi / 2 / points);
    return at;
  }();
  double sum = 0;
  for (const double s : sines) {
    const double i = k * s;
    const double i2 = i * i;
    sum += i / std::pow(1 - i2 * i2 * i2 * i2, 0.125) * s;
  }
  return 2 * sum / points / k;
}

double largestSlewRatio() {
  return 4 / std::numbers::pi;
}

double tanhFundamental(double a) {
  return fundamentalWithSlope(a).value;
}

double tanhFundamentalSlope(double a) {
  return fundamentalWithSlope(a).slope;
}

namespace {

using Complex = std::complex<double>;

// The bridge's admittance at u: the output drives R1 and C1 in series
// into R2 || C2. The quotients are std::complex's, to the bit.
Complex bridgeAdmittance(const LoopParts& parts, double u) {
  const double omega = 2 * std::numbers::pi * u * parts.wienHz;
  const Circuit& c = parts.circuit;
  const Complex one = 1.0;
  const Complex series = c.r1 + complexQuotient(one, Complex(0, omega * c.c1));
  const Complex shunt = complexQuotient(c.r2, Complex(1, omega * c.r2 * c.c2));
  return complexQuotient(one, series + shunt);
}

// 1 + Ro Y with the bridge's admittance `bridge` at the frequency.
OutputLoading loadingWith(const LoopParts& parts, Complex bridge, double gain, double gainLag) {
  const Circuit& c = parts.circuit;
  // The gain network carries the output over G*R4 to ground.
  Complex admittance = bridge + complexQuotient(1.0, Complex(gain, gainLag) * c.r4);
  if (c.loadOhms) admittance += 1 / *c.loadOhms;
  const Complex m = 1.0 + parts.outputOhms * admittance;
  return {m.real(), m.imag()};
}

// The bridge's admittance at a pass's u, which the slew ratio's swing and
// the op-amp's loading there both take (0 without an output resistance,
// where neither does).
Complex bridgeAt(const LoopParts& parts, double u) {
  return parts.outputOhms == 0 ? Complex() : bridgeAdmittance(parts, u);
}

// The gain node's swing over the output's at u (`bridge` there), with the
// gain network taken at the bridge's own gain: the same for any diode
// capacitance, so that the loop and its op-amp part share their first
// pass.
double swingFactorAt(const LoopParts& parts, Complex bridge) {
  if (parts.outputOhms == 0) return 1;
  const OutputLoading m = loadingWith(parts, bridge, parts.bridgeGain, 0);
  return std::hypot(m.real, m.imag);
}

double slewRatioAt(const LoopParts& parts, double u, Complex bridge) {
  const double frequency = u * parts.wienHz;
  const double omega = 2 * std::numbers::pi * frequency;
  return omega * parts.peakVolts * swingFactorAt(parts, bridge) / parts.slewRateVoltsPerSecond;
}

// The input stage's state at the loop's first pass, u = 1: the same for any
// diode capacitance and charge, so two loops that differ only there share
// it. Worked out when a loop first needs it.
class FirstPass {
 public:
  explicit FirstPass(const LoopParts& parts) : parts_(parts) {}

  // The slew factor at r(1); `drive` is where the next pass's Newton
  // iteration starts.
  double factor(Drive& drive) {
    if (!known_) {
      const double r = slewRatioAt(parts_, 1, bridgeAt(parts_, 1));
      factor_ = slewFactor(std::min(r, slewLimitedShare * largestSlewRatio()), drive_);
      known_ = true;
    }
    drive = drive_;
    return factor_;
  }

 private:
  const LoopParts& parts_;
  bool known_ = false;
  double factor_ = 1;
  Drive drive_;
};

// What one pass of the loop carries to the next.
struct LoopState {
  double u = 1;
  double gain = bridgeLoss;  // the real part of G the loop settles at
};

LoopState firstState(const LoopParts& parts) {
  return {1, parts.bridgeGain};
}

// The gain network's lag at a state: the diodes' capacitance across what is
// left of R3 at the settled gain.
struct GainLag {
  double gain = 0;     // Im(G)
  double inverse = 0;  // Im(1/G)
};

GainLag gainLagAt(const LoopParts& parts, const LoopState& state) {
  // Without capacitance or charge there is none (and the sums below give
  // exactly 0).
  if (parts.diodeCapacitanceFarads == 0 && parts.diodeTransitSeconds == 0) return {};
  // R3' is what leaves Re(G) at the settled gain: R3'/(1 + k^2) = (G - 1) R4
  // less the series feedback, k = w R3' C. The stored charge Tt * i adds
  // Tt times the diodes' conductance, the part of R3 they bypass.
  const Circuit& network = parts.circuit;
  const double series = network.r6 + network.trimmerSetting * network.r5;
  const double omega = 2 * std::numbers::pi * state.u * parts.wienHz;
  const double gain = state.gain;
  const double resistive = std::max((gain - 1) * network.r4 - series, 0.0);
  double r3 = std::min(resistive, network.r3);
  double k = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const double conductance = r3 > 0 ? std::max(1 / r3 - 1 / network.r3, 0.0) : 0;
    k = omega * r3 * (parts.diodeCapacitanceFarads + parts.diodeTransitSeconds * conductance);
    r3 = std::min(resistive * (1 + k * k), network.r3);
  }
  GainLag lag;
  lag.gain = -r3 * k / (1 + k * k) / network.r4;
  lag.inverse = -lag.gain / (gain * gain + lag.gain * lag.gain);
  return lag;
}

// b = Im(1/A) + Im(1/G): the bridge can lead it while 1/g^2 - 4b^2 >= 0.
double leadDiscriminant(const LoopParts& parts, double b) {
  return 1 / (parts.bridgeGain * parts.bridgeGain) - 4 * b * b;
}

// 1/A at the output, (1 + Ro Y)(1/A0 + j u f0/GBW), at `state` (`bridge`
// the bridge's admittance at its u).
struct InverseGain {
  double real = 0;
  double imag = 0;
  double loading = 1;  // |1 + Ro Y|
};
InverseGain inverseGainAt(const LoopParts& parts, double gbw, const GainLag& lag,
                          const LoopState& state, Complex bridge) {
  const double v = state.u * parts.wienHz / gbw;
  if (parts.outputOhms == 0) return {1 / openLoopGain, v, 1};
  const OutputLoading m = loadingWith(parts, bridge, state.gain, lag.gain);
  return {m.real / openLoopGain - m.imag * v, m.real * v + m.imag / openLoopGain,
          std::hypot(m.real, m.imag)};
}

// One pass: the loop's figures at `state` with the gain-bandwidth `gbw`
// there, into `loop`, and the state they lead to; false where the loop
// cannot settle at that state. `bridge` is the bridge's admittance at the
// state's u.
bool settleOnce(const LoopParts& parts, double gbw, const GainLag& lag, LoopState& state,
                LoopPrediction& loop, Complex bridge) {
  const InverseGain opAmp = inverseGainAt(parts, gbw, lag, state, bridge);
  const double b = opAmp.imag + lag.inverse;
  const double discriminant = leadDiscriminant(parts, b);
  if (discriminant < 0) return false;  // more lag than the bridge can lead
  const double a = (1 / parts.bridgeGain + std::sqrt(discriminant)) / 2;
  const double inverse = a - opAmp.real;  // Re(1/G) = Gr / (Gr^2 + Gi^2)
  if (!(inverse > 0)) return false;
  const double d = 1 / (inverse * inverse) - 4 * lag.gain * lag.gain;
  if (d < 0) return false;
  state.gain = (1 / inverse + std::sqrt(d)) / 2;
  const double c = parts.bridgeGain * b / (a * parts.bridgeSkew);
  state.u = (-c + std::sqrt(c * c + 4)) / 2;
  loop.effectiveGbwHz = gbw;
  loop.requiredGain = state.gain;
  loop.loadingMagnitude = opAmp.loading;
  return true;
}

// Where the passes do not close in (near the slew limit they can swing
// between two states for ever, one slew factor too low and the other too
// high), the steady state is sought directly: the u where one pass from u,
// with the gain settled at u, returns u. One pass lowers u where it starts
// above the steady state and raises it below, so the residual F(u) - u is
// bracketed between the lowest u the passes reached (halved until F
// rises above it) and 1, where every pass lowers u.
//
// The state the pass from u leads to, with the gain settled at u (the gain
// moves only the diodes' lag, so a few passes at fixed u settle it); false
// where the loop cannot settle there.
//
// `drive` is where the slew factor's Newton iteration starts and `gain`
// where the gain's passes do: a fresh point and the bridge's own gain for
// every pass, or those the pass before left where the passes are nearby
// (the search's), which takes far fewer evaluations to the same root.
bool passWithSettledGain(const LoopParts& parts, double u, LoopState& next, LoopPrediction& loop,
                         Drive& drive, double gain) {
  const Complex bridge = bridgeAt(parts, u);
  const double r = slewRatioAt(parts, u, bridge);
  const double gbw =
      parts.gbwHz * slewFactor(std::min(r, slewLimitedShare * largestSlewRatio()), drive);
  LoopState state{u, gain};
  for (int pass = 0; pass < 100; ++pass) {
    next = state;
    if (!settleOnce(parts, gbw, gainLagAt(parts, state), next, loop, bridge)) return false;
    if (std::abs(next.gain - state.gain) <= 1e-14 * next.gain) break;
    state.gain = next.gain;
  }
  loop.slewRatio = r;
  loop.slewLimited = r >= slewLimitedShare * largestSlewRatio();
  return true;
}

// The steady state between `lowest` and 1, or a loop that does not settle
// where there is none there. With `carry`, each pass's slew factor and gain
// start from the point and the gain the one before it reached.
LoopPrediction searchSteadyState(const LoopParts& parts, double lowest, bool carry = false) {
  LoopPrediction loop;
  LoopState next;
  Drive carried;
  double carriedGain = parts.bridgeGain;
  const auto pass = [&](double u) {
    if (!carry) {
      Drive fresh;
      return passWithSettledGain(parts, u, next, loop, fresh, parts.bridgeGain);
    }
    const bool settles = passWithSettledGain(parts, u, next, loop, carried, carriedGain);
    if (settles) carriedGain = next.gain;
    return settles;
  };
  // Where a pass cannot settle, the lag is too much for the bridge: that
  // is above the steady state, as where a pass lowers u.
  const auto residual = [&](double u) { return pass(u) ? next.u - u : -1.0; };
  double low = lowest;
  double atLow = residual(low);
  for (int i = 0; i < 60 && atLow <= 0; ++i) atLow = residual(low /= 2);
  const double atOne = residual(1);
  if (!(atLow > 0) || !(atOne <= 0)) return {};
  const double u = illinoisRoot(residual, low, atLow, 1, atOne, {200, 1e-15, 1e-15}, (low + 1) / 2);
  // Only a state that one pass returns is reported as settled.
  if (!pass(u) || !(std::abs(next.u - u) <= 1e-12)) return {};
  loop.frequencyRatio = u;
  loop.settles = true;
  return loop;
}

// The passes close in on the loop's steady state geometrically: each step
// of u is about q times the one before. Where |q| stays below this, the
// rest of the way, the series step * (q + q^2 + ...), is taken at once
// (Aitken's extrapolation); the passes alone would take at most a hundred
// passes there, so the jumps reach the steady state they would reach.
constexpr double extrapolatedContraction = 0.75;
// Before the first jump, two successive ratios must agree this closely:
// far from the steady state the passes are not yet geometric.
constexpr double steadyRatio = 0.1;

// The loop settles where a pass returns the state it starts from: where u
// moves by less than 1e-12 (and, once the passes have jumped, the gain by
// less than 1e-12 of itself). With `extrapolate`, every second pass jumps
// ahead by the series its last two steps begin, which takes far fewer
// passes and slew factors to the same steady state. Where the jumps would
// leave the passes (a ratio beyond the limit after a jump, a state that
// cannot settle, no convergence), the loop is worked out again by passes
// alone: their verdict stands.
//
// With `searchSwings`, passes that swing about the steady state (each step
// at least swingRatio of the one before, against it, for swingPasses passes
// in a row: near the slew limit they settle into two states, not one) hand
// over to the search at once; every search then carries its slew factors
// and gains from pass to pass. Where that search finds no steady state,
// the passes run on as without.
constexpr double swingRatio = 0.7;
constexpr int swingPasses = 3;

LoopPrediction iterateLoop(const LoopParts& parts, FirstPass& first, bool extrapolate,
                           bool searchSwings = false) {
  LoopPrediction loop;
  LoopState state = firstState(parts);
  Drive drive;  // the input stage's point, from one pass to the next
  bool jumped = false;
  double lastStep = 0;      // u's step in the pass before, 0 after a jump
  double lastRatio = 0;     // the ratio of the two steps before that, 0 if none
  double lowest = state.u;  // the lowest u the passes reached
  int swings = 0;           // passes in a row that swung back by swingRatio
  for (int i = 0; i < loopIterations; ++i) {
    const Complex bridge = bridgeAt(parts, state.u);
    const double r = slewRatioAt(parts, state.u, bridge);
    loop.slewRatio = r;
    loop.slewLimited = r >= slewLimitedShare * largestSlewRatio();
    const GainLag lag = gainLagAt(parts, state);
    double factor = 1;
    if (i > 0) {
      factor = slewFactor(std::min(r, slewLimitedShare * largestSlewRatio()), drive);
    } else {
      // Less gain-bandwidth only adds lag: a loop that cannot settle with
      // all of it needs no slew factor to tell.
      if (leadDiscriminant(
              parts, inverseGainAt(parts, parts.gbwHz, lag, state, bridge).imag + lag.inverse) < 0)
        return loop;
      factor = first.factor(drive);
    }
    const LoopState before = state;
    // A pass that cannot settle with the slew factor of its state (the
    // loop could with the whole gain-bandwidth, as the first pass found)
    // starts where the slope is too steep for the input stage: the steady
    // state, if any, lies lower, where the search finds it.
    if (!settleOnce(parts, parts.gbwHz * factor, lag, state, loop, bridge))
      return jumped ? iterateLoop(parts, first, false, searchSwings)
                    : searchSteadyState(parts, before.u, searchSwings);
    lowest = std::min(lowest, state.u);
    const double step = state.u - before.u;
    const bool gainSettled = !jumped || std::abs(state.gain - before.gain) < 1e-12 * state.gain;
    if (std::abs(step) < 1e-12 && gainSettled) {
      loop.frequencyRatio = state.u;
      loop.settles = true;
      return loop;
    }
    if (searchSwings && !jumped && lastStep != 0) {
      swings = step / lastStep <= -swingRatio ? swings + 1 : 0;
      if (swings >= swingPasses) {
        const LoopPrediction searched = searchSteadyState(parts, lowest, true);
        if (searched.settles) return searched;
        return iterateLoop(parts, first, extrapolate);
      }
    }
    if (extrapolate && lastStep != 0) {
      const double ratio = step / lastStep;
      const bool steady = jumped || (lastRatio != 0 &&
                                     std::abs(ratio - lastRatio) <= steadyRatio * std::abs(ratio));
      if (std::abs(ratio) >= extrapolatedContraction) {
        if (jumped) return iterateLoop(parts, first, false, searchSwings);
      } else if (steady) {
        // The gain closes in by the same ratio.
        const double rest = ratio / (1 - ratio);
        state.u += step * rest;
        state.gain += (state.gain - before.gain) * rest;
        jumped = true;
        lastStep = 0;
        continue;
      }
      lastRatio = ratio;
    }
    lastStep = step;
  }
  if (jumped) return iterateLoop(parts, first, false, searchSwings);
  return searchSteadyState(parts, lowest, searchSwings);
}

}  // namespace

OutputLoading outputLoading(const LoopParts& parts, double u, double gain, double gainLag) {
  if (parts.outputOhms == 0) return {};
  return loadingWith(parts, bridgeAdmittance(parts, u), gain, gainLag);
}

LoopPrediction predictLoop(const LoopParts& parts) {
  FirstPass first(parts);
  return iterateLoop(parts, first, true);
}

LoopPrediction predictLoopSearchingSwings(const LoopParts& parts) {
  FirstPass first(parts);
  return iterateLoop(parts, first, true, true);
}

LoopPair predictLoopAndOpAmpPart(const LoopParts& parts) {
  FirstPass first(parts);
  LoopParts opAmpOnly = parts;
  opAmpOnly.diodeCapacitanceFarads = 0;
  opAmpOnly.diodeTransitSeconds = 0;
  return {iterateLoop(parts, first, true), iterateLoop(opAmpOnly, first, true)};
}

}  // namespace korvanis
