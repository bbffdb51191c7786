#include "console/terminal/terminal_keys.h"

#include <array>

#include "console/cp437.h"

namespace korvanis::terminal {

namespace {

// Scan codes of the letter keys A..Z, which Alt with a letter delivers.
constexpr std::array<std::uint8_t, 26> letterScanCodes{
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

std::optional<Key> character(long codepoint, int modifiers) {
  const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  const bool alt = (modifiers & TERMKEY_KEYMOD_ALT) != 0;
  const bool letter =
      (codepoint >= 'a' && codepoint <= 'z') || (codepoint >= 'A' && codepoint <= 'Z');
  if (alt) {
    if (!letter) return std::nullopt;
    const long index = (codepoint | 0x20) - 'a';
    return Key::extended(letterScanCodes[static_cast<std::size_t>(index)]);
  }
  if (ctrl) {
    if (letter) return Key::ordinary(static_cast<std::uint8_t>((codepoint | 0x20) - 'a' + 1));
    switch (codepoint) {
      case '[':
        return keys::escape;
      case '\\':
        return Key::ordinary(code::ctrlBackslash);
      case ']':
        return Key::ordinary(code::ctrlRightBracket);
      case '^':
      case '6':
        return Key::ordinary(0x1E);
      case '_':
      case '-':
        return Key::ordinary(0x1F);
      case ' ':
        return Key::ordinary(' ');
      default:
        return std::nullopt;  // Ctrl-@ would be code 0, which the model reads as Break
    }
  }
  if (codepoint < 0 || codepoint > 0x10FFFF) return std::nullopt;
  if (codepoint < 0x20 || codepoint == 0x7F)
    return Key::ordinary(static_cast<std::uint8_t>(codepoint));
  const auto code = unicodeToCp437(static_cast<char32_t>(codepoint));
  if (!code) return std::nullopt;
  return Key::ordinary(*code);
}

std::optional<Key> functionKey(int number, int modifiers) {
  int base = 0;  // F1..F10 plain, Shift, Ctrl, Alt: 0x3B, 0x54, 0x5E, 0x68
  int shift = 0;
  if (number >= 13 && number <= 24) {
    number -= 12;  // F13..F24 are the shifted F1..F12 of some terminals
    shift = 1;
  }
  if (number < 1 || number > 12) return std::nullopt;
  if ((modifiers & TERMKEY_KEYMOD_ALT) != 0) {
    base = 3;
  } else if ((modifiers & TERMKEY_KEYMOD_CTRL) != 0) {
    base = 2;
  } else if (shift == 1 || (modifiers & TERMKEY_KEYMOD_SHIFT) != 0) {
    base = 1;
  }
  if (number <= 10) {
    constexpr std::array<int, 4> first{0x3B, 0x54, 0x5E, 0x68};
    return Key::extended(
        static_cast<std::uint8_t>(first[static_cast<std::size_t>(base)] + number - 1));
  }
  constexpr std::array<int, 4> f11{0x85, 0x87, 0x89, 0x8B};
  return Key::extended(
      static_cast<std::uint8_t>(f11[static_cast<std::size_t>(base)] + number - 11));
}

std::optional<Key> symbolKey(TermKeySym sym, int modifiers) {
  const bool ctrl = (modifiers & TERMKEY_KEYMOD_CTRL) != 0;
  switch (sym) {
    case TERMKEY_SYM_BACKSPACE:
    case TERMKEY_SYM_DEL:
      return keys::backspace;
    case TERMKEY_SYM_TAB:
      return (modifiers & TERMKEY_KEYMOD_SHIFT) != 0 ? Key::extended(0x0F) : keys::tab;
    case TERMKEY_SYM_ENTER:
    case TERMKEY_SYM_KPENTER:
      return ctrl ? keys::lineFeed : keys::enter;
    case TERMKEY_SYM_ESCAPE:
      return keys::escape;
    case TERMKEY_SYM_SPACE:
      return Key::ordinary(' ');
    case TERMKEY_SYM_UP:
      return ctrl ? Key::extended(0x8D) : keys::up;
    case TERMKEY_SYM_DOWN:
      return ctrl ? Key::extended(0x91) : keys::down;
    case TERMKEY_SYM_LEFT:
      return ctrl ? keys::ctrlLeft : keys::left;
    case TERMKEY_SYM_RIGHT:
      return ctrl ? keys::ctrlRight : keys::right;
    case TERMKEY_SYM_HOME:
    case TERMKEY_SYM_FIND:  // the VT220 keypad's place of HOME
      return ctrl ? keys::ctrlHome : keys::home;
    case TERMKEY_SYM_END:
    case TERMKEY_SYM_SELECT:  // the VT220 keypad's place of END
      return ctrl ? keys::ctrlEnd : keys::end;
    case TERMKEY_SYM_PAGEUP:
      return ctrl ? keys::ctrlPageUp : keys::pageUp;
    case TERMKEY_SYM_PAGEDOWN:
      return ctrl ? keys::ctrlPageDown : keys::pageDown;
    case TERMKEY_SYM_INSERT:
      return ctrl ? Key::extended(0x92) : keys::insert;
    case TERMKEY_SYM_DELETE:
      return ctrl ? Key::extended(0x93) : keys::del;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<Key> pcKeyFor(const TermKeyKey& key) {
  switch (key.type) {
    case TERMKEY_TYPE_UNICODE:
      return character(key.code.codepoint, key.modifiers);
    case TERMKEY_TYPE_FUNCTION:
      return functionKey(key.code.number, key.modifiers);
    case TERMKEY_TYPE_KEYSYM:
      return symbolKey(key.code.sym, key.modifiers);
    default:
      return std::nullopt;
  }
}

}  // namespace korvanis::terminal
