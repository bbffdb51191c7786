// The JFET circuit of `korvanis design --limiter jfet` and its reports,
// without files or a process: for the command line and the designer page.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "analysis/jfet/jfet_design.h"
#include "analysis/jfet/jfet_simulation.h"
#include "analysis/jfet/jfet_tolerance.h"
#include "analysis/spice/simulation_plot_data.h"
#include "cli/design_options.h"
#include "cli/design_report.h"
#include "cli/json_writer.h"
#include "console/snapshot.h"
#include "design/standard_value_table.h"
#include "output/jfet_schematic.h"

namespace korvanis {

// The improved design: the bridge of buildable series values nearest the
// frequency, the rest designed on it, and the yields of both designs over
// the same builds.
struct JfetImprovement {
  JfetBridgeChoice bridge;
  std::string resistorSeries;
  std::string capacitorSeries;
  JfetCircuit circuit;
  JfetCheck check;
  JfetMonteCarloResult yield;            // of the improved design
  JfetMonteCarloResult calculatedYield;  // of the calculated one, the same builds
};

// One JFET design as the options ask for it, writing nothing: the
// circuit, its check against the op-amp (the idealised one of
// --ideal-opamp), the Monte Carlo run, the improved design and the
// simulation of the design to be built (the improved one where there is
// one). Throws DesignUsageError, CommandFailure and RuntimeError.
struct JfetOutcome {
  Jfet jfet;
  OpAmp opAmp;  // checked against
  PinchOffCorner corner = PinchOffCorner::typical;
  double capacitorTolerancePercent = 5;
  JfetCircuit circuit;
  JfetCheck check;
  std::optional<JfetMonteCarloResult> monteCarlo;
  std::optional<JfetImprovement> improved;
  std::string netlist;  // of the built design
  std::optional<JfetSimulation> simulation;
  [[nodiscard]] const JfetCircuit& built() const { return improved ? improved->circuit : circuit; }
  [[nodiscard]] const JfetCheck& builtCheck() const { return improved ? improved->check : check; }
};
JfetOutcome designJfet(const DesignOptions& options, StandardValueTable& tables,
                       std::optional<OpAmpTable>& opAmps, std::optional<JfetTable>& jfets);

// The report of an outcome in the options' format.
std::string jfetReport(DesignFormat format, const JfetOutcome& outcome, bool withSimulation);
// The JSON object of an outcome, as --format json prints it.
Json jfetJson(const JfetOutcome& outcome, bool withSimulation);

// The run --simulate makes of the design to be built, at the outcome's
// pinch-off corner.
JfetSimulationPlan jfetSimulationPlanOf(const JfetOutcome& outcome);

// The reports of a design and its check (and its simulation, if any).
std::string jfetDesignText(const JfetCircuit& circuit, const JfetCheck& check);
// The simulation's section, from its blank line on, and its "simulation"
// object: alone, and as the JSON report writes it as a member of its top
// object (indented for that depth, from its opening brace).
std::string jfetSimulationText(const JfetSimulation& simulation, const JfetSimulationPlan& plan);
Json jfetSimulationJson(const JfetSimulation& simulation, const JfetSimulationPlan& plan);
std::string jfetSimulationMember(const JfetSimulation& simulation, const JfetSimulationPlan& plan);
// What the start-up panel of its plot marks: when the envelope settled
// within 1 % and its highest peak, the overshoot; none for a run that does
// not oscillate.
StartupMarks jfetStartupMarks(const JfetSimulation& simulation);
std::string jfetBomCsv(const JfetCircuit& circuit);
std::vector<BomLine> jfetBillOfMaterials(const JfetCircuit& circuit);

// The panel's lines of the parts list, in the order of the parts list:
// each resistor and capacitor, and the frequency, in the results panel's
// units and number form with the digits of its value ("8.87 K" with the
// ohm sign, ".82 uf", "8.87 KHz"), not the panel's single-precision
// scaling of them.
std::vector<JfetPanelLine> jfetPanelLines(const JfetCircuit& circuit);
// The finished screen of --schematic: the JFET circuit with its parts list.
IndexedImage jfetSchematicScreen(const JfetCircuit& circuit);

}  // namespace korvanis
