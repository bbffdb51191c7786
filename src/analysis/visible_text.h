// Text from files and command lines made safe to print: control characters
// and bytes that are not UTF-8 are written as visible escapes, so that a
// hostile file cannot send escape sequences to a terminal.
#pragma once

#include <string>
#include <string_view>

namespace korvanis {

// Whether CR and LF are escaped too (for a message of one line) or kept
// (for a CSV cell, which quotes them).
enum class LineBreaks { escape, keep };

// `text` with each C0 control character, DEL, C1 control character and
// byte outside well-formed UTF-8 written as \xHH (every byte of a C1
// character). Printable ASCII and other well-formed UTF-8 stay as they are.
std::string visibleText(std::string_view text, LineBreaks lineBreaks = LineBreaks::escape);
// Whether visibleText leaves `text` as it is: no byte of it is escaped.
bool isVisibleText(std::string_view text, LineBreaks lineBreaks = LineBreaks::escape);

}  // namespace korvanis
