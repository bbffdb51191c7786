// Where a presenter puts the console's picture in its own area, and how it
// scales it there: the largest 4:3 area; enlarged nearest neighbour, and
// reduced so that no drawn line is lost.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "console/cell_renderer.h"

namespace korvanis {

// Where the picture goes in an area of this size: the largest 4:3 area,
// centred, the rest left black.
struct Viewport {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend constexpr bool operator==(const Viewport&, const Viewport&) = default;
};
Viewport fitFourByThree(int areaWidth, int areaHeight);

// Nearest-neighbour scaling along one axis: for each of the `targetSize`
// target pixels, the picture pixel under its centre. Every picture pixel
// gets at least one target pixel when the target is the larger.
std::vector<int> nearestSourcePixels(int sourceSize, int targetSize);

// The size of one character cell of a picture in pixels.
struct CellSize {
  int width = Console::cellWidth;
  int height = Console::cellHeight;
  friend constexpr bool operator==(const CellSize&, const CellSize&) = default;
};
// The cells of a picture of the console: 80 across, 16 lines high (9 or 8
// dots wide on the text screen, 8 on the graphics screen).
CellSize cellSizeOf(const IndexedImage& picture);

// A picture scaled to another size by a reduction that keeps every line.
// Along an axis where the target is at least as large as the picture, each
// target pixel shows the picture pixel under its centre (nearest
// neighbour). Along an axis where it is smaller, each target pixel covers
// the box of picture pixels it spans, and a drawn colour in the box wins
// over the background. A pixel is drawn where its colour is not its
// character cell's background (the cell's most frequent colour: the blue
// field, the black panel, a text cell's background); of several drawn
// colours the most frequent wins, the brighter on a tie; a box with none
// shows the background of the cell under its centre. A
// line one pixel wide thus stays unbroken at any size, where sampling the
// nearest pixel would drop whole lines. The presenters scale the shown
// screen with it; the terminal makes its pictures with it.
class PictureScaler {
 public:
  PictureScaler() = default;
  PictureScaler(int sourceWidth, int sourceHeight, CellSize cell, int width, int height);

  [[nodiscard]] int sourceWidth() const { return sourceWidth_; }
  [[nodiscard]] int sourceHeight() const { return sourceHeight_; }
  [[nodiscard]] int width() const { return static_cast<int>(columns_.size()); }
  [[nodiscard]] int height() const { return static_cast<int>(rows_.size()); }
  // Whether an axis is reduced (some target pixels cover several pixels).
  [[nodiscard]] bool reduces() const { return reduces_; }

  // The target rows [first, last) whose pixels can change when picture rows
  // [firstRow, lastRow) change (the background of a cell depends on all of
  // its lines).
  [[nodiscard]] std::pair<int, int> targetRows(int firstRow, int lastRow) const;

  // Target rows [first, last) of the picture (sourceWidth x sourceHeight
  // palette indices, row by row) into `out`, width() indices a row.
  void scaleRows(const std::uint8_t* picture, int first, int last, std::uint8_t* out) const;
  // The whole picture at the target size.
  [[nodiscard]] IndexedImage scale(const IndexedImage& picture) const;

 private:
  // The picture pixels [first, last) that each target pixel covers.
  using Span = std::pair<int, int>;
  static std::vector<Span> spans(int source, int target);

  int sourceWidth_ = 0;
  int sourceHeight_ = 0;
  CellSize cell_{};
  bool reduces_ = false;
  std::vector<Span> columns_;
  std::vector<Span> rows_;
};

}  // namespace korvanis
