#include "console/png/png_file.h"

#include <png.h>

#include <array>
#include <stdexcept>
#include <vector>

#include "console/palette.h"
#include "files/output_file.h"
#include "loader/shared_library.h"

namespace korvanis {

namespace {

// libpng's simplified interface, opened on the first picture.
struct Libpng {
  decltype(&png_image_write_to_memory) writeToMemory;
  decltype(&png_image_begin_read_from_file) beginReadFromFile;
  decltype(&png_image_finish_read) finishRead;
  decltype(&png_image_free) free;
};

const Libpng& libpng() {
  static const Libpng functions = [] {
    const SharedLibrary library(KORVANIS_LIBPNG_SONAME, KORVANIS_LIBPNG_PACKAGE);
    return Libpng{
        library.function<decltype(&png_image_write_to_memory)>("png_image_write_to_memory"),
        library.function<decltype(&png_image_begin_read_from_file)>(
            "png_image_begin_read_from_file"),
        library.function<decltype(&png_image_finish_read)>("png_image_finish_read"),
        library.function<decltype(&png_image_free)>("png_image_free")};
  }();
  return functions;
}

// The library for writing or reading `file` ("write", "read"): one that
// cannot be opened is a failure to do so.
const Libpng& libpngTo(const char* action, const std::filesystem::path& file) {
  try {
    return libpng();
  } catch (const LibraryError& error) {
    throw std::runtime_error(std::string("cannot ") + action + " " + file.string() + ": " +
                             error.what());
  }
}

struct PngImage {
  const Libpng& library;
  png_image image{};
  explicit PngImage(const Libpng& opened) : library(opened) { image.version = PNG_IMAGE_VERSION; }
  ~PngImage() { library.free(&image); }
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
  PngImage png(libpngTo("write", file));
  png.image.width = static_cast<png_uint_32>(image.width);
  png.image.height = static_cast<png_uint_32>(image.height);
  png.image.format = PNG_FORMAT_RGB_COLORMAP;
  png.image.colormap_entries = 16;
  // Encoded in memory first: libpng's own file writer removes its file when
  // a write fails, which would take an old picture, or a device node, with
  // it. The finished bytes go out through the safe output-file writer.
  png_alloc_size_t size = 0;
  if (png.library.writeToMemory(&png.image, nullptr, &size, 0, image.pixels.data(), image.width,
                                colourMap.data()) == 0) {
    throw std::runtime_error("cannot write " + file.string() + ": " + png.image.message);
  }
  std::vector<unsigned char> bytes(size);
  if (png.library.writeToMemory(&png.image, bytes.data(), &size, 0, image.pixels.data(),
                                image.width, colourMap.data()) == 0) {
    throw std::runtime_error("cannot write " + file.string() + ": " + png.image.message);
  }
  bytes.resize(size);
  writeOutputFile(file, bytes);
}

RgbPicture readRgbPng(const std::filesystem::path& file) {
  PngImage png(libpngTo("read", file));
  if (png.library.beginReadFromFile(&png.image, file.c_str()) == 0) {
    throw std::runtime_error("cannot read " + file.string() + ": " + png.image.message);
  }
  png.image.format = PNG_FORMAT_RGB;
  RgbPicture picture;
  picture.rgb.resize(PNG_IMAGE_SIZE(png.image));
  if (png.library.finishRead(&png.image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    throw std::runtime_error("cannot read " + file.string() + ": " + png.image.message);
  }
  picture.width = static_cast<int>(png.image.width);
  picture.height = static_cast<int>(png.image.height);
  return picture;
}

IndexedImage readPng(const std::filesystem::path& file) {
  PngImage png(libpngTo("read", file));
  if (png.library.beginReadFromFile(&png.image, file.c_str()) == 0) {
    throw std::runtime_error("cannot read " + file.string() + ": " + png.image.message);
  }
  png.image.format = PNG_FORMAT_RGB;
  std::vector<png_byte> rgb(PNG_IMAGE_SIZE(png.image));
  if (png.library.finishRead(&png.image, nullptr, rgb.data(), 0, nullptr) == 0) {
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

}  // namespace korvanis
