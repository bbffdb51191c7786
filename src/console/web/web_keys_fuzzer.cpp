// The page's key table with any browser key event: any `code` and `key`
// text and any modifier bits. Checked against what the PC keyboard can
// deliver without Alt, worked out here independently of the table:
// - an extended key is one whose scan code a PC BIOS gives without Alt;
// - Alt (without AltGr) gives nothing: Alt belongs to the browser;
// - a control code (below 0x20; 0x7F is the character ⌂) comes only with
//   Ctrl, or from ENTER, ESC, BACKSPACE or TAB by their place;
// - a printable ASCII character typed without Ctrl or Alt, on a key that
//   is no named key, is that character.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "console/web/web_keys.h"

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

// The codes the browser gives the keys that type no character of their own
// (and those of the keypad, which are cursor keys without Num Lock).
constexpr std::array<std::string_view, 40> namedCodes{
    "ArrowUp",   "ArrowDown", "ArrowLeft", "ArrowRight",  "Home",
    "End",       "PageUp",    "PageDown",  "Insert",      "Delete",
    "Numpad0",   "Numpad1",   "Numpad2",   "Numpad3",     "Numpad4",
    "Numpad6",   "Numpad7",   "Numpad8",   "Numpad9",     "NumpadDecimal",
    "F1",        "F2",        "F3",        "F4",          "F5",
    "F6",        "F7",        "F8",        "F9",          "F10",
    "F11",       "F12",       "Enter",     "NumpadEnter", "Escape",
    "Backspace", "Tab",       "Pause",     "ScrollLock",  "F13"};
// Other codes worth reaching: the keys that Ctrl gives control codes.
constexpr std::array<std::string_view, 8> otherCodes{
    "KeyC", "KeyZ", "Space", "Backslash", "BracketLeft", "BracketRight", "Digit6", "Minus"};

bool isNamedCode(std::string_view code) {
  for (const std::string_view named : namedCodes) {
    if (named == code) return true;
  }
  return false;
}

bool controlCodeByPlace(std::string_view code) {
  return code == "Enter" || code == "NumpadEnter" || code == "Escape" || code == "Backspace" ||
         code == "Tab";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const unsigned modifiers = data[0] & 31u;
  // The code: one of the known ones (so that the fuzzer reaches them), or
  // bytes of the input.
  std::string_view rest(reinterpret_cast<const char*>(data + 2), size - 2);
  std::string_view code;
  if ((data[1] & 0xC0) == 0x80) {
    code = namedCodes[data[1] % namedCodes.size()];
  } else if ((data[1] & 0xC0) == 0xC0) {
    code = otherCodes[data[1] % otherCodes.size()];
  } else {
    const std::size_t length = std::min<std::size_t>(data[1] & 0x7F, rest.size());
    code = rest.substr(0, length);
    rest.remove_prefix(length);
  }
  const std::string_view key = rest;

  const auto produced = korvanis::web::pcKeyForBrowserKey(code, key, modifiers);
  const bool ctrl = (modifiers & korvanis::web::ctrlBit) != 0;
  const bool alt = (modifiers & korvanis::web::altBit) != 0;
  const bool altGraph = (modifiers & korvanis::web::altGraphBit) != 0;
  if (alt && !altGraph && produced) std::abort();
  if (produced) {
    const Key pc = *produced;
    if (pc.isExtended()) {
      if (!extendedWithoutAlt(pc.scanCode)) std::abort();
    } else {
      if (pc.scanCode != 0) std::abort();
      const bool control = pc.character < 0x20;
      if (control && !(ctrl && !altGraph) && !controlCodeByPlace(code)) std::abort();
    }
  }
  const bool plain = !ctrl && !alt && !altGraph;
  if (plain && !isNamedCode(code) && key != "Cancel" && key.size() == 1 && key[0] >= 0x20 &&
      key[0] < 0x7F) {
    if (!produced || *produced != Key::ordinary(static_cast<std::uint8_t>(key[0]))) std::abort();
  }
  return 0;
}
