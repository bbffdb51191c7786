#include "cli/app.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/data_directory.h"
#include "cli/design_command.h"
#include "cli/nearest_name.h"
#include "cli/presenter_modules.h"
#include "console/headless/headless_presenter.h"
#include "console/headless/key_script.h"
#include "console/png/png_file.h"
#include "console/presenter.h"
#include "console/snapshot.h"
#include "files/output_file.h"
#include "shell/program.h"

namespace korvanis {

namespace {

constexpr std::string_view usage =
    "Usage: korvanis [OPTION]...\n"
    "       korvanis design --frequency F --supply V [OPTION]...   (see korvanis design --help)\n"
    "\n"
    "Designs a Wien-bridge sine oscillator around an op-amp, interactively.\n"
    "\n"
    "Presenters (default: a window when a display is available, else the terminal):\n"
    "  --window               show the PC display in a desktop window\n"
    "  --terminal             run inside this terminal\n"
    "  --graphics MODE        schematic in the terminal: sixel, kitty or symbols\n"
    "                         (default: detected)\n"
    "  --headless             run without a display, keys from a script\n"
    "\n"
    "Headless options:\n"
    "  --keys TEXT            the typed keys; {NAME} is a special key: ENTER, ESC,\n"
    "                         BACKSPACE, TAB, DEL, INS, HOME, END, LEFT, RIGHT, UP,\n"
    "                         DOWN, PGUP, PGDN, F1..F12, CTRL-LEFT, CTRL-RIGHT,\n"
    "                         CTRL-HOME, CTRL-END, CTRL-PGUP, CTRL-PGDN, BREAK,\n"
    "                         CTRL-A..CTRL-Z, CTRL-\\, CTRL-], LF, LBRACE, CODE-n\n"
    "  --keys-file FILE       read the key script from FILE (- for standard\n"
    "                         input; at most 1 MiB, no directory or device)\n"
    "  --dump FILE            write the final screen as text to FILE\n"
    "  --png FILE             write the final screen as a PNG to FILE\n"
    "\n"
    "Common options:\n"
    "  --data DIR             the directory of the standard-value tables\n"
    "                         (default: the tables installed with the program)\n"
    "  -h, --help             show this help and exit\n"
    "  --version              show the version and exit\n"
    "\n"
    "Exit status:\n"
    "  0    a normal end, a break (Ctrl-C, Ctrl-BREAK), or the window was closed\n"
    "  1    the terminal's input ended (it hung up) while the program waited for a\n"
    "       key, or a --dump or --png file, or the standard output (this help\n"
    "       included), could not be written\n"
    "  2    a usage error, or a presenter could not be started (no display, no\n"
    "       terminal, or its module is not installed)\n"
    "  3    the headless key script ran out while the program waited for a key\n"
    "  255  a fatal error (the program's error report)\n"
    "A signal that ends the program (SIGHUP, SIGTERM, SIGQUIT, SIGINT) first gives\n"
    "the terminal back; the shell then reports 128 + its number (129 for SIGHUP).\n";

enum class Presenter { automatic, window, terminal, headless };

struct Options {
  Presenter presenter = Presenter::automatic;
  std::string graphics;  // the terminal's picture mode; empty: detect
  std::optional<std::string> keys;
  std::optional<std::string> keysFile;
  std::optional<std::string> dumpFile;
  std::optional<std::string> pngFile;
  std::optional<std::string> dataDirectory;
};

struct UsageError {
  std::string message;
};

void setPresenter(Options& options, Presenter presenter) {
  if (options.presenter != Presenter::automatic && options.presenter != presenter) {
    throw UsageError{"choose only one of --window, --terminal and --headless"};
  }
  options.presenter = presenter;
}

Options parseOptions(const std::vector<std::string_view>& arguments) {
  Options options;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    auto value = [&]() -> std::string {
      if (i + 1 >= arguments.size())
        throw UsageError{"option " + std::string(argument) + " needs a value"};
      return std::string(arguments[++i]);
    };
    if (argument == "--window") {
      setPresenter(options, Presenter::window);
    } else if (argument == "--terminal") {
      setPresenter(options, Presenter::terminal);
    } else if (argument == "--headless") {
      setPresenter(options, Presenter::headless);
    } else if (argument == "--graphics") {
      const std::string mode = value();
      if (mode != "sixel" && mode != "kitty" && mode != "symbols") {
        throw UsageError{"--graphics takes sixel, kitty or symbols, not '" + mode + "'"};
      }
      options.graphics = mode;
    } else if (argument == "--keys") {
      options.keys = value();
    } else if (argument == "--keys-file") {
      options.keysFile = value();
    } else if (argument == "--dump") {
      options.dumpFile = value();
    } else if (argument == "--png") {
      options.pngFile = value();
    } else if (argument == "--data") {
      options.dataDirectory = value();
    } else {
      constexpr std::string_view known[] = {"--window", "--terminal",  "--graphics", "--headless",
                                            "--keys",   "--keys-file", "--dump",     "--png",
                                            "--data",   "--help",      "--version",  "design"};
      throw UsageError{"unknown option '" + std::string(argument) + "'" +
                       suggestionFor(argument, known)};
    }
  }
  if (options.keys && options.keysFile) throw UsageError{"give either --keys or --keys-file"};
  const bool headlessOnly = options.keys || options.keysFile || options.dumpFile || options.pngFile;
  if (headlessOnly && options.presenter != Presenter::headless) {
    throw UsageError{"--keys, --keys-file, --dump and --png need --headless"};
  }
  return options;
}

std::string readKeysFile(const std::string& path) {
  try {
    return readKeyScriptFile(path);
  } catch (const KeyScriptError& error) {
    throw UsageError{error.what()};
  }
}

// Whether a window can be shown: its module loads and finds a display. A
// missing module is no window; the terminal may still serve.
bool windowAvailable() {
  try {
    return presenterEntry("window").available();
  } catch (const PresenterMissing&) {
    return false;
  }
}

bool terminalAttached() {
  return ::isatty(STDIN_FILENO) == 1 && ::isatty(STDOUT_FILENO) == 1;
}

int runHeadless(const Options& options, Console& console, const Program& program) {
  const std::string script =
      options.keysFile ? readKeysFile(*options.keysFile) : options.keys.value_or("");
  PresenterSettings settings;
  try {
    settings.keys = parseKeyScript(script);
  } catch (const KeyScriptError& error) {
    throw UsageError{error.what()};
  }
  int result = headless::entry().run(console, settings, program);
  // The program never ends with 3 itself: 3 means it still waits for a key.
  const std::optional<int> status =
      result == exit_status::keysRanOut ? std::nullopt : std::optional<int>(result);
  if (options.dumpFile) {
    try {
      writeOutputFile(*options.dumpFile, dumpScreen(console, status));
    } catch (const OutputFileError& error) {
      std::cerr << "korvanis: " << error.what() << '\n';
      result = exit_status::failure;
    }
  }
  if (options.pngFile) {
    try {
      writePng(*options.pngFile, renderScreen(console));
    } catch (const std::exception& error) {
      std::cerr << "korvanis: " << error.what() << '\n';
      result = exit_status::failure;
    }
  }
  return result;
}

// `text` on standard output: 0, or 1 where it cannot be written (a full
// disk, a closed pipe).
int printText(std::string_view text) {
  std::cout << text;
  std::cout.flush();
  if (std::cout) return exit_status::normal;
  std::cerr << "korvanis: cannot write the output\n";
  return exit_status::failure;
}

}  // namespace

