#include "console/terminal/pixel_graphics.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "console/palette.h"

namespace korvanis::terminal {
namespace {

// A raster with a few shapes in several colours.
Console::Raster sampleRaster() {
  Console::Raster raster{};
  for (int y = 0; y < Console::rasterHeight; ++y) {
    for (int x = 0; x < Console::rasterWidth; ++x) {
      std::uint8_t colour = 1;
      if (x == 76 || y == 30) colour = 15;
      if (x > 400 && y > 200 && (x + y) % 7 == 0) colour = 14;
      if (y == 479 && x < 5) colour = 0;
      raster[static_cast<std::size_t>(y * Console::rasterWidth + x)] = colour;
    }
  }
  return raster;
}

// Decodes the sixel image data (palette indexes only) back into pixels.
std::vector<int> decodeSixel(const std::string& sixel, int width, int height) {
  std::vector<int> pixels(static_cast<std::size_t>(width * height), -1);
  std::size_t at = sixel.find('q') + 1;
  int colour = 0;
  int x = 0;
  int band = 0;
  while (at < sixel.size() && sixel[at] != '\x1b') {
    const char c = sixel[at];
    if (c == '"') {
      while (at + 1 < sixel.size() && sixel[at + 1] != '#') ++at;
    } else if (c == '#') {
      std::size_t end = at + 1;
      while (end < sixel.size() && std::isdigit(static_cast<unsigned char>(sixel[end]))) ++end;
      colour = std::stoi(sixel.substr(at + 1, end - at - 1));
      if (sixel[end] == ';') {  // a palette entry
        while (end < sixel.size() &&
               (std::isdigit(static_cast<unsigned char>(sixel[end])) || sixel[end] == ';'))
          ++end;
      }
      at = end - 1;
    } else if (c == '$') {
      x = 0;
    } else if (c == '-') {
      x = 0;
      ++band;
    } else {
      int count = 1;
      char data = c;
      if (c == '!') {
        std::size_t end = at + 1;
        while (std::isdigit(static_cast<unsigned char>(sixel[end]))) ++end;
        count = std::stoi(sixel.substr(at + 1, end - at - 1));
        data = sixel[end];
        at = end;
      }
      const int bits = data - '?';
      for (int i = 0; i < count; ++i, ++x) {
        for (int dy = 0; dy < 6; ++dy) {
          const int y = band * 6 + dy;
          if ((bits & (1 << dy)) != 0 && y < height && x < width) {
            pixels[static_cast<std::size_t>(y * width + x)] = colour;
          }
        }
      }
    }
    ++at;
  }
  return pixels;
}

TEST(PixelGraphics, SixelImageHoldsEveryPixelInItsPaletteColour) {
  const Console::Raster raster = sampleRaster();
  const std::string sixel = encodeSixel(scaleRaster(raster, 640, 480));
  EXPECT_EQ(sixel.rfind("\x1bP", 0), 0U);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  EXPECT_NE(sixel.find("\"1;1;640;480"), std::string::npos);
  EXPECT_NE(sixel.find("#6;2;66;33;0"), std::string::npos);  // brown
  const auto pixels = decodeSixel(sixel, 640, 480);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    ASSERT_EQ(pixels[i], raster[i]) << "pixel " << i % 640 << "," << i / 640;
  }
}

// White wires one pixel wide, straight, slanted and zigzag, as the
// schematic draws them: on the blue field and across a black panel, and a
// yellow wire beside a white one.
Console::Raster wireRaster() {
  Console::Raster raster{};
  raster.fill(1);
  const auto set = [&raster](int x, int y, std::uint8_t colour) {
    raster[static_cast<std::size_t>(y * Console::rasterWidth + x)] = colour;
  };
  for (int y = 200; y < 400; ++y) {
    for (int x = 400; x < 600; ++x) set(x, y, 0);
  }
  for (int x = 10; x < 630; ++x) {
    set(x, 101, 15);
    set(x, 333, 15);
    set(x, 250 + std::abs(x % 12 - 6), 15);  // a resistor's zigzag
  }
  for (int y = 5; y < 475; ++y) {
    set(77, y, 15);
    set(81, y, 14);
    set(501, y, 15);
    set(100 + y / 2, y, 15);
  }
  return raster;
}

TEST(PixelGraphics, ScalingKeepsEveryDrawnPixel) {
  const Console::Raster raster = wireRaster();
  // Cell areas of 80x30 cells of 6x10, 6x11, 7x14, 8x16 (the raster), 9x18,
  // 10x20.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {480, 300}, {480, 330}, {560, 420}, {640, 480}, {720, 540}, {800, 600}}) {
    const IndexedImage image = scaleRaster(raster, width, height);
    ASSERT_EQ(image.pixels.size(), static_cast<std::size_t>(width * height));
    // The target pixel covering a white source pixel, or one next to it
    // (where another wire shares its box), is white.
    const auto whiteNear = [&image](int tx, int ty) {
      for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
          const int x = std::clamp(tx + dx, 0, image.width - 1);
          const int y = std::clamp(ty + dy, 0, image.height - 1);
          if (image.at(x, y) == 15) return true;
        }
      }
      return false;
    };
    int lost = 0;
    for (int y = 0; y < Console::rasterHeight; ++y) {
      for (int x = 0; x < Console::rasterWidth; ++x) {
        if (raster[static_cast<std::size_t>(y * Console::rasterWidth + x)] != 15) continue;
        // The target pixel whose box holds the source pixel (reduced), or
        // whose centre falls on it (enlarged).
        const int tx = (2 * x + 1) * width / (2 * Console::rasterWidth);
        const int ty = (2 * y + 1) * height / (2 * Console::rasterHeight);
        if (image.at(tx, ty) == 1 || image.at(tx, ty) == 0 || !whiteNear(tx, ty)) ++lost;
      }
    }
    EXPECT_EQ(lost, 0) << width << "x" << height;
    // Away from the wires, the field and the panel keep their colours.
    EXPECT_EQ(image.at(width * 300 / 640, height * 180 / 480), 1) << width << "x" << height;
    EXPECT_EQ(image.at(width * 450 / 640, height * 300 / 480), 0) << width << "x" << height;
  }
  // Where two wires meet in one target pixel, the white one wins a tie
  // (the brighter colour); the background never wins over a drawn pixel.
  const IndexedImage half = scaleRaster(raster, 320, 240);
  EXPECT_EQ(half.at(77 / 2, 200 / 2), 15);
  EXPECT_EQ(half.at(81 / 2, 200 / 2), 14);
}

