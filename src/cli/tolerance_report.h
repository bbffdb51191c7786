// How `korvanis design` reports the tolerance analysis and the amplitude
// prediction: a text section and members of the JSON object.
#pragma once

#include <string>

#include "analysis/tolerance_analysis.h"
#include "cli/json_writer.h"

namespace korvanis {

// The "Tolerances and amplitude" section of the text report.
std::string toleranceText(const ToleranceAnalysis& analysis);

// The trimmer's setting and the predicted peak among the members of
// "check".
void writeToleranceCheckMembers(JsonWriter& out, const ToleranceAnalysis& analysis);
// "tolerance" and, when sampled, "monteCarlo".
void writeToleranceMembers(JsonWriter& out, const ToleranceAnalysis& analysis);

}  // namespace korvanis
