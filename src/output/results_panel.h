// The parts list in the schematic's panel, and "Do another <Y> / <N>".
#pragma once

#include "shell/session.h"

namespace korvanis {

void showResults(Session& session);

}  // namespace korvanis
