// The design steps of the interactive pass, on the session: each tests
// startOver first, as every step after the form does.
#pragma once

#include <string_view>

#include "shell/session.h"

namespace korvanis {

// "COMPUTING VALUES" on the text screen, then the whole calculation on the
// session's design record and tables.
void computeComponentValues(Session& session);

// The scans one at a time, on the session's tables.
void selectResistorValues(Session& session, std::string_view tablePath);
void selectCapacitorValue(Session& session);
void selectPotValue(Session& session);

}  // namespace korvanis
