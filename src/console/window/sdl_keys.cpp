#include "console/window/sdl_keys.h"

#include <cstdint>

#include "console/cp437.h"

namespace korvanis::window {

namespace {

constexpr std::uint8_t ctrlUp = 0x8D;
constexpr std::uint8_t ctrlDown = 0x91;
constexpr std::uint8_t ctrlInsert = 0x92;
constexpr std::uint8_t ctrlDelete = 0x93;
constexpr std::uint8_t shiftTab = 0x0F;
constexpr std::uint8_t shiftF1 = 0x54;  // Shift-F1..F10 are 0x54..0x5D
constexpr std::uint8_t ctrlF1 = 0x5E;   // Ctrl-F1..F10 are 0x5E..0x67
constexpr std::uint8_t shiftF11 = 0x87;
constexpr std::uint8_t ctrlF11 = 0x89;
constexpr std::uint8_t ctrlBackspace = 0x7F;

// A cursor or editing key: its scan code alone and with Ctrl (0: the PC
// keyboard gives Ctrl with this key no code of its own).
struct EditingKey {
  std::uint8_t plain;
  std::uint8_t withCtrl;
};

std::optional<EditingKey> editingKey(SDL_Scancode scancode, bool numLock) {
  switch (scancode) {
    case SDL_SCANCODE_UP:
      return EditingKey{scan::up, ctrlUp};
    case SDL_SCANCODE_DOWN:
      return EditingKey{scan::down, ctrlDown};
    case SDL_SCANCODE_LEFT:
      return EditingKey{scan::left, scan::ctrlLeft};
    case SDL_SCANCODE_RIGHT:
      return EditingKey{scan::right, scan::ctrlRight};
    case SDL_SCANCODE_HOME:
      return EditingKey{scan::home, scan::ctrlHome};
    case SDL_SCANCODE_END:
      return EditingKey{scan::end, scan::ctrlEnd};
    case SDL_SCANCODE_PAGEUP:
      return EditingKey{scan::pageUp, scan::ctrlPageUp};
    case SDL_SCANCODE_PAGEDOWN:
      return EditingKey{scan::pageDown, scan::ctrlPageDown};
    case SDL_SCANCODE_INSERT:
      return EditingKey{scan::insert, ctrlInsert};
    case SDL_SCANCODE_DELETE:
      return EditingKey{scan::del, ctrlDelete};
    default:
      break;
  }
  // With Num Lock on the keypad types digits (as text input).
  if (numLock) return std::nullopt;
  switch (scancode) {
    case SDL_SCANCODE_KP_8:
      return EditingKey{scan::up, ctrlUp};
    case SDL_SCANCODE_KP_2:
      return EditingKey{scan::down, ctrlDown};
    case SDL_SCANCODE_KP_4:
      return EditingKey{scan::left, scan::ctrlLeft};
    case SDL_SCANCODE_KP_6:
      return EditingKey{scan::right, scan::ctrlRight};
    case SDL_SCANCODE_KP_7:
      return EditingKey{scan::home, scan::ctrlHome};
    case SDL_SCANCODE_KP_1:
      return EditingKey{scan::end, scan::ctrlEnd};
    case SDL_SCANCODE_KP_9:
      return EditingKey{scan::pageUp, scan::ctrlPageUp};
    case SDL_SCANCODE_KP_3:
      return EditingKey{scan::pageDown, scan::ctrlPageDown};
    case SDL_SCANCODE_KP_0:
      return EditingKey{scan::insert, ctrlInsert};
    case SDL_SCANCODE_KP_PERIOD:
      return EditingKey{scan::del, ctrlDelete};
    default:
      return std::nullopt;
  }
}

std::optional<Key> functionKey(SDL_Scancode scancode, bool shift, bool ctrl) {
  int number = 0;
  if (scancode >= SDL_SCANCODE_F1 && scancode <= SDL_SCANCODE_F12) {
    number = scancode - SDL_SCANCODE_F1 + 1;
  } else {
    return std::nullopt;
  }
  if (!shift && !ctrl) return keys::function(number);
  if (number <= 10) {
    const std::uint8_t first = ctrl ? ctrlF1 : shiftF1;
    return Key::extended(static_cast<std::uint8_t>(first + number - 1));
  }
  const std::uint8_t f11 = ctrl ? ctrlF11 : shiftF11;
  return Key::extended(static_cast<std::uint8_t>(f11 + number - 11));
}

// Ctrl with a key that types a character: its control code, if it has one.
std::optional<Key> controlCharacter(SDL_Scancode scancode) {
  if (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_Z) {
    return keys::ctrlLetter(static_cast<char>('A' + (scancode - SDL_SCANCODE_A)));
  }
  switch (scancode) {
    case SDL_SCANCODE_LEFTBRACKET:
      return keys::escape;
    case SDL_SCANCODE_BACKSLASH:
      return Key::ordinary(code::ctrlBackslash);
    case SDL_SCANCODE_RIGHTBRACKET:
      return Key::ordinary(code::ctrlRightBracket);
    case SDL_SCANCODE_6:
      return Key::ordinary(0x1E);
    case SDL_SCANCODE_MINUS:
      return Key::ordinary(0x1F);
    default:
      return std::nullopt;
  }
}

// Decodes one UTF-8 character at `at`, moving past it; none for a
// malformed sequence (one byte is skipped).
std::optional<char32_t> nextCharacter(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at++]);
  int length = 0;
  char32_t value = 0;
  if (lead < 0x80) return lead;
  if ((lead & 0xE0) == 0xC0) {
    length = 1;
    value = lead & 0x1Fu;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 2;
    value = lead & 0x0Fu;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 3;
    value = lead & 0x07u;
  } else {
    return std::nullopt;
  }
  for (int i = 0; i < length; ++i) {
    if (at >= text.size()) return std::nullopt;
    const auto next = static_cast<unsigned char>(text[at]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    value = (value << 6) | (next & 0x3Fu);
    ++at;
  }
  return value;
}

}  // namespace

