// Placeholder until the window presenter lands.
#include "console/window/window_presenter.h"

namespace korvanis::window {

bool displayAvailable() { return false; }
int run(Console&, const std::function<int()>& program) { return program(); }

}  // namespace korvanis::window
