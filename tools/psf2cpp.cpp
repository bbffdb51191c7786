// Converts a gzip-compressed PSF1 console font of 256 8x16 glyphs into C++
// source defining korvanis::cp437Font.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <vector>

int main(int argc, char** argv) {
  if (argc != 3) {
    std::cerr << "usage: korvanis_psf2cpp FONT.psf.gz OUTPUT.cpp\n";
    return 2;
  }
  gzFile in = gzopen(argv[1], "rb");
  if (in == nullptr) {
    std::cerr << "korvanis_psf2cpp: cannot open " << argv[1] << '\n';
    return 1;
  }
  std::vector<unsigned char> data;
  unsigned char buffer[4096];
  int got = 0;
  while ((got = gzread(in, buffer, sizeof buffer)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  gzclose(in);

  // PSF1: magic 0x36 0x04, mode, character size; glyphs follow the header.
  constexpr std::size_t header = 4;
  constexpr std::size_t glyphs = 256;
  constexpr std::size_t height = 16;
  if (data.size() < header + glyphs * height || data[0] != 0x36 || data[1] != 0x04 ||
      data[3] != height) {
    std::cerr << "korvanis_psf2cpp: " << argv[1] << " is not an 8x16 PSF1 font\n";
    return 1;
  }

  std::ofstream out(argv[2]);
  out << "// Generated from " << argv[1] << "; do not edit.\n"
      << "#include \"console/font.h\"\n\nnamespace korvanis {\n\n"
      << "const std::array<Glyph, 256> cp437Font{{\n";
  for (std::size_t glyph = 0; glyph < glyphs; ++glyph) {
    out << "    {{";
    for (std::size_t line = 0; line < height; ++line) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "0x%02X", data[header + glyph * height + line]);
      out << hex << (line + 1 < height ? ", " : "");
    }
    out << "}},\n";
  }
  out << "}};\n\n}  // namespace korvanis\n";
  return out ? 0 : 1;
}
