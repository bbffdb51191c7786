// Everything one run of the program works on: the console service, the
// graphics service, the design record, the table files and the other
// program variables. Each step of a design pass is an operation on it.
#pragma once

#include <filesystem>
#include <string>

#include "console/console.h"
#include "design/standard_value_table.h"
#include "output/graphics_screen.h"
#include "shell/design_state.h"
#include "shell/text_screen.h"

namespace korvanis {

struct Session {
  Session(Console& hostConsole, std::filesystem::path dataDirectory)
      : console(hostConsole),
        screen(hostConsole),
        graphics(hostConsole),
        tables(std::move(dataDirectory)) {}

  Console& console;
  TextScreen screen;
  GraphicsScreen graphics;
  DesignState state;
  StandardValueTable tables;
  std::string titleLine;  // typed at the title screen, never used
};

// Every program variable back to empty or 0, any open table closed; the
// screen is not changed.
void resetVariables(Session& session);

}  // namespace korvanis
