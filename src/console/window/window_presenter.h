// The console shown in a desktop window, as the PC display showed it.
#pragma once

#include <functional>

#include "console/console.h"

namespace korvanis::window {

// Whether a window can be opened here (SDL finds a video device).
bool displayAvailable();

// Attaches a window to the console as its host, runs the program, and
// returns its exit status. Closing the window ends the program with 0.
int run(Console& console, const std::function<int()>& program);

}  // namespace korvanis::window
