// How `korvanis design` reports the engineer's check: the predicted
// figures beside the design check, and the warnings.
#pragma once

#include <string>

#include "analysis/engineering_check.h"
#include "cli/design_report.h"

namespace korvanis {

// The op-amp's figures as used: the object under "opAmp".
void writeOpAmp(JsonWriter& out, const OpAmp& opAmp);

// The predicted figures among the members of "check". A caller that has
// placed "requiredGain" already, from requiredGainJson, leaves it out.
void writeEngineeringCheckMembers(JsonWriter& out, const EngineeringCheck& engineering,
                                  bool withRequiredGain = true);
// The amplifier gain the loop settles at, null when it does not.
Json requiredGainJson(const EngineeringCheck& engineering);

// "warnings": an array of {"code", "message"}, empty when nothing is wrong.
void writeWarningsMember(JsonWriter& out, const EngineeringCheck& engineering);

// The lines after the design check: the predicted figures, then the
// "Warnings" section.
std::string engineeringText(const EngineeringCheck& engineering);

}  // namespace korvanis
