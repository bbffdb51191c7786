// The graphics screen's raster in pixels: scaled to the terminal's cells
// without losing a line, and encoded as a sixel or a kitty graphics picture.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/cell_renderer.h"
#include "console/console.h"

namespace korvanis::terminal {

// The pictures are the console's IndexedImage (console/cell_renderer.h).

// The raster at width x height pixels, by the console's line-keeping
// reduction (PictureScaler in console/viewport.h): in each target pixel a
// drawn colour wins over the background, so a one-pixel line stays unbroken
// at any size, where sampling the nearest pixel would drop whole wires.
IndexedImage scaleRaster(const Console::Raster& raster, int width, int height);

// The picture as a sixel image, in the palette colours.
std::string encodeSixel(const IndexedImage& picture);

// The picture as a kitty graphics image with the given id, stretched over
// columns x rows cells from the cursor, under the text, cursor not moved.
std::string encodeKitty(const IndexedImage& image, int id, int columns, int rows);
// Removes the kitty image with the given id and its placements.
std::string deleteKitty(int id);

std::string base64(std::string_view bytes);

}  // namespace korvanis::terminal
