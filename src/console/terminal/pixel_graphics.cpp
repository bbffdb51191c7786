// The schematic as a sixel or kitty picture. Both encoders are our own
// rather than libchafa's pixel modes: chafa (1.12) builds its own sixel
// palette by median cut, which shifts or merges the 16 screen colours, and
// its kitty output is uncompressed (some 1.6 MB a picture against about
// 10 KB here) with the last base64 digit of every chunk written wrong.
#include "console/terminal/pixel_graphics.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <stdexcept>
#include <vector>

#include "console/palette.h"
#include "console/viewport.h"

namespace korvanis::terminal {

namespace {

void appendRun(std::string& out, char sixel, int count) {
  if (count <= 0) return;
  if (count >= 4) {
    out += '!';
    out += std::to_string(count);
    out += sixel;
  } else {
    out.append(static_cast<std::size_t>(count), sixel);
  }
}

}  // namespace

IndexedImage scaleRaster(const Console::Raster& raster, int width, int height) {
  const PictureScaler scaler(Console::rasterWidth, Console::rasterHeight, CellSize{}, width,
                             height);
  IndexedImage image{scaler.width(), scaler.height(),
                     std::vector<std::uint8_t>(static_cast<std::size_t>(scaler.width()) *
                                               static_cast<std::size_t>(scaler.height()))};
  scaler.scaleRows(raster.data(), 0, scaler.height(), image.pixels.data());
  return image;
}

std::string encodeSixel(const IndexedImage& picture) {
  const int width = picture.width;
  const int height = picture.height;
  const std::vector<std::uint8_t>& image = picture.pixels;
  std::string out = "\x1bP0;1;0q\"1;1;" + std::to_string(width) + ';' + std::to_string(height);
  for (int colour = 0; colour < 16; ++colour) {
    const Rgb& rgb = vgaPalette[static_cast<std::size_t>(colour)];
    out += '#' + std::to_string(colour) + ";2;" + std::to_string(rgb.red * 100 / 255) + ';' +
           std::to_string(rgb.green * 100 / 255) + ';' + std::to_string(rgb.blue * 100 / 255);
  }
  std::vector<std::uint8_t> bits(static_cast<std::size_t>(width));
  for (int top = 0; top < height; top += 6) {
    std::array<bool, 16> used{};
    for (int y = top; y < top + 6 && y < height; ++y) {
      for (int x = 0; x < width; ++x) used[image[static_cast<std::size_t>(y * width + x)]] = true;
    }
    bool first = true;
    for (int colour = 0; colour < 16; ++colour) {
      if (!used[static_cast<std::size_t>(colour)]) continue;
      for (int x = 0; x < width; ++x) {
        std::uint8_t mask = 0;
        for (int dy = 0; dy < 6 && top + dy < height; ++dy) {
          if (image[static_cast<std::size_t>((top + dy) * width + x)] == colour) {
            mask = static_cast<std::uint8_t>(mask | (1U << dy));
          }
        }
        bits[static_cast<std::size_t>(x)] = mask;
      }
      if (!first) out += '$';
      first = false;
      out += '#' + std::to_string(colour);
      char run = 0;
      int count = 0;
      for (int x = 0; x < width; ++x) {
        const char sixel = static_cast<char>('?' + bits[static_cast<std::size_t>(x)]);
        if (sixel == run) {
          ++count;
        } else {
          appendRun(out, run, count);
          run = sixel;
          count = 1;
        }
      }
      // A trailing run of empty sixels need not be sent.
      if (run != '?') appendRun(out, run, count);
    }
    // A graphics new line after the last band would move below the picture
    // and scroll a picture that ends on the terminal's last row.
    if (top + 6 < height) out += '-';
  }
  out += "\x1b\\";
  return out;
}

std::string base64(std::string_view bytes) {
  static constexpr std::string_view digits =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 2 < bytes.size(); i += 3) {
    const auto value = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16 |
                                                  static_cast<unsigned char>(bytes[i + 1]) << 8 |
                                                  static_cast<unsigned char>(bytes[i + 2]));
    out += digits[(value >> 18) & 63];
    out += digits[(value >> 12) & 63];
    out += digits[(value >> 6) & 63];
    out += digits[value & 63];
  }
  const std::size_t left = bytes.size() - i;
  if (left > 0) {
    std::uint32_t value = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i]) << 16);
    if (left == 2)
      value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1]) << 8);
    out += digits[(value >> 18) & 63];
    out += digits[(value >> 12) & 63];
    out += left == 2 ? digits[(value >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

std::string encodeKitty(const IndexedImage& image, int id, int columns, int rows) {
  std::string rgb(image.pixels.size() * 3, '\0');
  for (std::size_t i = 0; i < image.pixels.size(); ++i) {
    const Rgb& colour = vgaPalette[image.pixels[i] & 0x0F];
    rgb[3 * i] = static_cast<char>(colour.red);
    rgb[3 * i + 1] = static_cast<char>(colour.green);
    rgb[3 * i + 2] = static_cast<char>(colour.blue);
  }
  uLongf packedSize = compressBound(static_cast<uLong>(rgb.size()));
  std::string packed(packedSize, '\0');
  if (compress2(reinterpret_cast<Bytef*>(packed.data()), &packedSize,
                reinterpret_cast<const Bytef*>(rgb.data()), static_cast<uLong>(rgb.size()),
                Z_BEST_SPEED) != Z_OK) {
    throw std::runtime_error("cannot compress the picture");
  }
  packed.resize(packedSize);
  const std::string payload = base64(packed);
  std::string out;
  constexpr std::size_t chunk = 4096;
  for (std::size_t offset = 0; offset < payload.size(); offset += chunk) {
    const bool last = offset + chunk >= payload.size();
    out += "\x1b_G";
    if (offset == 0) {
      out += "a=T,f=24,o=z,s=" + std::to_string(image.width) +
             ",v=" + std::to_string(image.height) + ",i=" + std::to_string(id) +
             ",c=" + std::to_string(columns) + ",r=" + std::to_string(rows) + ",C=1,q=2,z=-1,";
    }
    out += last ? "m=0;" : "m=1;";
    out.append(payload, offset, chunk);
    out += "\x1b\\";
  }
  return out;
}

std::string deleteKitty(int id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\";
}

}  // namespace korvanis::terminal
