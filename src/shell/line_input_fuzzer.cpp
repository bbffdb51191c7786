// Random key sequences into the line editor, from a random cursor position.
#include <cstddef>
#include <cstdint>

#include "shell/text_screen.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace korvanis;
  if (size < 2) return 0;
  Console console;
  TextScreen screen(console);
  screen.moveCursor(1 + data[0] % 25, 1 + data[1] % 80);
  for (std::size_t i = 2; i < size; ++i) {
    // A zero byte makes the next byte the scan code of an extended key.
    if (data[i] == 0 && i + 1 < size) {
      console.pushKey(Key::extended(data[++i]));
    } else {
      console.pushKey(Key::ordinary(data[i]));
    }
  }
  try {
    for (;;) {
      const std::string item = screen.readLine(size % 3 == 0 ? " Press <ENTER> to try again." : "");
      if (item.size() > 255) __builtin_trap();
    }
  } catch (const KeyboardExhausted&) {
  } catch (const ProgramExit&) {
  }
  return 0;
}
