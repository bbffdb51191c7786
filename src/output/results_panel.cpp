#include "output/results_panel.h"

namespace korvanis {

void showResults(Session& session) { (void)session; }

}  // namespace korvanis
