#include "console/viewport.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <stdexcept>

namespace korvanis {

Viewport fitFourByThree(int areaWidth, int areaHeight) {
  if (areaWidth <= 0 || areaHeight <= 0) return {};
  // The widest 4:3 area that fits: limited by the width or by the height.
  int width = areaWidth;
  int height = areaWidth * 3 / 4;
  if (height > areaHeight) {
    height = areaHeight;
    width = areaHeight * 4 / 3;
  }
  return Viewport{(areaWidth - width) / 2, (areaHeight - height) / 2, width, height};
}

std::vector<int> nearestSourcePixels(int sourceSize, int targetSize) {
  std::vector<int> source(static_cast<std::size_t>(std::max(targetSize, 0)));
  for (int target = 0; target < targetSize; ++target) {
    // The centre of target pixel t lies at (t + 1/2) * source / target.
    const long long scaled = (2LL * target + 1) * sourceSize / (2LL * targetSize);
    source[static_cast<std::size_t>(target)] = static_cast<int>(scaled);
  }
  return source;
}

CellSize cellSizeOf(const IndexedImage& picture) {
  return CellSize{std::max(1, picture.width / Console::columns), Console::cellHeight};
}

std::vector<PictureScaler::Span> PictureScaler::spans(int source, int target) {
  std::vector<Span> span(static_cast<std::size_t>(std::max(target, 0)));
  if (target >= source) {
    const std::vector<int> nearest = nearestSourcePixels(source, target);
    for (std::size_t i = 0; i < span.size(); ++i) span[i] = {nearest[i], nearest[i] + 1};
    return span;
  }
  for (int i = 0; i < target; ++i) {
    const auto first = static_cast<int>(static_cast<long long>(i) * source / target);
    const auto end =
        static_cast<int>((static_cast<long long>(i + 1) * source + target - 1) / target);
    span[static_cast<std::size_t>(i)] = {first, std::min(std::max(first + 1, end), source)};
  }
  return span;
}

PictureScaler::PictureScaler(int sourceWidth, int sourceHeight, CellSize cell, int width,
                             int height)
    : sourceWidth_(std::max(sourceWidth, 0)),
      sourceHeight_(std::max(sourceHeight, 0)),
      cell_{std::max(cell.width, 1), std::max(cell.height, 1)},
      reduces_(width < sourceWidth || height < sourceHeight),
      columns_(sourceWidth_ > 0 ? spans(sourceWidth_, width) : std::vector<Span>{}),
      rows_(sourceHeight_ > 0 ? spans(sourceHeight_, height) : std::vector<Span>{}) {}

std::pair<int, int> PictureScaler::targetRows(int firstRow, int lastRow) const {
  if (firstRow >= lastRow) return {0, 0};
  // Whole cells: a changed line can change its cell's background.
  const int top = firstRow / cell_.height * cell_.height;
  const int bottom = (lastRow + cell_.height - 1) / cell_.height * cell_.height;
  int first = 0;
  while (first < height() && rows_[static_cast<std::size_t>(first)].second <= top) ++first;
  int last = first;
  while (last < height() && rows_[static_cast<std::size_t>(last)].first < bottom) ++last;
  return {first, last};
}

void PictureScaler::scaleRows(const std::uint8_t* picture, int first, int last,
                              std::uint8_t* out) const {
  first = std::max(first, 0);
  last = std::min(last, height());
  if (!reduces_) {
    // Nearest neighbour along both axes: a plain copy of each pixel.
    for (int y = first; y < last; ++y) {
      const std::uint8_t* source =
          picture +
          static_cast<std::ptrdiff_t>(rows_[static_cast<std::size_t>(y)].first) * sourceWidth_;
      std::uint8_t* line = out + static_cast<std::ptrdiff_t>(y - first) * width();
      for (int x = 0; x < width(); ++x)
        line[x] = source[columns_[static_cast<std::size_t>(x)].first];
    }
    return;
  }
  // The background of each cell, its most frequent colour, for the rows of
  // cells these target rows reach; a picture pixel of another colour is drawn.
  const int cellColumns = (sourceWidth_ + cell_.width - 1) / cell_.width;
  const int cellRows = (sourceHeight_ + cell_.height - 1) / cell_.height;
  std::vector<int> background(static_cast<std::size_t>(cellColumns * cellRows), -1);
  const auto backgroundAt = [&](int cellRow, int cellColumn) {
    int& known = background[static_cast<std::size_t>(cellRow * cellColumns + cellColumn)];
    if (known < 0) {
      std::array<int, 16> counts{};
      const int left = cellColumn * cell_.width;
      const int right = std::min(left + cell_.width, sourceWidth_);
      const int bottom = std::min((cellRow + 1) * cell_.height, sourceHeight_);
      for (int sy = cellRow * cell_.height; sy < bottom; ++sy) {
        const std::uint8_t* source = picture + static_cast<std::ptrdiff_t>(sy) * sourceWidth_;
        for (int sx = left; sx < right; ++sx) ++counts[source[sx] & 0x0F];
      }
      known = static_cast<int>(std::max_element(counts.begin(), counts.end()) - counts.begin());
    }
    return known;
  };
  for (int y = first; y < last; ++y) {
    const auto [top, bottom] = rows_[static_cast<std::size_t>(y)];
    std::uint8_t* line = out + static_cast<std::ptrdiff_t>(y - first) * width();
    const int centreRow = (top + bottom - 1) / 2 / cell_.height;
    for (int x = 0; x < width(); ++x) {
      const auto [left, right] = columns_[static_cast<std::size_t>(x)];
      // The drawn pixels of the box, by colour.
      std::array<int, 16> counts{};
      for (int sy = top; sy < bottom; ++sy) {
        const std::uint8_t* source = picture + static_cast<std::ptrdiff_t>(sy) * sourceWidth_;
        for (int sx = left; sx < right; ++sx) {
          const int colour = source[sx] & 0x0F;
          if (colour != backgroundAt(sy / cell_.height, sx / cell_.width)) {
            ++counts[static_cast<std::size_t>(colour)];
          }
        }
      }
      int best = backgroundAt(centreRow, (left + right - 1) / 2 / cell_.width);
      int bestCount = 0;
      for (int colour = 0; colour < 16; ++colour) {
        const int count = counts[static_cast<std::size_t>(colour)];
        if (count > 0 && count >= bestCount) {
          best = colour;
          bestCount = count;
        }
      }
      line[x] = static_cast<std::uint8_t>(best);
    }
  }
}

IndexedImage PictureScaler::scale(const IndexedImage& picture) const {
  IndexedImage image{width(), height(),
                     std::vector<std::uint8_t>(static_cast<std::size_t>(width()) *
                                               static_cast<std::size_t>(height()))};
  if (picture.width != sourceWidth_ || picture.height != sourceHeight_ ||
      picture.pixels.size() <
          static_cast<std::size_t>(sourceWidth_) * static_cast<std::size_t>(sourceHeight_)) {
    throw std::invalid_argument("the picture is not of the scaler's size");
  }
  scaleRows(picture.pixels.data(), 0, height(), image.pixels.data());
  return image;
}

}  // namespace korvanis
