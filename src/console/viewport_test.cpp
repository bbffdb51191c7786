#include "console/viewport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace korvanis {
namespace {

TEST(Viewport, PictureKeepsFourByThree) {
  EXPECT_EQ(fitFourByThree(960, 720), (Viewport{0, 0, 960, 720}));
  EXPECT_EQ(fitFourByThree(1000, 720), (Viewport{20, 0, 960, 720}));
  EXPECT_EQ(fitFourByThree(960, 800), (Viewport{0, 40, 960, 720}));
  EXPECT_EQ(fitFourByThree(1920, 1080), (Viewport{240, 0, 1440, 1080}));
  EXPECT_EQ(fitFourByThree(0, 0), (Viewport{}));
}

// Reading a picture pixel back from the window at the centre of its area
// must find that pixel again, for the sizes the window takes.
TEST(Viewport, NearestScalingKeepsEveryPixel) {
  const std::vector<std::pair<int, int>> sizes = {{640, 640}, {640, 960},  {480, 720}, {720, 960},
                                                  {400, 720}, {640, 1280}, {400, 1080}};
  for (const auto& [source, target] : sizes) {
    const std::vector<int> map = nearestSourcePixels(source, target);
    ASSERT_EQ(static_cast<int>(map.size()), target);
    EXPECT_EQ(map.front(), 0);
    EXPECT_EQ(map.back(), source - 1);
    for (int s = 0; s < source; ++s) {
      const int centre = (2 * s + 1) * target / (2 * source);
      EXPECT_EQ(map[static_cast<std::size_t>(centre)], s) << source << " to " << target;
    }
    EXPECT_TRUE(std::is_sorted(map.begin(), map.end()));
  }
  EXPECT_EQ(nearestSourcePixels(720, 640).size(), 640u);  // a small window drops columns
  EXPECT_TRUE(nearestSourcePixels(640, 0).empty());
}

// A graphics-screen picture: the blue field with a black panel, white
// wires one pixel wide (straight, slanted, a zigzag, two a pixel apart) and
// a yellow one beside a white one.
IndexedImage wirePicture() {
  IndexedImage picture{640, 480, std::vector<std::uint8_t>(640 * 480, 1)};
  const auto set = [&picture](int x, int y, std::uint8_t colour) {
    picture.pixels[static_cast<std::size_t>(y * 640 + x)] = colour;
  };
  for (int y = 200; y < 400; ++y) {
    for (int x = 400; x < 600; ++x) set(x, y, 0);
  }
  for (int x = 10; x < 630; ++x) {
    set(x, 101, 15);
    set(x, 103, 15);
    set(x, 250 + std::abs(x % 12 - 6), 15);
    set(x, 333, 15);  // across the panel
  }
  for (int y = 5; y < 475; ++y) {
    set(77, y, 15);
    set(81, y, 14);
    set(100 + y / 2, y, 15);
  }
  return picture;
}

// The target pixel that shows a picture pixel: the one whose box holds it
// (reduced) or whose centre falls on it (enlarged).
int targetOf(int source, int sourceSize, int targetSize) {
  return (2 * source + 1) * targetSize / (2 * sourceSize);
}

TEST(PictureScaler, EnlargingIsNearestNeighbour) {
  const IndexedImage picture = wirePicture();
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{640, 480}, {800, 600}, {960, 720}, {1000, 481}}) {
    const PictureScaler scaler(640, 480, CellSize{}, width, height);
    EXPECT_FALSE(scaler.reduces());
    const IndexedImage scaled = scaler.scale(picture);
    const auto columns = nearestSourcePixels(640, width);
    const auto rows = nearestSourcePixels(480, height);
    int differ = 0;
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        differ += scaled.at(x, y) != picture.at(columns[static_cast<std::size_t>(x)],
                                                rows[static_cast<std::size_t>(y)]);
      }
    }
    EXPECT_EQ(differ, 0) << width << "x" << height;
  }
}

