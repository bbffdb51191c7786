// The design equations: diode choice, output amplitude, the five ideal
// values, and their replacement by preferred values from the tables.
#pragma once

#include "shell/session.h"

namespace korvanis {

void computeComponentValues(Session& session);

}  // namespace korvanis
