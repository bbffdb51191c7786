#include "console/terminal/pixel_graphics.h"

#include <chafa.h>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "console/palette.h"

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

// The sixel image is encoded here, not by libchafa: chafa (1.12) builds a
// sixel palette of its own from the picture by median cut, which averages
// neighbouring colours and drops rare ones (white comes out 98;98;99, and a
// colour used by few pixels is lost), and it offers no way to hand it a fixed
// palette. The screen has exactly 16 colours, so a palette of those 16 is
// both exact and smaller.
std::string encodeSixel(const Console::Raster& raster, int width, int height) {
  std::vector<std::uint8_t> image(static_cast<std::size_t>(width * height));
  for (int y = 0; y < height; ++y) {
    const int sourceY = y * Console::rasterHeight / height;
    for (int x = 0; x < width; ++x) {
      const int sourceX = x * Console::rasterWidth / width;
      image[static_cast<std::size_t>(y * width + x)] =
          raster[static_cast<std::size_t>(sourceY * Console::rasterWidth + sourceX)] & 0x0F;
    }
  }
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
    out += '-';
  }
  out += "\x1b\\";
  return out;
}

namespace {

// Chafa's objects for one picture, released however the encoding ends.
struct ChafaKitty {
  ChafaCanvasConfig* config = chafa_canvas_config_new();
  ChafaCanvas* canvas = nullptr;
  ChafaTermInfo* termInfo = chafa_term_db_get_fallback_info(chafa_term_db_get_default());
  GString* printed = nullptr;
  ChafaKitty() = default;
  ChafaKitty(const ChafaKitty&) = delete;
  ChafaKitty& operator=(const ChafaKitty&) = delete;
  ~ChafaKitty() {
    if (printed != nullptr) g_string_free(printed, TRUE);
    if (canvas != nullptr) chafa_canvas_unref(canvas);
    chafa_term_info_unref(termInfo);
    chafa_canvas_config_unref(config);
  }
};

// libchafa up to at least 1.12 ends a base64 chunk holding two bytes past the
// last full group with the second byte's low four bits as the last digit,
// where they belong two places higher. Every chunk it sends ends on the alpha
// byte of an opaque pixel (0xFF), so the wrong digit is always "P" where "8"
// is meant, and the terminal would show every 128th pixel slightly
// transparent. A correct encoder never writes "P=" (the digit before the pad
// holds two zero bits), so the mending does nothing once chafa is fixed.
void mendChunkEnds(std::string& kitty) {
  static constexpr std::string_view wrong = "P=\x1b\\";
  for (std::size_t at = kitty.find(wrong); at != std::string::npos;
       at = kitty.find(wrong, at + wrong.size())) {
    kitty[at] = '8';
  }
}

}  // namespace

std::string encodeKitty(const Console::Raster& raster, int id, int columns, int rows) {
  std::vector<std::uint8_t> rgb(raster.size() * 3);
  for (std::size_t i = 0; i < raster.size(); ++i) {
    const Rgb& colour = vgaPalette[raster[i] & 0x0F];
    rgb[3 * i] = colour.red;
    rgb[3 * i + 1] = colour.green;
    rgb[3 * i + 2] = colour.blue;
  }
  ChafaKitty chafa;
  chafa_canvas_config_set_pixel_mode(chafa.config, CHAFA_PIXEL_MODE_KITTY);
  chafa_canvas_config_set_geometry(chafa.config, columns, rows);
  // Cells of the raster's own size: chafa sends the pixels unscaled, in their
  // exact colours, and the terminal stretches them over the cells.
  chafa_canvas_config_set_cell_geometry(chafa.config, Console::rasterWidth / columns,
                                        Console::rasterHeight / rows);
  chafa_canvas_config_set_dither_mode(chafa.config, CHAFA_DITHER_MODE_NONE);
  chafa_canvas_config_set_preprocessing_enabled(chafa.config, FALSE);
  // Chafa's own image start, with our image id, under the text (z=-1),
  // the cursor left where it is (C=1) and the terminal's replies off (q=2).
  const std::string begin =
      "\x1b_Ga=T,f=%1,s=%2,v=%3,c=%4,r=%5,i=" + std::to_string(id) + ",C=1,q=2,z=-1,m=1\x1b\\";
  GError* error = nullptr;
  if (!chafa_term_info_set_seq(chafa.termInfo, CHAFA_TERM_SEQ_BEGIN_KITTY_IMMEDIATE_IMAGE_V1,
                               begin.c_str(), &error)) {
    const std::string message = error != nullptr ? error->message : "unknown error";
    if (error != nullptr) g_error_free(error);
    throw std::runtime_error("cannot set up the kitty picture: " + message);
  }
  chafa.canvas = chafa_canvas_new(chafa.config);
  if (chafa.canvas == nullptr) throw std::runtime_error("cannot set up the kitty picture");
  chafa_canvas_draw_all_pixels(chafa.canvas, CHAFA_PIXEL_RGB8, rgb.data(), Console::rasterWidth,
                               Console::rasterHeight, Console::rasterWidth * 3);
  chafa.printed = chafa_canvas_print(chafa.canvas, chafa.termInfo);
  std::string out(chafa.printed->str, chafa.printed->len);
  mendChunkEnds(out);
  return out;
}

std::string deleteKitty(int id) {
  return "\x1b_Ga=d,d=I,q=2,i=" + std::to_string(id) + "\x1b\\";
}

std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes) {
  for (std::size_t begin = bytes.find("\x1b[?"); begin != std::string_view::npos;
       begin = bytes.find("\x1b[?", begin + 1)) {
    std::size_t at = begin + 3;
    bool sixel = false;
    int parameter = 0;
    bool digits = false;
    for (; at < bytes.size(); ++at) {
      const char c = bytes[at];
      if (c >= '0' && c <= '9') {
        parameter = parameter * 10 + (c - '0');
        digits = true;
      } else if (c == ';' || c == 'c') {
        if (digits && parameter == 4) sixel = true;
        parameter = 0;
        digits = false;
        if (c == 'c') return DeviceAttributes{begin, at + 1, sixel};
      } else {
        break;
      }
    }
  }
  return std::nullopt;
}

}  // namespace korvanis::terminal
