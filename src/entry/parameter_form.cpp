#include "entry/parameter_form.h"

namespace korvanis {

void enterParameters(Session& session) { (void)session; }

}  // namespace korvanis
