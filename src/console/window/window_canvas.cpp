#include "console/window/window_canvas.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "console/palette.h"

namespace korvanis::window {

bool WindowCanvas::show(SDL_Window* window, IndexedImage picture, bool full) {
  SDL_Surface* surface = SDL_GetWindowSurface(window);
  if (surface == nullptr) return false;
  const bool whole = full || !staging_ || staging_->w != surface->w || staging_->h != surface->h ||
                     picture.width != shown_.width || picture.height != shown_.height;
  if (whole) {
    if (!prepareFullFrame(surface, picture)) return false;
    drawRows(picture, 0, viewport_.height);
    SDL_BlitSurface(staging_.get(), nullptr, surface, nullptr);
    SDL_UpdateWindowSurface(window);
  } else {
    // The band of picture rows that changed, as window rows.
    int first = 0;
    while (first < picture.height &&
           std::equal(picture.pixels.begin() + first * picture.width,
                      picture.pixels.begin() + (first + 1) * picture.width,
                      shown_.pixels.begin() + first * picture.width)) {
      ++first;
    }
    int last = picture.height;
    while (last > first && std::equal(picture.pixels.begin() + (last - 1) * picture.width,
                                      picture.pixels.begin() + last * picture.width,
                                      shown_.pixels.begin() + (last - 1) * picture.width)) {
      --last;
    }
    if (first < last) {
      const auto [top, bottom] = scaler_.targetRows(first, last);
      if (top < bottom) {
        drawRows(picture, top, bottom);
        SDL_Rect band{viewport_.x, viewport_.y + top, viewport_.width, bottom - top};
        SDL_Rect target = band;
        SDL_BlitSurface(staging_.get(), &band, surface, &target);
        SDL_UpdateWindowSurfaceRects(window, &band, 1);
      }
    }
  }
  shown_ = std::move(picture);
  return true;
}

bool WindowCanvas::prepareFullFrame(SDL_Surface* surface, const IndexedImage& picture) {
  if (!staging_ || staging_->w != surface->w || staging_->h != surface->h) {
    // The window's own pixel format where it has 32-bit pixels, so that
    // sending rows is a plain copy.
    const Uint32 format = surface->format->BytesPerPixel == 4 ? surface->format->format
                                                              : Uint32{SDL_PIXELFORMAT_ARGB8888};
    staging_.reset(SDL_CreateRGBSurfaceWithFormat(0, surface->w, surface->h, 32, format));
    if (!staging_) return false;
    SDL_SetSurfaceBlendMode(staging_.get(), SDL_BLENDMODE_NONE);
    for (std::size_t i = 0; i < palette_.size(); ++i) {
      const Rgb colour = vgaPalette[i];
      palette_[i] = SDL_MapRGB(staging_->format, colour.red, colour.green, colour.blue);
    }
  }
  SDL_FillRect(staging_.get(), nullptr, SDL_MapRGB(staging_->format, 0, 0, 0));
  viewport_ = fitFourByThree(surface->w, surface->h);
  scaler_ = PictureScaler(picture.width, picture.height, cellSizeOf(picture), viewport_.width,
                          viewport_.height);
  return true;
}

void WindowCanvas::drawRows(const IndexedImage& picture, int firstRow, int lastRow) {
  if (firstRow >= lastRow) return;
  scaled_.resize(static_cast<std::size_t>(lastRow - firstRow) *
                 static_cast<std::size_t>(viewport_.width));
  scaler_.scaleRows(picture.pixels.data(), firstRow, lastRow, scaled_.data());
  auto* base = static_cast<std::uint8_t*>(staging_->pixels);
  const std::uint8_t* source = scaled_.data();
  for (int y = firstRow; y < lastRow; ++y) {
    auto* out = reinterpret_cast<Uint32*>(base + (viewport_.y + y) * staging_->pitch) + viewport_.x;
    for (int x = 0; x < viewport_.width; ++x) out[x] = palette_[*source++ & 0x0F];
  }
}

}  // namespace korvanis::window
