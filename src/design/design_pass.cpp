#include "design/design_pass.h"

#include "design/component_values.h"
#include "design/value_selection.h"

namespace korvanis {

void computeComponentValues(Session& session) {
  if (session.state.startingOver()) return;

  session.screen.clearScreen();
  session.screen.moveCursor(12, 32);
  session.screen.printLine("COMPUTING VALUES");

  calculateDesign(session.state, session.tables);
}

void selectResistorValues(Session& session, std::string_view tablePath) {
  if (session.state.startingOver()) return;
  selectResistorValues(session.state, session.tables, tablePath);
}

void selectCapacitorValue(Session& session) {
  if (session.state.startingOver()) return;
  selectCapacitorValue(session.state, session.tables);
}

void selectPotValue(Session& session) {
  if (session.state.startingOver()) return;
  selectPotValue(session.state, session.tables);
}

}  // namespace korvanis
