#include "console/snapshot.h"

#include <png.h>

#include <cstdio>
#include <stdexcept>

#include "console/cp437.h"
#include "console/font.h"
#include "console/palette.h"

namespace korvanis {

IndexedImage renderScreen(const Console& console, bool blinkOn) {
  IndexedImage image;
  if (console.mode() == ScreenMode::graphics) {
    image.width = Console::rasterWidth;
    image.height = Console::rasterHeight;
    image.pixels.assign(console.raster().begin(), console.raster().end());
    return image;
  }
  image.width = Console::columns * Console::cellWidth;
  image.height = Console::textRows * Console::cellHeight;
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  for (int row = 1; row <= Console::textRows; ++row) {
    for (int column = 1; column <= Console::columns; ++column) {
      const TextCell cell = console.textCell(row, column);
      const auto foreground = static_cast<std::uint8_t>(cell.attribute & 0x0F);
      const auto background = static_cast<std::uint8_t>((cell.attribute >> 4) & 0x07);
      const bool glyphShown = blinkOn || (cell.attribute & 0x80) == 0;
      const Glyph& glyph = glyphFor(cell.code);
      for (int line = 0; line < Console::cellHeight; ++line) {
        const auto bits = glyph[static_cast<std::size_t>(line)];
        const int y = (row - 1) * Console::cellHeight + line;
        for (int dot = 0; dot < Console::cellWidth; ++dot) {
          const int x = (column - 1) * Console::cellWidth + dot;
          const bool on = glyphShown && (bits & (0x80 >> dot)) != 0;
          image.pixels[static_cast<std::size_t>(y * image.width + x)] =
              on ? foreground : background;
        }
      }
    }
  }
  return image;
}

namespace {

struct PngImage {
  png_image image{};
  PngImage() { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { png_image_free(&image); }
  PngImage(const PngImage&) = delete;
  PngImage& operator=(const PngImage&) = delete;
};

}  // namespace

void writePng(const std::filesystem::path& file, const IndexedImage& image) {
  std::array<png_byte, 16 * 3> colourMap{};
  for (std::size_t i = 0; i < vgaPalette.size(); ++i) {
    colourMap[i * 3] = vgaPalette[i].red;
    colourMap[i * 3 + 1] = vgaPalette[i].green;
    colourMap[i * 3 + 2] = vgaPalette[i].blue;
  }
  PngImage png;
  png.image.width = static_cast<png_uint_32>(image.width);
  png.image.height = static_cast<png_uint_32>(image.height);
  png.image.format = PNG_FORMAT_RGB_COLORMAP;
  png.image.colormap_entries = 16;
  if (png_image_write_to_file(&png.image, file.c_str(), 0, image.pixels.data(), image.width,
                              colourMap.data()) == 0) {
    throw std::runtime_error("cannot write " + file.string() + ": " + png.image.message);
  }
}

IndexedImage readPng(const std::filesystem::path& file) {
  PngImage png;
  if (png_image_begin_read_from_file(&png.image, file.c_str()) == 0) {
    throw std::runtime_error("cannot read " + file.string() + ": " + png.image.message);
  }
  png.image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png.image));
  if (png_image_finish_read(&png.image, nullptr, rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot read " + file.string() + ": " + png.image.message);
  }
  IndexedImage image;
  image.width = static_cast<int>(png.image.width);
  image.height = static_cast<int>(png.image.height);
  image.pixels.resize(static_cast<std::size_t>(image.width * image.height));
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb colour{rgb[i * 3], rgb[i * 3 + 1], rgb[i * 3 + 2]};
    std::uint8_t index = 0xFF;
    for (std::size_t c = 0; c < vgaPalette.size(); ++c) {
      if (vgaPalette[c] == colour) index = static_cast<std::uint8_t>(c);
    }
    if (index == 0xFF) throw std::runtime_error(file.string() + " holds a colour off the palette");
    image.pixels[i] = index;
  }
  return image;
}

std::string dumpScreen(const Console& console, std::optional<int> exitStatus) {
  const bool graphics = console.mode() == ScreenMode::graphics;
  std::string out;
  out += graphics ? "screen graphics\n" : "screen text\n";
  out += "cursor " + std::to_string(console.cursorRow()) + ' ' +
         std::to_string(console.cursorColumn()) +
         (console.cursorVisible() ? " visible\n" : " hidden\n");
  out += "colours " + std::to_string(console.foreground()) + ' ' +
         std::to_string(console.background()) + '\n';
  out += "bells " + std::to_string(console.bellCount()) + '\n';
  out += "exit " + (exitStatus ? std::to_string(*exitStatus) : std::string("waiting")) + '\n';
  out += "chars\n";
  const int rows = console.rows();
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= Console::columns; ++column) {
      std::uint8_t code = ' ';
      if (graphics) {
        const GridCell cell = console.gridCell(row, column);
        if (cell.foreground >= 0) code = cell.code;
      } else {
        code = console.textCell(row, column).code;
      }
      appendUtf8(out, cp437ToUnicode(code));
    }
    out += '\n';
  }
  out += "attrs\n";
  for (int row = 1; row <= rows; ++row) {
    for (int column = 1; column <= Console::columns; ++column) {
      char hex[3] = "--";
      if (graphics) {
        const GridCell cell = console.gridCell(row, column);
        if (cell.foreground >= 0) std::snprintf(hex, sizeof hex, "%02X", cell.foreground);
      } else {
        std::snprintf(hex, sizeof hex, "%02X", console.textCell(row, column).attribute);
      }
      out += hex;
    }
    out += '\n';
  }
  return out;
}

}  // namespace korvanis
