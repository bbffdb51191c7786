#include "shell/session.h"

namespace korvanis {

void resetVariables(Session& session) {
  session.state = DesignState{};
  session.titleLine.clear();
  session.tables.closeTable();
  session.graphics.resetDrawingState();
}

}  // namespace korvanis
