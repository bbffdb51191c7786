// `korvanis design --limiter jfet`: the oscillator whose amplitude a JFET
// holds, designed on the calculation's bridge, checked, and written out.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

#include "analysis/jfet/jfet_design.h"
#include "analysis/jfet/jfet_simulation.h"
#include "cli/design_options.h"
#include "console/snapshot.h"
#include "output/jfet_schematic.h"

namespace korvanis {

// Returns the exit status, as runDesignCommand does.
int runJfetDesignCommand(const DesignOptions& options, std::ostream& out, std::ostream& err);

// The reports of a design and its check (and its simulation, if any).
std::string jfetDesignText(const JfetCircuit& circuit, const JfetCheck& check);
std::string jfetSimulationText(const JfetSimulation& simulation, const JfetCheck& check,
                               PinchOffCorner corner);
std::string jfetBomCsv(const JfetCircuit& circuit);

// The panel's lines of the parts list, in the order of the parts list.
std::vector<JfetPanelLine> jfetPanelLines(const JfetCircuit& circuit);
// The finished screen of --schematic: the JFET circuit with its parts list.
IndexedImage jfetSchematicScreen(const JfetCircuit& circuit);

}  // namespace korvanis