TEST(PictureScaler, ReducingKeepsEveryDrawnPixel) {
  const IndexedImage picture = wirePicture();
  // The window and the web page at a few sizes below the picture, one axis
  // only reduced among them; the terminal's small cells.
  for (const auto& [width, height] : std::vector<std::pair<int, int>>{
           {500, 375}, {390, 292}, {320, 240}, {480, 300}, {213, 160}, {639, 480}, {640, 300}}) {
    const PictureScaler scaler(640, 480, CellSize{}, width, height);
    EXPECT_TRUE(scaler.reduces());
    const IndexedImage scaled = scaler.scale(picture);
    ASSERT_EQ(scaled.width, width);
    ASSERT_EQ(scaled.height, height);
    int lost = 0;
    for (int y = 0; y < 480; ++y) {
      for (int x = 0; x < 640; ++x) {
        const std::uint8_t colour = picture.at(x, y);
        if (colour == 1 || colour == 0) continue;
        const std::uint8_t shown = scaled.at(targetOf(x, 640, width), targetOf(y, 480, height));
        lost += shown == 1 || shown == 0;
      }
    }
    EXPECT_EQ(lost, 0) << width << "x" << height;
    // Away from the wires, the field and the panel keep their colours.
    EXPECT_EQ(scaled.at(width * 300 / 640, height * 180 / 480), 1) << width << "x" << height;
    EXPECT_EQ(scaled.at(width * 450 / 640, height * 300 / 480), 0) << width << "x" << height;
  }
  // Where two wires share a target pixel the white one wins the tie (the
  // brighter colour); the background never wins over a drawn pixel.
  const IndexedImage half = PictureScaler(640, 480, CellSize{}, 320, 240).scale(picture);
  EXPECT_EQ(half.at(77 / 2, 200 / 2), 15);
  EXPECT_EQ(half.at(81 / 2, 200 / 2), 14);
}

// The text screen's cells are 9 dots wide: a cell's background is its own
// attribute's, whatever the cells beside it hold.
TEST(PictureScaler, TextCellsKeepTheirGlyphsOnTheirOwnBackground) {
  IndexedImage text{720, 400, std::vector<std::uint8_t>(720 * 400, 3)};
  for (int y = 16; y < 32; ++y) {
    for (int x = 9; x < 18; ++x) text.pixels[static_cast<std::size_t>(y * 720 + x)] = 1;
    text.pixels[static_cast<std::size_t>(y * 720 + 13)] = 15;  // a glyph's stroke
    text.pixels[static_cast<std::size_t>(y * 720 + 19)] = 14;  // the next cell's stroke
  }
  EXPECT_EQ(cellSizeOf(text), (CellSize{9, 16}));
  const IndexedImage scaled = PictureScaler(720, 400, cellSizeOf(text), 480, 360).scale(text);
  EXPECT_EQ(scaled.at(targetOf(13, 720, 480), targetOf(20, 400, 360)), 15);
  EXPECT_EQ(scaled.at(targetOf(19, 720, 480), targetOf(20, 400, 360)), 14);
  EXPECT_EQ(scaled.at(targetOf(10, 720, 480), targetOf(20, 400, 360)), 1);
  EXPECT_EQ(scaled.at(targetOf(40, 720, 480), targetOf(20, 400, 360)), 3);
}

// The presenters draw again only the target rows that the changed picture
// rows reach: those rows must hold every change of the whole scaled picture.
TEST(PictureScaler, ChangedRowsReachEveryTargetRowThatChanges) {
  const IndexedImage before = wirePicture();
  for (const auto& [width, height] :
       std::vector<std::pair<int, int>>{{500, 375}, {390, 292}, {960, 720}}) {
    const PictureScaler scaler(640, 480, CellSize{}, width, height);
    const IndexedImage old = scaler.scale(before);
    // A cursor mark in the last two lines of a cell, and a cell filled so
    // that its background turns white.
    for (const auto& [first, last] : std::vector<std::pair<int, int>>{{46, 48}, {160, 176}}) {
      IndexedImage after = before;
      for (int y = first; y < last; ++y) {
        for (int x = 96; x < 104; ++x) after.pixels[static_cast<std::size_t>(y * 640 + x)] = 15;
      }
      const IndexedImage now = scaler.scale(after);
      const auto [top, bottom] = scaler.targetRows(first, last);
      for (int y = 0; y < height; ++y) {
        const bool same =
            std::equal(now.pixels.begin() + y * width, now.pixels.begin() + (y + 1) * width,
                       old.pixels.begin() + y * width);
        if (!same) {
          EXPECT_TRUE(y >= top && y < bottom) << width << "x" << height << " row " << y;
        }
      }
      // And drawing only those rows gives them exactly.
      std::vector<std::uint8_t> band(static_cast<std::size_t>((bottom - top) * width));
      scaler.scaleRows(after.pixels.data(), top, bottom, band.data());
      EXPECT_TRUE(std::equal(band.begin(), band.end(), now.pixels.begin() + top * width));
    }
  }
  EXPECT_EQ(PictureScaler(640, 480, CellSize{}, 500, 375).targetRows(5, 5), (std::pair{0, 0}));
}

}  // namespace
}  // namespace korvanis
