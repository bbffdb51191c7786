// The oscillator's loop with a real op-amp: where it settles and whether it
// can start. The op-amp is the one of the realistic netlist: a single pole
// at its gain-bandwidth product over a DC gain of 100 dB, behind an input
// stage whose transconductance saturates (tanh) at the current that gives
// its slew rate.
//
// The Wien bridge returns beta = 1/(g + j s (u - 1/u)) of the output to the
// + input, u = f/f0 with f0 = 1/(2*pi*sqrt(R1*R2*C1*C2)), g = 1 + R1/R2 +
// C2/C1 its own loss (3 for equal parts) and s = sqrt(R1*C2/(R2*C1)) (1 for
// equal parts). The loop settles where beta = 1/G + 1/A(jf): with
// A = A0/(1 + j f A0/GBW) that is
//   g = a / (a^2 + b^2) and s (u - 1/u) = -g b / a,
//   a = 1/G + 1/A0 and b = u f0 / GBW_eff,
// so the frequency falls by about 4.5 f0/GBW (equal parts), and the
// amplifier needs more gain than g: 1/G = a - 1/A0. The diodes settle the
// gain there; the trimmer must be set above it for the oscillation to start.
//
// The op-amp's open-loop output resistance Ro drives the output's load Y
// (the bridge, the gain network, any load): the amplifier's gain at the
// output is A/(1 + Ro Y), so 1/A becomes (1 + Ro Y)/A. Against the tens of
// ohms the bridge presents in low-impedance designs that multiplies the
// op-amp's lag, and with it the frequency's fall, by up to about two. The
// gain node swings |1 + Ro Y| times the output, which the slew ratio takes.
//
// The input stage carries the error voltage f/GBW * Vpk; against its linear
// range SR/(2*pi*GBW) that is r = 2*pi*f*Vpk/SR, the slew ratio. Its
// describing function lowers the effective gain-bandwidth to GBW * N(r);
// at r of 4/pi and above the stage cannot deliver the slope at all: the
// slew rate, not the diodes, then limits the amplitude.
//
// The limiting diodes' capacitance across R3 makes the gain network's gain
// G complex, with a lag that lowers the frequency as the op-amp's does:
// with R3 reduced to the R3' that the settled gain leaves (the diodes
// conduct on the peaks), Im(G) = -R3'^2 w Cd / (1 + (w R3' Cd)^2) / R4, and
// the loop's condition becomes beta = 1/G + 1/A with 1/G complex.
#pragma once

#include "design/circuit.h"

namespace korvanis {

// The open-loop DC gain of the realistic op-amp model.
inline constexpr double openLoopGain = 1e5;

// What the loop is made of.
struct LoopParts {
  double wienHz = 0;  // 1/(2*pi*R*C) of the chosen parts
  double gbwHz = 0;
  double slewRateVoltsPerSecond = 0;
  double peakVolts = 0;               // the settled output peak
  Circuit circuit;                    // its gain network R3 to R6 and the trimmer's setting x
  double diodeCapacitanceFarads = 0;  // both diodes together, across R3
  double diodeTransitSeconds = 0;     // their transit time: stored charge Tt * i
  // The bridge: its own loss g = 1 + R1/R2 + C2/C1 and s = sqrt(R1*C2/(R2*C1)).
  double bridgeGain = bridgeLoss;
  double bridgeSkew = 1;
  // The op-amp's open-loop output resistance, into the circuit's bridge
  // R1 to C2, its gain network and its load (read only where it is not 0).
  double outputOhms = 0;
};

// 1 + Ro Y at frequency ratio u for an amplifier gain `gain` (real part)
// and `gainLag` (its imaginary part, the diodes' lag): how much more the
// op-amp's gain node must deliver than the output shows. Exactly 1 without
// an output resistance.
struct OutputLoading {
  double real = 1;
  double imag = 0;
};
OutputLoading outputLoading(const LoopParts& parts, double u, double gain, double gainLag = 0);

struct LoopPrediction {
  bool settles = false;         // a steady state exists at some amplifier gain
  bool slewLimited = false;     // the input stage cannot deliver the slope at that peak
  double frequencyRatio = 1;    // u: the settled frequency over 1/(2*pi*R*C)
  double requiredGain = 3;      // the amplifier gain the loop settles at
  double loadingMagnitude = 1;  // |1 + Ro Y| there: the gain node's swing over the output's
  double slewRatio = 0;         // r = 2*pi*f*Vpk / SR at the settled frequency
  double effectiveGbwHz = 0;    // GBW * N(r)
};

LoopPrediction predictLoop(const LoopParts& parts);

// The same loop, with passes that swing about the steady state (near the
// slew limit they can alternate between two states for their whole count)
// handed to the direct search for it early, and each search's passes
// started from the slew factor's point and the gain the one before reached:
// the same steady state to within the passes' 1e-12, in a fraction of the
// slew factors. Where the search finds none, the passes decide as in
// predictLoop.
LoopPrediction predictLoopSearchingSwings(const LoopParts& parts);

// The loop as given and the same loop without the diodes' capacitance and
// stored charge (the op-amp's part of the shift), exactly as two
// predictLoop calls give them, sharing the work the two have in common.
struct LoopPair {
  LoopPrediction loop;
  LoopPrediction opAmpOnly;
};
LoopPair predictLoopAndOpAmpPart(const LoopParts& parts);

// The output stage's current limit, I = Imax x/(1 + x^8)^(1/8) with
// x = V/(Ro Imax) (the netlist's), is linear through Ro at small currents
// and stiffens towards Imax: with a sine of peak k*Imax through it the
// fundamental of the voltage across it is Ro*k*Imax times this factor, 1
// at small k and rising steeply towards k = 1 (infinite there and above).
double currentLimitFactor(double k);

// The fundamental of tanh(a*sin(t)) over a sine of amplitude a: the
// describing function of the input stage times a. Rises from a to 4/pi.
double tanhFundamental(double a);
// Its slope in a: 1 at a = 0, falling towards 0.
double tanhFundamentalSlope(double a);

// The largest slew ratio the input stage can serve: 4/pi.
double largestSlewRatio();

}  // namespace korvanis