std::optional<Key> pcKeyFor(SDL_Scancode scancode, Uint16 modifiers) {
  if ((modifiers & KMOD_ALT) != 0) return std::nullopt;
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;
  const bool shift = (modifiers & KMOD_SHIFT) != 0;
  const bool numLock = (modifiers & KMOD_NUM) != 0;

  if (auto editing = editingKey(scancode, numLock)) {
    if (!ctrl) return Key::extended(editing->plain);
    return Key::extended(editing->withCtrl);
  }
  if (auto function = functionKey(scancode, shift, ctrl)) return function;

  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
      return ctrl ? keys::lineFeed : keys::enter;
    case SDL_SCANCODE_ESCAPE:
      return keys::escape;
    case SDL_SCANCODE_BACKSPACE:
      return ctrl ? Key::ordinary(ctrlBackspace) : keys::backspace;
    case SDL_SCANCODE_TAB:
      if (ctrl) return std::nullopt;
      return shift ? Key::extended(shiftTab) : keys::tab;
    case SDL_SCANCODE_PAUSE:
    case SDL_SCANCODE_SCROLLLOCK:
    case SDL_SCANCODE_CANCEL:
      if (ctrl) return keys::ctrlBreak;
      return std::nullopt;
    default:
      break;
  }
  if (ctrl) return controlCharacter(scancode);
  return std::nullopt;
}

bool takesTextInput(Uint16 modifiers) {
  if ((modifiers & KMOD_LALT) != 0) return false;
  const bool altGr = (modifiers & (KMOD_RALT | KMOD_MODE)) != 0;
  return (modifiers & KMOD_CTRL) == 0 || altGr;
}

std::vector<Key> keysForText(std::string_view utf8) {
  std::vector<Key> typed;
  std::size_t at = 0;
  while (at < utf8.size()) {
    const auto character = nextCharacter(utf8, at);
    if (!character) continue;
    const auto code = unicodeToCp437(*character);
    if (!code || *code < 0x20) continue;
    typed.push_back(Key::ordinary(*code));
  }
  return typed;
}

}  // namespace korvanis::window
