// The improved design of a calculated circuit (--improve), for the same
// frequency, supply and op-amp, with the checks the calculated one gets:
// whether the op-amp can serve the frequency at all, the search, its
// design check, tolerance analysis and engineer's check.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/engineering_check.h"
#include "analysis/improved_design.h"
#include "analysis/opamp.h"
#include "analysis/spice/simulation.h"
#include "analysis/tolerance_analysis.h"
#include "design/circuit.h"
#include "design/design_check.h"
#include "design/fixed_part.h"
#include "design/standard_value_table.h"

namespace korvanis {

// What the improved design is asked for.
struct ImproveOptions {
  bool improve = false;
  std::string capacitorSeries = "E12";   // E6, E12 or E24
  std::optional<double> amplitudeVolts;  // default: the panel's output peak
  // A bridge part to keep, in ohms or farads (--resistor, --capacitor).
  std::optional<BridgePart> fixedPart;
  double fixedValue = 0;
  // Only what a comparison with the calculated design reads: the design,
  // its worst case and the engineer's figures, without the check's
  // warnings and estimates (a refusal then gives no words of the check).
  bool figuresOnly = false;
};

struct ImprovedReview {
  ImprovedDesign design;
  OpAmp opAmp;  // IC1, with the options' figures, as the calculated design's
  std::string capacitorSeries;
  double amplitudeVolts = 0;
  // Why the op-amp cannot serve the frequency, when it cannot, and a part
  // of the op-amp table that can (empty when none can).
  std::optional<std::string> opAmpShortfall;
  std::string suggestedOpAmp;

  // When a design was found: the improved circuit, its trimmer at the
  // start-up gain and its output peak the predicted one to the millivolt,
  // as the parts list shows it; the peak its netlist and simulation are
  // measured against; and the calculated design's checks applied to it.
  Circuit circuit;
  double netlistPeakVolts = 0;
  DesignCheck check;
  std::optional<ToleranceAnalysis> tolerance;
  std::optional<EngineeringCheck> engineering;  // warnings included
  // Its netlist run in ngspice's library (--simulate).
  std::optional<SimulationResult> simulation;

  [[nodiscard]] bool found() const { return design.found && !opAmpShortfall; }
  // The reason there is no improved design.
  [[nodiscard]] std::string reason() const;
};

// Why `opAmp` cannot carry an oscillator of `frequencyHz` at `peakVolts` on
// ±`supplyVolts`, or nothing: the gain-bandwidth pulls the frequency down
// by more than 5 % (about 4.5·f/GBW), the slope 2π·f·Vpk needs more than
// half the slew rate, or the peak plus the swing limit passes the rail.
std::optional<std::string> opAmpShortfall(const OpAmp& opAmp, double frequencyHz, double peakVolts,
                                          double supplyVolts);

// The improved design of the `calculated` circuit, for `opAmp` chosen from
// `table`; `checkedOpAmp` is the one its engineer's check uses (the same,
// or the idealised amplifier). Reads the series tables through `tables`
// (failures are the table service's).
ImprovedReview reviewImprovedDesign(const Circuit& calculated, const OpAmp& opAmp,
                                    const OpAmp& checkedOpAmp, const std::vector<OpAmp>& table,
                                    const AnalysisOptions& analysis,
                                    const ImproveOptions& improvement, StandardValueTable& tables);

}  // namespace korvanis
