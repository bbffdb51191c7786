#include "output/schematic.h"

namespace korvanis {

void drawSchematic(Session& session) { (void)session; }

}  // namespace korvanis
