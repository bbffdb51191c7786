// `korvanis design --improve`: the improved design of the same frequency,
// supply and op-amp, with the checks of the calculated one, as text, as
// the JSON object "improved" and as the bill of materials.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "analysis/engineering_check.h"
#include "analysis/improved_design.h"
#include "analysis/opamp.h"
#include "analysis/simulation.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/netlist.h"
#include "cli/tolerance_report.h"
#include "design/design_check.h"
#include "output/results_panel.h"
#include "shell/design_state.h"

namespace korvanis {

struct ImprovedReport {
  ImprovedDesign design;
  std::string capacitorSeries;
  double amplitudeVolts = 0;
  // Why the op-amp cannot serve the frequency, when it cannot, and a part
  // of the op-amp table that can (empty when none can).
  std::optional<std::string> opAmpShortfall;
  std::string suggestedOpAmp;

  // When a design was found: the calculated design's check and tolerance
  // analysis applied to it, its parts list and bill of materials.
  DesignCheck check;
  std::optional<ToleranceAnalysis> tolerance;
  PartsListValues panel;
  std::vector<BomLine> bom;
  // The engineer's check of it (warnings included), and the circuit its
  // netlist is written from, the trimmer at the start-up gain.
  std::optional<EngineeringCheck> engineering;
  NetlistCircuit circuit;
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

// The improved design of the calculated one (`fixed`), for `opAmp` chosen
// from `table`. Reads the series tables from `dataDirectory` (failures are
// the table service's).
ImprovedReport improveReport(const DesignState& fixed, const OpAmp& opAmp,
                             const std::vector<OpAmp>& table, const std::string& opAmpPart,
                             const DesignOptions& options,
                             const std::filesystem::path& dataDirectory);

// The check of the calculated design, for any parts: the bridge's
// frequency and the gain network's ranges, against the gain of 3.
DesignCheck checkOfParts(const OscillatorParts& parts, double frequencyHz,
                         double resistorTolerancePercent);

// A design record that carries the improved design's values where the
// calculated design's reports read them (R1 for the bridge resistor, C1
// for the capacitor).
DesignState improvedState(const ImprovedReport& report, const DesignState& fixed);

std::string improvedText(const ImprovedReport& report);
// The "improved" object: the shape of the top level (inputs, targets,
// chosen, parts, check, tolerance, monteCarlo), or {"reason", ...} when no
// design was found.
void writeImproved(JsonWriter& out, const ImprovedReport& report, const DesignState& fixed,
                   const std::string& opAmpPart);

}  // namespace korvanis
