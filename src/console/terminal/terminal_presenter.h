// The console shown inside the terminal the program was started from.
#pragma once

#include <functional>

#include "console/console.h"

namespace korvanis::terminal {

enum class GraphicsMode { automatic, sixel, kitty, symbols };

// Whether standard input and output are both terminals.
bool available();

// Takes over the terminal as the console's host, runs the program, restores
// the terminal on every path, and returns the exit status.
int run(Console& console, GraphicsMode graphics, const std::function<int()>& program);

}  // namespace korvanis::terminal