TEST(PixelGraphics, SixelPictureAtTheCellSizeHoldsTheScaledPixels) {
  const IndexedImage image = scaleRaster(wireRaster(), 560, 420);
  const std::string sixel = encodeSixel(image);
  EXPECT_NE(sixel.find("\"1;1;560;420"), std::string::npos);
  // No graphics new line after the last band: it would scroll a picture
  // that ends on the terminal's last row.
  EXPECT_NE(sixel.substr(sixel.size() - 3), "-\x1b\\");
  const auto pixels = decodeSixel(sixel, 560, 420);
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    ASSERT_EQ(pixels[i], image.pixels[i]) << "pixel " << i;
  }
}

std::string unbase64(const std::string& text) {
  static const std::string digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  unsigned value = 0;
  int bits = 0;
  for (char c : text) {
    if (c == '=') break;
    value = (value << 6) | static_cast<unsigned>(digits.find(c));
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((value >> bits) & 0xFF);
    }
  }
  return out;
}

TEST(PixelGraphics, Base64) {
  EXPECT_EQ(base64("Man"), "TWFu");
  EXPECT_EQ(base64("Ma"), "TWE=");
  EXPECT_EQ(base64("M"), "TQ==");
  EXPECT_EQ(base64(""), "");
  EXPECT_EQ(base64(std::string("\xff\x00\x10", 3)), "/wAQ");
}

TEST(PixelGraphics, KittyImageCarriesTheRasterInChunks) {
  const Console::Raster raster = sampleRaster();
  const std::string kitty = encodeKitty(scaleRaster(raster, 640, 480), 1, 80, 30);
  EXPECT_EQ(kitty.rfind("\x1b_Ga=T,f=24,o=z,s=640,v=480,i=1,c=80,r=30,C=1,q=2,z=-1,m=", 0), 0U);
  EXPECT_EQ(encodeKitty(scaleRaster(raster, 480, 300), 1, 80, 30)
                .rfind("\x1b_Ga=T,f=24,o=z,s=480,v=300,i=1,c=80,r=30,", 0),
            0U);
  std::string payload;
  std::size_t at = 0;
  bool last = false;
  while ((at = kitty.find("\x1b_G", at)) != std::string::npos) {
    const std::size_t semicolon = kitty.find(';', at);
    const std::size_t end = kitty.find("\x1b\\", semicolon);
    ASSERT_LE(end - semicolon - 1, 4096U);
    last = kitty.substr(semicolon - 3, 3) == "m=0";
    payload += kitty.substr(semicolon + 1, end - semicolon - 1);
    at = end;
  }
  EXPECT_TRUE(last);
  const std::string packed = unbase64(payload);
  std::string rgb(raster.size() * 3, '\0');
  uLongf size = static_cast<uLongf>(rgb.size());
  ASSERT_EQ(
      uncompress(reinterpret_cast<Bytef*>(rgb.data()), &size,
                 reinterpret_cast<const Bytef*>(packed.data()), static_cast<uLong>(packed.size())),
      Z_OK);
  ASSERT_EQ(size, rgb.size());
  for (std::size_t i = 0; i < raster.size(); i += 997) {
    const Rgb& colour = vgaPalette[raster[i]];
    ASSERT_EQ(static_cast<unsigned char>(rgb[3 * i]), colour.red);
    ASSERT_EQ(static_cast<unsigned char>(rgb[3 * i + 2]), colour.blue);
  }
}

}  // namespace
}  // namespace korvanis::terminal
