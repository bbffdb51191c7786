// Key scripts: the typed keys of a headless session as text. Every
// character stands for itself; {NAME} is one special key ({ENTER},
// {CTRL-LEFT}, {F5}, {CODE-234}, {LBRACE} for a literal brace, ...).
#pragma once

#include <stdexcept>
#include <string_view>
#include <vector>

#include "console/keys.h"

namespace korvanis {

struct KeyScriptError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The keys of a script (UTF-8). Throws KeyScriptError for an unknown name,
// an unclosed brace, or a character that code page 437 cannot type.
std::vector<Key> parseKeyScript(std::string_view script);

}  // namespace korvanis
