// The console shown inside the terminal the program was started from.
#pragma once

#include "console/presenter.h"

namespace korvanis::terminal {

enum class GraphicsMode { automatic, sixel, kitty, symbols };

// Whether standard input and output are both terminals.
bool available();

// The terminal's entry. It takes the terminal over and restores it on every
// path: when the run returns or throws, and on every signal that ends the
// process (SIGHUP, SIGTERM, SIGQUIT, SIGINT, the crash signals, ...), after
// which the signal ends it as it would have (a shell reports 128 + the
// signal's number: 129 for SIGHUP). A stop (SIGTSTP, or SIGTTIN and SIGTTOU
// from the background) gives the terminal back the same way before the
// process stops; in the foreground again, it takes the terminal back and
// draws the whole screen at the terminal's size then. Ctrl-Z is a key, as on
// the PC, not a suspend: raw mode sends it as code 26. The picture
// mode comes from the settings ("sixel", "kitty", "symbols"; otherwise it
// is detected). When the terminal's input ends while the program waits for
// a key, the run ends with exit_status::failure (1).
const PresenterEntry& entry();

}  // namespace korvanis::terminal
