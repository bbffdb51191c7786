// Keys as the PC keyboard delivers them: an ordinary key carries its
// character code, an extended key carries code 0 and its scan code.
#pragma once

#include <cstdint>

namespace korvanis {

struct Key {
  std::uint8_t character = 0;  // CP437 code; 0 for an extended key
  std::uint8_t scanCode = 0;   // PC scan code of an extended key

  [[nodiscard]] constexpr bool isExtended() const { return character == 0; }
  friend constexpr bool operator==(const Key&, const Key&) = default;

  static constexpr Key ordinary(std::uint8_t code) { return Key{code, 0}; }
  static constexpr Key extended(std::uint8_t scan) { return Key{0, scan}; }
};

// Extended-key scan codes of the PC keyboard.
namespace scan {
inline constexpr std::uint8_t ctrlBreak = 0x00;  // Ctrl-BREAK: code 0, scan 0
inline constexpr std::uint8_t f1 = 0x3B;         // F1..F10 are 0x3B..0x44
inline constexpr std::uint8_t f10 = 0x44;
inline constexpr std::uint8_t home = 0x47;
inline constexpr std::uint8_t up = 0x48;
inline constexpr std::uint8_t pageUp = 0x49;
inline constexpr std::uint8_t left = 0x4B;
inline constexpr std::uint8_t right = 0x4D;
inline constexpr std::uint8_t end = 0x4F;
inline constexpr std::uint8_t down = 0x50;
inline constexpr std::uint8_t pageDown = 0x51;
inline constexpr std::uint8_t insert = 0x52;
inline constexpr std::uint8_t del = 0x53;
inline constexpr std::uint8_t ctrlLeft = 0x73;
inline constexpr std::uint8_t ctrlRight = 0x74;
inline constexpr std::uint8_t ctrlEnd = 0x75;
inline constexpr std::uint8_t ctrlPageDown = 0x76;
inline constexpr std::uint8_t ctrlHome = 0x77;
inline constexpr std::uint8_t ctrlPageUp = 0x84;
inline constexpr std::uint8_t f11 = 0x85;
inline constexpr std::uint8_t f12 = 0x86;
}  // namespace scan

// Character codes of the keys that arrive as ordinary characters.
namespace code {
inline constexpr std::uint8_t ctrlB = 0x02;
inline constexpr std::uint8_t ctrlC = 0x03;
inline constexpr std::uint8_t ctrlE = 0x05;
inline constexpr std::uint8_t ctrlF = 0x06;
inline constexpr std::uint8_t ctrlG = 0x07;
inline constexpr std::uint8_t backspace = 0x08;
inline constexpr std::uint8_t tab = 0x09;
inline constexpr std::uint8_t lineFeed = 0x0A;
inline constexpr std::uint8_t ctrlK = 0x0B;
inline constexpr std::uint8_t ctrlL = 0x0C;
inline constexpr std::uint8_t enter = 0x0D;
inline constexpr std::uint8_t ctrlN = 0x0E;
inline constexpr std::uint8_t ctrlR = 0x12;
inline constexpr std::uint8_t ctrlU = 0x15;
inline constexpr std::uint8_t escape = 0x1B;
inline constexpr std::uint8_t ctrlBackslash = 0x1C;
inline constexpr std::uint8_t ctrlRightBracket = 0x1D;
}  // namespace code

namespace keys {
inline constexpr Key enter = Key::ordinary(code::enter);
inline constexpr Key escape = Key::ordinary(code::escape);
inline constexpr Key backspace = Key::ordinary(code::backspace);
inline constexpr Key tab = Key::ordinary(code::tab);
inline constexpr Key lineFeed = Key::ordinary(code::lineFeed);
inline constexpr Key ctrlC = Key::ordinary(code::ctrlC);
inline constexpr Key ctrlBreak = Key::extended(scan::ctrlBreak);
inline constexpr Key left = Key::extended(scan::left);
inline constexpr Key right = Key::extended(scan::right);
inline constexpr Key up = Key::extended(scan::up);
inline constexpr Key down = Key::extended(scan::down);
inline constexpr Key home = Key::extended(scan::home);
inline constexpr Key end = Key::extended(scan::end);
inline constexpr Key pageUp = Key::extended(scan::pageUp);
inline constexpr Key pageDown = Key::extended(scan::pageDown);
inline constexpr Key insert = Key::extended(scan::insert);
inline constexpr Key del = Key::extended(scan::del);
inline constexpr Key ctrlLeft = Key::extended(scan::ctrlLeft);
inline constexpr Key ctrlRight = Key::extended(scan::ctrlRight);
inline constexpr Key ctrlHome = Key::extended(scan::ctrlHome);
inline constexpr Key ctrlEnd = Key::extended(scan::ctrlEnd);
inline constexpr Key ctrlPageUp = Key::extended(scan::ctrlPageUp);
inline constexpr Key ctrlPageDown = Key::extended(scan::ctrlPageDown);

// F1..F12 by number.
constexpr Key function(int number) {
  if (number <= 10) return Key::extended(static_cast<std::uint8_t>(scan::f1 + number - 1));
  return Key::extended(number == 11 ? scan::f11 : scan::f12);
}
// Ctrl with a letter A..Z gives its control code 1..26.
constexpr Key ctrlLetter(char letter) {
  return Key::ordinary(static_cast<std::uint8_t>(letter - 'A' + 1));
}
}  // namespace keys

}  // namespace korvanis
