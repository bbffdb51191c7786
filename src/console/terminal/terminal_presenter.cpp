// Placeholder until the terminal presenter lands.
#include "console/terminal/terminal_presenter.h"

namespace korvanis::terminal {

bool available() { return false; }
int run(Console&, GraphicsMode, const std::function<int()>& program) { return program(); }

}  // namespace korvanis::terminal
