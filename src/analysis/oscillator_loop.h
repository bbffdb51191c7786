// The oscillator's loop with a real op-amp: where it settles and whether it
// can start. The op-amp is the one of the realistic netlist: a single pole
// at its gain-bandwidth product over a DC gain of 100 dB, behind an input
// stage whose transconductance saturates (tanh) at the current that gives
// its slew rate.
//
// The Wien bridge returns beta = 1/(3 + j(u - 1/u)) of the output to the
// + input, u = f/f0 with f0 = 1/(2*pi*R*C). The loop settles where
// beta = 1/G + 1/A(jf): with A = A0/(1 + j f A0/GBW) that is
//   3 = a / (a^2 + b^2) and u - 1/u = -3 b / a,
//   a = 1/G + 1/A0 and b = u f0 / GBW_eff,
// so the frequency falls by about 4.5 f0/GBW, and the amplifier needs more
// gain than 3: 1/G = a - 1/A0. The diodes settle the gain there; the
// trimmer must be set above it for the oscillation to start.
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
};

struct LoopPrediction {
  bool settles = false;       // a steady state exists at some amplifier gain
  bool slewLimited = false;   // the input stage cannot deliver the slope at that peak
  double frequencyRatio = 1;  // u: the settled frequency over 1/(2*pi*R*C)
  double requiredGain = 3;    // the amplifier gain the loop settles at
  double slewRatio = 0;       // r = 2*pi*f*Vpk / SR at the settled frequency
  double effectiveGbwHz = 0;  // GBW * N(r)
};

LoopPrediction predictLoop(const LoopParts& parts);

// The loop as given and the same loop without the diodes' capacitance and
// stored charge (the op-amp's part of the shift), exactly as two
// predictLoop calls give them, sharing the work the two have in common.
struct LoopPair {
  LoopPrediction loop;
  LoopPrediction opAmpOnly;
};
LoopPair predictLoopAndOpAmpPart(const LoopParts& parts);

// The fundamental of tanh(a*sin(t)) over a sine of amplitude a: the
// describing function of the input stage times a. Rises from a to 4/pi.
double tanhFundamental(double a);

// The largest slew ratio the input stage can serve: 4/pi.
double largestSlewRatio();

}  // namespace korvanis
