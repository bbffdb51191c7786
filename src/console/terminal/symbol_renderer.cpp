#include "console/terminal/symbol_renderer.h"

#include <chafa.h>

#include <algorithm>
#include <array>
#include <vector>

#include "console/palette.h"
#include "console/viewport.h"

namespace korvanis::terminal {

struct SymbolRenderer::Chafa {
  ChafaSymbolMap* symbols = nullptr;
  ChafaCanvasConfig* config = nullptr;
  ChafaCanvas* canvas = nullptr;
};

namespace {

// libchafa's cells are 8x8 pixels; the raster's are 8x16.
constexpr int chafaCellHeight = 8;
constexpr int reducedHeight = Console::graphicsRows * chafaCellHeight;
constexpr int cellPixels = Console::cellWidth * chafaCellHeight;

}  // namespace

SymbolRenderer::SymbolRenderer(SymbolSet set) : chafa_(new Chafa) {
  chafa_->symbols = chafa_symbol_map_new();
  // Every tag here names only symbols of the Block Elements (U+2580 to
  // U+259F), and the sextants (U+1FB00 to U+1FB3B) where the terminal has them.
  auto tags =
      static_cast<unsigned>(CHAFA_SYMBOL_TAG_SPACE | CHAFA_SYMBOL_TAG_SOLID |
                            CHAFA_SYMBOL_TAG_BLOCK | CHAFA_SYMBOL_TAG_HALF | CHAFA_SYMBOL_TAG_QUAD);
  if (set == SymbolSet::blocksAndSextants) tags |= CHAFA_SYMBOL_TAG_SEXTANT;
  chafa_symbol_map_add_by_tags(chafa_->symbols, static_cast<ChafaSymbolTags>(tags));
  // The shaded blocks (U+2591 to U+2593) are stipples, not wanted in a line
  // drawing; the block tag may bring them.
  chafa_symbol_map_remove_by_tags(chafa_->symbols, CHAFA_SYMBOL_TAG_STIPPLE);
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
    // two parts the cell's two main colours (the brighter of two lines
    // as many pixels long), the line's colour to the part that came out
    // nearer to it.
    int major = -1;
    int minor = -1;
    for (int colour = 0; colour < 16; ++colour) {
      const int count = counts[static_cast<std::size_t>(colour)];
      if (count == 0) continue;
      if (major < 0 || count > counts[static_cast<std::size_t>(major)]) {
        minor = major;
        major = colour;
      } else if (minor < 0 || count >= counts[static_cast<std::size_t>(minor)]) {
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

char32_t quadrantSymbol(unsigned quadrants) {
  static constexpr std::array<char32_t, 16> symbols{
      U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
      U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588'};
  return symbols[quadrants & 0x0F];
}

const SymbolScreen& SymbolRenderer::render(const Console::Raster& raster) {
  if (rendered_ && *rendered_ == raster) return screen_;
  // The raster at chafa's own cell size, every line kept: chafa's scaling
  // would average a one-pixel line into the field around it.
  const PictureScaler scaler(Console::rasterWidth, Console::rasterHeight, CellSize{},
                             Console::rasterWidth, reducedHeight);
  std::vector<std::uint8_t> reduced(static_cast<std::size_t>(Console::rasterWidth) * reducedHeight);
  scaler.scaleRows(raster.data(), 0, reducedHeight, reduced.data());
  std::vector<std::uint8_t> rgb(reduced.size() * 3);
  for (std::size_t i = 0; i < reduced.size(); ++i) {
    const Rgb& colour = vgaPalette[reduced[i] & 0x0F];
    rgb[3 * i] = colour.red;
    rgb[3 * i + 1] = colour.green;
    rgb[3 * i + 2] = colour.blue;
  }
  chafa_canvas_draw_all_pixels(chafa_->canvas, CHAFA_PIXEL_RGB8, rgb.data(), Console::rasterWidth,
                               reducedHeight, Console::rasterWidth * 3);
  for (int row = 0; row < Console::graphicsRows; ++row) {
    for (int column = 0; column < Console::columns; ++column) {
      // The cell's colours in the reduced raster, and where its drawn ones
      // (those other than its most frequent) lie.
      std::array<int, 16> counts{};
      const auto pixelAt = [&](int x, int y) {
        return reduced[static_cast<std::size_t>((row * chafaCellHeight + y) * Console::rasterWidth +
                                                column * Console::cellWidth + x)] &
               0x0F;
      };
      for (int y = 0; y < chafaCellHeight; ++y) {
        for (int x = 0; x < Console::cellWidth; ++x)
          ++counts[static_cast<std::size_t>(pixelAt(x, y))];
      }
      const auto field = static_cast<std::uint8_t>(std::max_element(counts.begin(), counts.end()) -
                                                   counts.begin());
      SymbolCell& cell = screen_[static_cast<std::size_t>(row * Console::columns + column)];
      gint foreground = 0;
      gint background = 0;
      chafa_canvas_get_colors_at(chafa_->canvas, column, row, &foreground, &background);
      char32_t character = chafa_canvas_get_char_at(chafa_->canvas, column, row);
      if (character < 0x20) character = U' ';
      cell = paletteColours(character, static_cast<std::uint32_t>(foreground),
                            static_cast<std::uint32_t>(background), counts);
      // The colour the cell must show: its line, the brightest colour (the
      // highest palette index) that covers at most a quarter of it, as the
      // drawing is bright on the dark field and panel (a wire along the
      // panel's edge wins over the panel's strip, a frame's corner over the
      // black border), else any colour but the field's.
      int line = -1;
      for (int colour = 0; colour < 16; ++colour) {
        const int count = counts[static_cast<std::size_t>(colour)];
        if (colour == field || count == 0 || count > cellPixels / 4) continue;
        line = colour;
      }
      const auto shows = [&cell](int colour) {
        return cell.background == colour || (cell.character != U' ' && cell.foreground == colour);
      };
      const bool showsDrawn =
          cell.background != field || (cell.character != U' ' && cell.foreground != field);
      if (line >= 0 ? shows(line) : (showsDrawn || counts[field] == cellPixels)) continue;
      // Chafa's choice leaves the line out (a cell can show two colours, and
      // chafa keeps the larger areas): the quadrants that hold the line, or
      // else the most frequent drawn colour, in that colour, on the field.
      int ink = line;
      if (ink < 0) {
        for (int colour = 0; colour < 16; ++colour) {
          const int count = counts[static_cast<std::size_t>(colour)];
          if (colour == field || count == 0) continue;
          if (ink < 0 || count >= counts[static_cast<std::size_t>(ink)]) ink = colour;
        }
      }
      unsigned quadrants = 0;
      for (int y = 0; y < chafaCellHeight; ++y) {
        for (int x = 0; x < Console::cellWidth; ++x) {
          if (pixelAt(x, y) != ink) continue;
          quadrants |=
              1U << ((y < chafaCellHeight / 2 ? 0 : 2) + (x < Console::cellWidth / 2 ? 0 : 1));
        }
      }
      cell = SymbolCell{quadrantSymbol(quadrants), static_cast<std::uint8_t>(ink), field};
    }
  }
  rendered_ = raster;
  return screen_;
}

}  // namespace korvanis::terminal
