// The engineering core as the web build compiles it, linked and run once
// under node: the example design's review against an op-amp, which must
// find the chosen parts' frequency and settle at a peak.
#include <cmath>
#include <cstdio>

#include "analysis/design_review.h"
#include "support/example_design.h"

int main() {
  using namespace korvanis;
  OpAmp opAmp;
  opAmp.name = "NE5534";
  opAmp.gbwHz = 10e6;
  opAmp.slewRateVoltsPerSecond = 13e6;
  opAmp.outputCurrentAmps = 38e-3;
  opAmp.swingToPositiveRailVolts = 1.5;
  opAmp.swingToNegativeRailVolts = 1.5;
  opAmp.supplyMinVolts = 3;
  opAmp.supplyMaxVolts = 20;
  ReviewOptions options;
  options.netlist = true;
  const DesignReview review = reviewDesign(exampleCircuit(), opAmp, options, {});
  const bool frequency = std::abs(review.check.actualFrequencyHz - 1026.144) < 0.01;
  const bool peak = review.tolerance.predictedPeakVolts.has_value();
  const bool netlist = review.netlist && review.netlist->find("\n.end\n") != std::string::npos;
  std::printf("frequency %.3f Hz, peak %s, netlist %s\n", review.check.actualFrequencyHz,
              peak ? "predicted" : "missing", netlist ? "written" : "missing");
  return frequency && peak && netlist ? 0 : 1;
}
