// The parameter form: reads frequency, supply voltage and tolerance into the
// design record, with the Q (quit) and S (start over) commands.
#pragma once

#include "shell/session.h"

namespace korvanis {

void enterParameters(Session& session);

}  // namespace korvanis
