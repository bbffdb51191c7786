// The terminal taken over for the program's lifetime: raw mode (cfmakeraw),
// the alternate screen, and the way back. The terminal is given back as it
// was on every way out: by return or exception (the destructor), and by any
// signal whose default action ends the process (a handler that restores it,
// then lets the signal end the process as it would have, so the exit status
// stays 128 + the signal's number).
//
// Job control: a stop signal (SIGTSTP; SIGTTIN and SIGTTOU, which the
// terminal sends a job that uses it from the background) gives the terminal
// back in its handler, as at the end, and then stops the process with the
// signal's default action. When the process goes on in the foreground
// (SIGCONT after `fg`), the handler takes the terminal again: the settings
// read afresh, raw mode, the program's screen. A job continued in the
// background leaves the terminal alone and stops again until it is brought
// to the foreground, as does one started in the background. SIGWINCH and
// SIGCONT each put a byte on a pipe that the input loop waits on, for it to
// draw everything again.
#pragma once

#include <signal.h>  // NOLINT(modernize-deprecated-headers): sigaction is POSIX, not in <csignal>
#include <termios.h>

#include <string>
#include <vector>

namespace korvanis::terminal {

// Writes all of the text to standard output (the terminal); gives up on an
// error other than an interruption, and drops what is left when the
// terminal is given back meanwhile (the program is being stopped): it would
// land on the shell's screen.
void writeAll(const std::string& text);

// The terminal's size in cells, and in pixels where it tells them (0 where
// not).
struct WindowSize {
  int columns = 80;
  int rows = 25;
  int pixelWidth = 0;
  int pixelHeight = 0;
};
WindowSize windowSize();

// The signals whose default action ends the process (SIGKILL aside, which
// no handler can catch), real-time signals included.
std::vector<int> terminatingSignals();

class TerminalSession {
 public:
  // Saves the settings, installs the handlers and puts the terminal in raw
  // mode. Started in the background, it first stops until the shell brings
  // the program to the foreground; throws std::runtime_error if it cannot
  // stop (an orphaned job, or SIGTTIN ignored).
  TerminalSession();
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Switches to the alternate screen; `deleteKittyPictures` adds the removal
  // of kitty pictures to the way back, `sixel` sets up sixel pictures. The
  // same screen is entered again whenever the terminal is taken back.
  void enterScreen(bool deleteKittyPictures, bool sixel);

  // Whether the terminal is the program's now (not given back for a stop).
  [[nodiscard]] bool owned() const;
  // Stops the process until it is the terminal's foreground job and has
  // taken the terminal back; false if it cannot be stopped, so that the
  // terminal will never be the program's again.
  bool awaitTerminal();

  // The read end of the pipe that receives a byte on each SIGWINCH and each
  // SIGCONT.
  [[nodiscard]] int wakePipe() const;
  // Empties that pipe; true if the terminal was resized or taken back, so
  // that its size is to be read again and everything drawn again.
  bool takeWake() const;

 private:
  void release();

  std::vector<int> signals_;
  std::vector<struct sigaction> previous_;
  struct sigaction previousResize_ {};
  struct sigaction previousContinue_ {};
  // The stop signals handled: those not ignored at start (a shell without
  // job control has its commands ignore them).
  std::vector<int> stopSignals_;
  std::vector<struct sigaction> previousStop_;
};

}  // namespace korvanis::terminal
