#include "console/window/text_mode_renderer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "console/font.h"

namespace korvanis::window {

namespace {

constexpr std::uint8_t blinkBit = 0x80;

bool repeatsEighthColumn(std::uint8_t code) {
  return code >= 0xC0 && code <= 0xDF;
}

// The scan lines the cursor mark covers in a cell.
int cursorFirstLine(CursorShape shape) {
  return shape == CursorShape::underline ? Console::cellHeight - 2 : Console::cellHeight / 2;
}

void fill(IndexedImage& image, int left, int top, int width, int firstLine, int lastLine,
          std::uint8_t colour) {
  for (int y = firstLine; y <= lastLine; ++y) {
    auto* row = &image.pixels[static_cast<std::size_t>((top + y) * image.width + left)];
    std::fill(row, row + width, colour);
  }
}

int cursorCellColumn(const Console& console) {
  return std::min(console.cursorColumn(), Console::columns);
}

}  // namespace

IndexedImage renderTextMode(const Console& console, BlinkPhase phase) {
  IndexedImage image{textModeWidth, textModeHeight,
                     std::vector<std::uint8_t>(textModeWidth * textModeHeight)};
  for (int row = 1; row <= Console::textRows; ++row) {
    for (int column = 1; column <= Console::columns; ++column) {
      const TextCell cell = console.textCell(row, column);
      const auto background = static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07);
      const bool hidden = (cell.attribute & blinkBit) != 0 && !phase.charactersOn;
      const auto foreground =
          hidden ? background : static_cast<std::uint8_t>(cell.attribute & 0x0F);
      const Glyph& glyph = glyphFor(cell.code);
      const bool repeat = repeatsEighthColumn(cell.code);
      const int left = (column - 1) * textModeCellWidth;
      const int top = (row - 1) * Console::cellHeight;
      for (int line = 0; line < Console::cellHeight; ++line) {
        const auto bits = glyph[static_cast<std::size_t>(line)];
        auto* out = &image.pixels[static_cast<std::size_t>((top + line) * textModeWidth + left)];
        for (int dot = 0; dot < Console::cellWidth; ++dot) {
          out[dot] = (bits & (0x80 >> dot)) != 0 ? foreground : background;
        }
        out[Console::cellWidth] = repeat && (bits & 0x01) != 0 ? foreground : background;
      }
    }
  }
  if (console.cursorVisible() && phase.cursorOn && console.cursorRow() >= 1 &&
      console.cursorRow() <= Console::textRows && console.cursorColumn() >= 1) {
    const int column = cursorCellColumn(console);
    const TextCell cell = console.textCell(console.cursorRow(), column);
    fill(image, (column - 1) * textModeCellWidth, (console.cursorRow() - 1) * Console::cellHeight,
         textModeCellWidth, cursorFirstLine(console.cursorShape()), Console::cellHeight - 1,
         static_cast<std::uint8_t>(cell.attribute & 0x0F));
  }
  return image;
}

IndexedImage renderShownScreen(const Console& console, BlinkPhase phase) {
  if (console.mode() == ScreenMode::text) return renderTextMode(console, phase);
  IndexedImage image{Console::rasterWidth, Console::rasterHeight,
                     std::vector<std::uint8_t>(console.raster().begin(), console.raster().end())};
  if (console.cursorVisible() && phase.cursorOn && console.cursorRow() >= 1 &&
      console.cursorRow() <= Console::graphicsRows && console.cursorColumn() >= 1) {
    const int column = cursorCellColumn(console);
    fill(image, (column - 1) * Console::cellWidth, (console.cursorRow() - 1) * Console::cellHeight,
         Console::cellWidth, cursorFirstLine(console.cursorShape()), Console::cellHeight - 1,
         static_cast<std::uint8_t>(console.foreground() & 0x0F));
  }
  return image;
}

bool screenBlinks(const Console& console) {
  if (console.cursorVisible()) return true;
  if (console.mode() != ScreenMode::text) return false;
  return std::any_of(console.text().begin(), console.text().end(),
                     [](const TextCell& cell) { return (cell.attribute & blinkBit) != 0; });
}

Viewport fitFourByThree(int windowWidth, int windowHeight) {
  if (windowWidth <= 0 || windowHeight <= 0) return {};
  // The widest 4:3 area that fits: limited by the width or by the height.
  int width = windowWidth;
  int height = windowWidth * 3 / 4;
  if (height > windowHeight) {
    height = windowHeight;
    width = windowHeight * 4 / 3;
  }
  return Viewport{(windowWidth - width) / 2, (windowHeight - height) / 2, width, height};
}

std::vector<int> nearestSourcePixels(int sourceSize, int targetSize) {
  std::vector<int> source(static_cast<std::size_t>(std::max(targetSize, 0)));
  for (int target = 0; target < targetSize; ++target) {
    // The centre of window pixel t lies at (t + 1/2) * source / target.
    const long long scaled = (2LL * target + 1) * sourceSize / (2LL * targetSize);
    source[static_cast<std::size_t>(target)] = static_cast<int>(scaled);
  }
  return source;
}

}  // namespace korvanis::window
