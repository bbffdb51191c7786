#include "console/terminal/symbol_renderer.h"

#include <chafa.h>

#include <array>
#include <vector>

#include "console/palette.h"

namespace korvanis::terminal {

struct SymbolRenderer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
};

SymbolRenderer::SymbolRenderer() : chafa_(new Chafa) {
  chafa_->symbols = chafa_symbol_map_new();
  chafa_symbol_map_add_by_tags(
      chafa_->symbols,
      static_cast<ChafaSymbolTags>(CHAFA_SYMBOL_TAG_BRAILLE | CHAFA_SYMBOL_TAG_SEXTANT |
                                   CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_SPACE |
                                   CHAFA_SYMBOL_TAG_SOLID));
  chafa_->config = chafa_canvas_config_new();
  chafa_canvas_config_set_geometry(chafa_->config, Console::columns, Console::graphicsRows);
  chafa_canvas_config_set_cell_geometry(chafa_->config, Console::cellWidth, Console::cellHeight);
  // Chafa matches in full colour; the colours it finds are mapped back to
  // the palette below, so the picture keeps the screen's own colours.
  chafa_canvas_config_set_canvas_mode(chafa_->config, CHAFA_CANVAS_MODE_TRUECOLOR);
  chafa_canvas_config_set_dither_mode(chafa_->config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa_->config, FALSE);
  chafa_canvas_config_set_work_factor(chafa_->config, 1.0F);
  chafa_canvas_config_set_symbol_map(chafa_->config, chafa_->symbols);
  chafa_->canvas = chafa_canvas_new(chafa_->config);
}

SymbolRenderer::~SymbolRenderer() {
  chafa_canvas_unref(chafa_->canvas);
  chafa_canvas_config_unref(chafa_->config);
  chafa_symbol_map_unref(chafa_->symbols);
  delete chafa_;
}

namespace {

int distance(std::uint32_t rgb, int colour) {
  const Rgb& entry = vgaPalette[static_cast<std::size_t>(colour)];
  const int dr = static_cast<int>((rgb >> 16) & 0xFF) - entry.red;
  const int dg = static_cast<int>((rgb >> 8) & 0xFF) - entry.green;
  const int db = static_cast<int>(rgb & 0xFF) - entry.blue;
  return dr * dr + dg * dg + db * db;
}

}  // namespace

std::uint8_t nearestPresentColour(std::uint32_t rgb, const std::array<int, 16>& counts) {
  int best = 0;
  int bestDistance = -1;
  for (int colour = 0; colour < 16; ++colour) {
    if (counts[static_cast<std::size_t>(colour)] == 0) continue;
    const int d = distance(rgb, colour);
    if (bestDistance < 0 || d < bestDistance) {
      best = colour;
      bestDistance = d;
    }
  }
  return static_cast<std::uint8_t>(best);
}

SymbolCell paletteColours(char32_t character, std::uint32_t foreground, std::uint32_t background,
                          const std::array<int, 16>& counts) {
  std::uint8_t ink = nearestPresentColour(foreground, counts);
  std::uint8_t paper = nearestPresentColour(background, counts);
  if (ink == paper && character != U' ') {
    // Chafa blends a thin line into the colour around it; give the symbol's
    // two parts the cell's two main colours, the line's colour to the part
    // that came out nearer to it.
    int major = -1;
    int minor = -1;
    for (int colour = 0; colour < 16; ++colour) {
      const int count = counts[static_cast<std::size_t>(colour)];
      if (count == 0) continue;
      if (major < 0 || count > counts[static_cast<std::size_t>(major)]) {
        minor = major;
        major = colour;
      } else if (minor < 0 || count > counts[static_cast<std::size_t>(minor)]) {
        minor = colour;
      }
    }
    if (minor >= 0) {
      const int inkLean = distance(foreground, minor) - distance(foreground, major);
      const int paperLean = distance(background, minor) - distance(background, major);
      ink = static_cast<std::uint8_t>(inkLean <= paperLean ? minor : major);
      paper = static_cast<std::uint8_t>(inkLean <= paperLean ? major : minor);
    }
  }
  if (ink == paper) return SymbolCell{U' ', ink, paper};
  return SymbolCell{character, ink, paper};
}

const SymbolScreen& SymbolRenderer::render(const Console::Raster& raster) {
  if (rendered_ && *rendered_ == raster) return screen_;
  std::vector<std::uint8_t> rgb(raster.size() * 3);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const Rgb& colour = vgaPalette[raster[i] & 0x0F];
    rgb[3 * i] = colour.red;
    rgb[3 * i + 1] = colour.green;
    rgb[3 * i + 2] = colour.blue;
  }
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(), Console::rasterWidth,
                               Console::rasterHeight, Console::rasterWidth * 3);
  for (int row = 0; row < Console::graphicsRows; ++row) {
    for (int column = 0; column < Console::columns; ++column) {
      std::array<int, 16> counts{};
      for (int y = 0; y < Console::cellHeight; ++y) {
        const auto* line = &raster[static_cast<std::size_t>(
            (row * Console::cellHeight + y) * Console::rasterWidth + column * Console::cellWidth)];
        for (int x = 0; x < Console::cellWidth; ++x) ++counts[line[x] & 0x0F];
      }
      SymbolCell& cell = screen_[static_cast<std::size_t>(row * Console::columns + column)];
      gint foreground = 0;
      gint background = 0;
      chafa_canvas_get_colors_at(chafa_->canvas, column, row, &foreground, &background);
      char32_t character = chafa_canvas_get_char_at(chafa_->canvas, column, row);
      if (character < 0x20) character = U' ';
      const auto [symbol, ink, paper] =
          paletteColours(character, static_cast<std::uint32_t>(foreground),
                         static_cast<std::uint32_t>(background), counts);
      cell = SymbolCell{symbol, ink, paper};
    }
  }
  rendered_ = raster;
  return screen_;
}

}  // namespace korvanis::terminal
