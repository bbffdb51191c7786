// The fixed schematic of the oscillator, with its frame, results panel and
// part labels.
#pragma once

#include "shell/session.h"

namespace korvanis {

void drawSchematic(Session& session);

}  // namespace korvanis
