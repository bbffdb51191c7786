#include "design/value_selection.h"

namespace korvanis {

float nearestTableValue(StandardValueTable& table, float target) { (void)table; return target; }
float nextTableValueAbove(StandardValueTable& table, float target) { (void)table; return target; }
void selectResistorValues(Session& session, std::string_view tablePath) { (void)session; (void)tablePath; }
void selectCapacitorValue(Session& session) { (void)session; }
void selectPotValue(Session& session) { (void)session; }

}  // namespace korvanis
