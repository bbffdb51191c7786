// The window's key mapping with any SDL key press and any text input.
// Checked against what the PC keyboard can deliver without Alt, worked out
// here independently of the table:
// - an extended key is one whose scan code a PC BIOS gives without Alt;
// - a key press with Alt gives nothing (Alt belongs to the desktop), and
//   one without Ctrl gives nothing for a key that types a character;
// - a control code (below 0x20; 0x7F is the character ⌂) comes only with
//   Ctrl, or from ENTER, ESC, BACKSPACE or TAB;
// - text input gives only characters from space up, at most one a byte,
//   and printable ASCII text gives exactly its own characters.
#include <SDL2/SDL.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "console/window/sdl_keys.h"

namespace {

using korvanis::Key;

// The scan codes of extended keys without Alt: Ctrl-BREAK (0), Shift-TAB,
// F1-F10, the cursor block and keypad, Shift and Ctrl with F1-F10, the Ctrl
// cursor keys, F11/F12 alone, with Shift and with Ctrl, and the other Ctrl
// keys of the enhanced keyboard.
bool extendedWithoutAlt(std::uint8_t scan) {
  return scan == 0x00 || scan == 0x0F || (scan >= 0x3B && scan <= 0x44) ||
         (scan >= 0x47 && scan <= 0x53 && scan != 0x4A && scan != 0x4E) ||
         (scan >= 0x54 && scan <= 0x67) || (scan >= 0x72 && scan <= 0x77) ||
         (scan >= 0x84 && scan <= 0x8A) || (scan >= 0x8D && scan <= 0x96);
}

bool controlCodeByPlace(SDL_Scancode scancode) {
  switch (scancode) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2:
    case SDL_SCANCODE_KP_ENTER:
    case SDL_SCANCODE_ESCAPE:
    case SDL_SCANCODE_BACKSPACE:
    case SDL_SCANCODE_TAB:
      return true;
    default:
      return false;
  }
}

// The keys that type a character of their own: letters, digits, the
// punctuation keys and space.
bool typesACharacter(SDL_Scancode scancode) {
  return (scancode >= SDL_SCANCODE_A && scancode <= SDL_SCANCODE_0) ||
         (scancode >= SDL_SCANCODE_SPACE && scancode <= SDL_SCANCODE_SLASH);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  // Any scan code the enumeration can hold (10 bits: up to 1023), known to
  // SDL or not, with any modifier bits.
  const auto scancode = static_cast<SDL_Scancode>((data[0] | (data[1] << 8)) & 0x3FF);
  const auto modifiers = static_cast<Uint16>(data[2] | (data[3] << 8));
  const bool ctrl = (modifiers & KMOD_CTRL) != 0;

  const auto produced = korvanis::window::pcKeyFor(scancode, modifiers);
  if ((modifiers & KMOD_ALT) != 0 && produced) std::abort();
  if (!ctrl && typesACharacter(scancode) && produced) std::abort();
  if (produced) {
    const Key pc = *produced;
    if (pc.isExtended()) {
      if (!extendedWithoutAlt(pc.scanCode)) std::abort();
    } else {
      if (pc.scanCode != 0) std::abort();
      const bool control = pc.character < 0x20;
      if (control && !ctrl && !controlCodeByPlace(scancode)) std::abort();
    }
  }
  if ((modifiers & KMOD_LALT) != 0 && korvanis::window::takesTextInput(modifiers)) std::abort();

  const std::string_view text(reinterpret_cast<const char*>(data + 4), size - 4);
  const std::vector<Key> typed = korvanis::window::keysForText(text);
  if (typed.size() > text.size()) std::abort();
  bool printableAscii = true;
  for (const char c : text) printableAscii = printableAscii && c >= 0x20 && c < 0x7F;
  for (const Key key : typed) {
    if (key.isExtended() || key.scanCode != 0 || key.character < 0x20) std::abort();
  }
  if (printableAscii) {
    if (typed.size() != text.size()) std::abort();
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (typed[i] != Key::ordinary(static_cast<std::uint8_t>(text[i]))) std::abort();
    }
  }
  return 0;
}
