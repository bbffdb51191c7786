#include "design/component_values.h"

namespace korvanis {

void computeComponentValues(Session& session) { (void)session; }

}  // namespace korvanis
