// Code page 437 and Unicode: each of the 256 codes as the character the PC
// display shows for it (codes 1-31 and 127 as their graphic symbols).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvanis {

// Code 0 shows as a blank.
char32_t cp437ToUnicode(std::uint8_t code);
// The code that shows as this character, if any; never a control code for
// a printable character (U+263A gives 1, but U+0001 gives nothing).
std::optional<std::uint8_t> unicodeToCp437(char32_t character);
void appendUtf8(std::string& out, char32_t character);
// The whole text, code by code, as UTF-8.
std::string cp437ToUtf8(std::string_view text);

}  // namespace korvanis
