#include "analysis/oscillator_loop.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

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

Fundamental fundamentalWithSlope(double a) {
  // Both sums are even in t about pi/2 and pi (tanh is odd and the
  // samples are placed symmetrically), so the first quarter of the period
  // gives each term four times: a quarter of the tanh evaluations, which
  // dominate a design's time.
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

// A point of the fundamental already worked out, kept from one slew factor
// to the next: Newton's method for a nearby r starts from it as it is.
struct Drive {
  double a = 0;  // 0 while there is none
  Fundamental at;
};

// The input stage's describing function at slew ratio r: the factor on the
// gain-bandwidth, or 0 when the stage cannot deliver r. The fundamental is
// concave and below a, so a tangent step from anywhere lands at or below
// the root, and from below Newton's method climbs to it. `drive`, the last
// point evaluated for a nearby r, serves the first step without a new
// evaluation; once the loop has settled, its r moves so little that no
// step needs one.
double slewFactor(double r, Drive& drive) {
  if (r < 1e-3) return 1 - r * r / 4;  // tanh(x) = x - x^3/3: N = 1 - r^2/4
  if (r >= largestSlewRatio()) return 0;
  if (drive.a <= 0) drive = {r, fundamentalWithSlope(r)};
  double a = drive.a;
  for (int i = 0; i < 100; ++i) {
    const Fundamental& f = drive.at;
    if (f.slope <= 0) return 0;
    const double step = (f.value - r) / f.slope;
    // The root lies above r (the fundamental is below a): a step from
    // above that overshoots further is taken back to r.
    a = std::max(drive.a - step, r);
    // The error after a step is at most about 1.6 (step/a)^2 of a, below
    // 2e-14 of a here: the step that would confirm it is not worth its
    // evaluation.
    if (std::abs(step) <= 1e-7 * a) break;
    drive = {a, fundamentalWithSlope(a)};
  }
  return r / a;
}

}  // namespace

double largestSlewRatio() {
  return 4 / std::numbers::pi;
}

double tanhFundamental(double a) {
  return fundamentalWithSlope(a).value;
}