int runApp(int argc, char** argv) {
  std::vector<std::string_view> arguments(argv + 1, argv + argc);
  if (!arguments.empty() && arguments.front() == "design") {
    return runDesignCommand(std::span(arguments).subspan(1));
  }
  for (std::string_view argument : arguments) {
    if (argument == "--help" || argument == "-h") return printText(usage);
    if (argument == "--version") return printText("korvanis " KORVANIS_VERSION "\n");
  }
  try {
    Options options = parseOptions(arguments);
    Console console;
    Session session(console, options.dataDirectory ? std::filesystem::path(*options.dataDirectory)
                                                   : defaultDataDirectory());
    const Program program = [&session] { return runProgram(session); };
    Presenter presenter = options.presenter;
    if (presenter == Presenter::automatic) {
      if (windowAvailable()) {
        presenter = Presenter::window;
      } else if (terminalAttached()) {
        presenter = Presenter::terminal;
      } else {
        throw UsageError{"no display and no terminal; use --headless with a key script"};
      }
    }
    switch (presenter) {
      case Presenter::headless:
        return runHeadless(options, console, program);
      case Presenter::window:
        return presenterEntry("window").run(console, PresenterSettings{}, program);
      case Presenter::terminal:
        if (!terminalAttached())
          throw UsageError{"--terminal needs a terminal on standard input and output"};
        return presenterEntry("terminal")
            .run(console, PresenterSettings{.graphics = options.graphics, .keys = {}}, program);
      case Presenter::automatic:
        break;
    }
    return exit_status::usage;
  } catch (const UsageError& error) {
    std::cerr << "korvanis: " << error.message << " (try --help)\n";
    return exit_status::usage;
  } catch (const PresenterMissing& missing) {
    std::cerr << "korvanis: " << missing.message << '\n';
    return exit_status::usage;
  } catch (const std::runtime_error& error) {
    // A presenter that cannot take over its display.
    std::cerr << "korvanis: " << error.what() << '\n';
    return exit_status::usage;
  }
}

}  // namespace korvanis
