#include "console/terminal/pixel_graphics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "console/palette.h"

namespace korvanis::terminal {
namespace {

// A raster with a few shapes in several colours and a few pixels of each.
Console::Raster sampleRaster() {
  Console::Raster raster{};
  for (int y = 0; y < Console::rasterHeight; ++y) {
    for (int x = 0; x < Console::rasterWidth; ++x) {
      std::uint8_t colour = 1;
      if (x == 76 || y == 30) colour = 15;
      if (x > 400 && y > 200 && (x + y) % 7 == 0) colour = 14;
      if (y == 479 && x < 5) colour = 0;
      if (y > 100 && y < 110 && x < 16) colour = static_cast<std::uint8_t>(x);  // every colour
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
  const std::string sixel = encodeSixel(raster, 640, 480);
  EXPECT_EQ(sixel.rfind("\x1bP", 0), 0U);
  EXPECT_EQ(sixel.substr(sixel.size() - 2), "\x1b\\");
  EXPECT_NE(sixel.find("\"1;1;640;480"), std::string::npos);
  EXPECT_NE(sixel.find("#6;2;66;33;0"), std::string::npos);  // brown
  const auto pixels = decodeSixel(sixel, 640, 480);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    ASSERT_EQ(pixels[i], raster[i]) << "pixel " << i % 640 << "," << i / 640;
  }
}

TEST(PixelGraphics, SixelImageScalesToTheCellSize) {
  const Console::Raster raster = sampleRaster();
  const auto pixels = decodeSixel(encodeSixel(raster, 800, 600), 800, 600);
  EXPECT_EQ(pixels[static_cast<std::size_t>(37 * 800 + 95)], 15);  // the line at y = 30
  EXPECT_EQ(pixels[static_cast<std::size_t>(10 * 800 + 95)], 15);  // the line at x = 76
  EXPECT_EQ(pixels[static_cast<std::size_t>(10 * 800 + 300)], 1);
  EXPECT_EQ(pixels[static_cast<std::size_t>(599 * 800 + 0)], 0);
}

// Decodes one chunk's base64 text; a chunk ends at its own padding.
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

TEST(PixelGraphics, KittyImageCarriesEveryPixelInItsPaletteColour) {
  const Console::Raster raster = sampleRaster();
  const std::string kitty = encodeKitty(raster, 3, 80, 30);
  // The image goes under the text with its id, the cursor stays put and the
  // terminal sends no replies.
  const std::string start = "\x1b_Ga=T,f=32,s=640,v=480,c=80,r=30,i=3,C=1,q=2,z=-1,m=1\x1b\\";
  ASSERT_EQ(kitty.rfind(start, 0), 0U);
  const std::string end = "\x1b_Gm=0\x1b\\";
  ASSERT_GE(kitty.size(), start.size() + end.size());
  EXPECT_EQ(kitty.substr(kitty.size() - end.size()), end);
  std::string rgba;
  std::size_t at = start.size();
  const std::string chunkStart = "\x1b_Gm=1;";
  while (kitty.compare(at, chunkStart.size(), chunkStart) == 0) {
    const std::size_t data = at + chunkStart.size();
    const std::size_t close = kitty.find("\x1b\\", data);
    ASSERT_NE(close, std::string::npos);
    ASSERT_LE(close - data, 4096U);
    ASSERT_EQ((close - data) % 4, 0U);
    rgba += unbase64(kitty.substr(data, close - data));
    at = close + 2;
  }
  EXPECT_EQ(at, kitty.size() - end.size());
  ASSERT_EQ(rgba.size(), raster.size() * 4);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const Rgb& colour = vgaPalette[raster[i]];
    const Rgb sent{static_cast<std::uint8_t>(rgba[4 * i]),
                   static_cast<std::uint8_t>(rgba[4 * i + 1]),
                   static_cast<std::uint8_t>(rgba[4 * i + 2])};
    ASSERT_EQ(sent, colour) << "pixel " << i % 640 << "," << i / 640;
    ASSERT_EQ(static_cast<unsigned char>(rgba[4 * i + 3]), 0xFF)
        << "pixel " << i % 640 << "," << i / 640;
  }
}

TEST(PixelGraphics, DeviceAttributesTellWhetherSixelsAreShown) {
  struct Case {
    std::string bytes;
    bool found;
    bool sixel;
    std::size_t begin;
  };
  const Case cases[] = {
      {"\x1b[?62;4;22c", true, true, 0}, {"\x1b[?64;1;2;6;9;15;18;21;22c", true, false, 0},
      {"\x1b[?1;2c", true, false, 0},    {"\x1b[?65;1;9;4c", true, true, 0},
      {"ab\x1b[?62;4c", true, true, 2},  {"\x1b[?62;4", false, false, 0},
      {"\x1b[A", false, false, 0},
  };
  for (const Case& c : cases) {
    const auto found = findDeviceAttributes(c.bytes);
    ASSERT_EQ(found.has_value(), c.found) << testing::PrintToString(c.bytes);
    if (!found) continue;
    EXPECT_EQ(found->sixel, c.sixel) << testing::PrintToString(c.bytes);
    EXPECT_EQ(found->begin, c.begin);
    EXPECT_EQ(found->end, c.bytes.size());
  }
}

}  // namespace
}  // namespace korvanis::terminal