namespace {

// The input stage's state at the loop's first pass, u = 1: the same for any
// diode capacitance and charge, so two loops that differ only there share it.
struct FirstPass {
  double factor = 1;  // the slew factor at r(1)
  Drive drive;        // where the next pass's Newton iteration starts
};

double slewRatioAt(const LoopParts& parts, double u) {
  const double frequency = u * parts.wienHz;
  const double omega = 2 * std::numbers::pi * frequency;
  return omega * parts.peakVolts / parts.slewRateVoltsPerSecond;
}

FirstPass firstPass(const LoopParts& parts) {
  FirstPass first;
  const double r = slewRatioAt(parts, 1);
  first.factor = slewFactor(std::min(r, slewLimitedShare * largestSlewRatio()), first.drive);
  return first;
}

// What one pass of the loop carries to the next.
struct LoopState {
  double u = 1;
  double gain = bridgeLoss;  // the real part of G the loop settles at
};

// One pass: the loop's figures at `state` with the input stage's factor
// there, into `loop`, and the state they lead to; false where the loop
// cannot settle at that state.
bool settleOnce(const LoopParts& parts, double factor, LoopState& state, LoopPrediction& loop) {
  const GainNetwork& network = parts.network;
  const double series = network.r6 + parts.trimmerSetting * network.r5;
  const double frequency = state.u * parts.wienHz;
  const double omega = 2 * std::numbers::pi * frequency;
  const double gbw = parts.gbwHz * factor;

  // The gain network's lag: the diodes' capacitance across what is left
  // of R3 at the settled gain.
  // R3' is what leaves Re(G) at the settled gain: R3'/(1 + k^2) = (G - 1) R4
  // less the series feedback, k = w R3' C. The stored charge Tt * i adds
  // Tt times the diodes' conductance, the part of R3 they bypass.
  const double gain = state.gain;
  const double resistive = std::max((gain - 1) * network.r4 - series, 0.0);
  double r3 = std::min(resistive, network.r3);
  double k = 0;
  for (int pass = 0; pass < 3; ++pass) {
    const double conductance = r3 > 0 ? std::max(1 / r3 - 1 / network.r3, 0.0) : 0;
    k = omega * r3 * (parts.diodeCapacitanceFarads + parts.diodeTransitSeconds * conductance);
    r3 = std::min(resistive * (1 + k * k), network.r3);
  }
  const double gainLag = -r3 * k / (1 + k * k) / network.r4;               // Im(G)
  const double inverseLag = -gainLag / (gain * gain + gainLag * gainLag);  // Im(1/G)

  const double b = frequency / gbw + inverseLag;
  const double discriminant = 1.0 / 9 - 4 * b * b;
  if (discriminant < 0) return false;  // more lag than the bridge can lead
  const double a = (1.0 / 3 + std::sqrt(discriminant)) / 2;
  const double inverse = a - 1 / openLoopGain;  // Re(1/G) = Gr / (Gr^2 + Gi^2)
  const double d = 1 / (inverse * inverse) - 4 * gainLag * gainLag;
  if (d < 0) return false;
  state.gain = (1 / inverse + std::sqrt(d)) / 2;
  const double c = 3 * b / a;
  state.u = (-c + std::sqrt(c * c + 4)) / 2;
  loop.effectiveGbwHz = gbw;
  loop.requiredGain = state.gain;
  return true;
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
LoopPrediction iterateLoop(const LoopParts& parts, const FirstPass& first, bool extrapolate) {
  LoopPrediction loop;
  LoopState state;
  Drive drive = first.drive;  // the input stage's point, from one pass to the next
  bool jumped = false;
  double lastStep = 0;   // u's step in the pass before, 0 after a jump
  double lastRatio = 0;  // the ratio of the two steps before that, 0 if none
  for (int i = 0; i < loopIterations; ++i) {
    const double r = slewRatioAt(parts, state.u);
    loop.slewRatio = r;
    loop.slewLimited = r >= slewLimitedShare * largestSlewRatio();
    const double factor =
        i == 0 ? first.factor
               : slewFactor(std::min(r, slewLimitedShare * largestSlewRatio()), drive);
    const LoopState before = state;
    if (!settleOnce(parts, factor, state, loop))
      return jumped ? iterateLoop(parts, first, false) : loop;
    const double step = state.u - before.u;
    const bool gainSettled = !jumped || std::abs(state.gain - before.gain) < 1e-12 * state.gain;
    if (std::abs(step) < 1e-12 && gainSettled) {
      loop.frequencyRatio = state.u;
      loop.settles = true;
      return loop;
    }
    if (extrapolate && lastStep != 0) {
      const double ratio = step / lastStep;
      const bool steady = jumped || (lastRatio != 0 &&
                                     std::abs(ratio - lastRatio) <= steadyRatio * std::abs(ratio));
      if (std::abs(ratio) >= extrapolatedContraction) {
        if (jumped) return iterateLoop(parts, first, false);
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
  if (jumped) return iterateLoop(parts, first, false);
  loop.frequencyRatio = state.u;
  loop.settles = true;
  return loop;
}

}  // namespace

LoopPrediction predictLoop(const LoopParts& parts) {
  return iterateLoop(parts, firstPass(parts), true);
}

LoopPair predictLoopAndOpAmpPart(const LoopParts& parts) {
  const FirstPass first = firstPass(parts);
  LoopParts opAmpOnly = parts;
  opAmpOnly.diodeCapacitanceFarads = 0;
  opAmpOnly.diodeTransitSeconds = 0;
  return {iterateLoop(parts, first, true), iterateLoop(opAmpOnly, first, true)};
}

}  // namespace korvanis
