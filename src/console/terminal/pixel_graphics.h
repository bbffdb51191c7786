// The graphics screen's raster in pixels: sixel and kitty graphics images,
// and the terminal's answer that tells whether it shows sixels.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "console/console.h"

namespace korvanis::terminal {

// The raster as a sixel image of width x height pixels (scaled by nearest
// pixel), in the palette colours.
std::string encodeSixel(const Console::Raster& raster, int width, int height);

// The raster as a kitty graphics image with the given id, stretched over
// columns x rows cells from the cursor, under the text, cursor not moved.
std::string encodeKitty(const Console::Raster& raster, int id, int columns, int rows);
// Removes the kitty image with the given id and its placements.
std::string deleteKitty(int id);

// The answer to the primary device attributes request (ESC [ c) found in
// the bytes read: where it stands and whether it lists sixel graphics (4).
struct DeviceAttributes {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past its final 'c'
  bool sixel = false;
};
std::optional<DeviceAttributes> findDeviceAttributes(std::string_view bytes);

std::string base64(std::string_view bytes);

}  // namespace korvanis::terminal
