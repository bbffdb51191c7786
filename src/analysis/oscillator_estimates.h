// Estimates of the settled oscillator beyond its frequency and peak: how
// long it takes to start, and how much the diode limiter distorts.
//
// Start-up. With the amplifier's gain K a little above the gain the loop
// needs, Kn, the Wien bridge's poles sit at sigma = (K - Kn)*pi*f/s to the
// right of the axis (s = sqrt(R1*C2/(R2*C1)), 1 for equal parts): the
// envelope grows as e^(sigma*t). The diodes bring K down as the amplitude
// grows, K being the describing function N(B) of the limiter at the +
// input's peak B, so the envelope's time from B0 to B1 is the integral of
// d(ln B)/sigma(N(B)).
//
// Distortion. With a sine of peak B at the + input the output carries the
// limiter's odd harmonics d_n (n = 3, 5, ...). The bridge returns a share
// beta_n = 1/(g + j s (n - 1/n)) of each to the + input, where the amplifier
// raises it by about the loop's gain Kn again, so the output's harmonic is
// d_n/(1 - Kn*beta_n).
#pragma once

#include <optional>

#include "analysis/limiter_amplitude.h"

namespace korvanis {

struct StartUpParts {
  LimiterNetwork network;
  double frequencyHz = 0;  // the frequency the loop runs at
  double bridgeSkew = 1;   // s
  double neededGain = 3;   // Kn: the amplifier gain the loop settles at
};

// The time for the + input's peak to grow from `fromVolts` to `toVolts`;
// nothing where the small-signal gain does not exceed the gain needed (it
// never grows) or where the diodes hold the peak below `toVolts`.
std::optional<double> envelopeGrowthSeconds(const StartUpParts& parts, double fromVolts,
                                            double toVolts);

// The envelope's time constant where it settles at the + input's peak
// `settledVolts`: 1/(|dN/d ln B| * pi*f/s). Nothing where N does not fall there.
std::optional<double> envelopeTimeConstant(const StartUpParts& parts, double settledVolts);

// The longest transient the netlist and the simulation run, in cycles of
// the frequency the loop runs at, and the start-up beyond which a design
// says how long it takes.
inline constexpr int longestRunCycles = 4000;
inline constexpr double longestStartUpSeconds = 10;

// The THD of harmonics 3 to 9 (the even ones are absent: the limiter is
// symmetrical), in percent, at the + input's settled peak `inputPeakVolts`.
double limiterThdPercent(const LimiterNetwork& network, double inputPeakVolts, double bridgeGain,
                         double bridgeSkew, double neededGain);

// The diodes' spread from part to part: Is within this factor either way,
// about 30 mV of forward voltage for a 1N914.
inline constexpr double diodeSaturationSpread = 2;

}  // namespace korvanis
