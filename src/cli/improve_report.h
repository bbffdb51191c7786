// How `korvanis design --improve` reports the improved design: as text,
// as the JSON object "improved" and as the bill of materials.
#pragma once

#include <string>
#include <vector>

#include "analysis/improved_review.h"
#include "cli/design_report.h"
#include "cli/json_writer.h"
#include "shell/design_state.h"

namespace korvanis {

// The bill of materials of a found design, the tolerances of its analysis
// on every part.
std::vector<BomLine> improvedBillOfMaterials(const ImprovedReview& review);
// What its board needs beside: the capacitors' tolerance, the decoupling
// and the compensation (supportParts).
BoardParts improvedBoardParts(const ImprovedReview& review);
// The whole bill: the design's parts, then the support parts.
std::vector<BomLine> improvedBoardBill(const ImprovedReview& review);

std::string improvedText(const ImprovedReview& report);
// The "improved" object: the shape of the top level (inputs, targets,
// chosen, parts, check, tolerance, monteCarlo), or {"reason", ...} when no
// design was found. The inputs are the calculated design's `fixedDesign`.
void writeImproved(JsonWriter& out, const ImprovedReview& report, const DesignState& fixedDesign);

}  // namespace korvanis
