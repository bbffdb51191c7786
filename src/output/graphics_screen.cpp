#include "output/graphics_screen.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <utility>
#include <vector>

#include "shell/program_errors.h"

namespace korvanis {

namespace {

constexpr int width = Console::rasterWidth;
constexpr int height = Console::rasterHeight;

// The largest turtle count: a move must fit the 16-bit pen.
constexpr int largestTurtleCount = 32767;

constexpr bool onRaster(long long x, long long y) {
  return x >= 0 && x < width && y >= 0 && y < height;
}

constexpr std::size_t indexOf(int x, int y) {
  return static_cast<std::size_t>(y * width + x);
}

// The pen keeps the low 16 bits of a coordinate.
constexpr std::int16_t penCoordinate(long long value) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// The unit step of a turtle move letter.
struct Move {
  int dx;
  int dy;
};

Move moveFor(char letter) {
  static constexpr std::string_view letters = "UDLREFGH";
  static constexpr std::array<Move, 8> moves{
      {{0, -1}, {0, 1}, {-1, 0}, {1, 0}, {1, -1}, {1, 1}, {-1, 1}, {-1, -1}}};
  const char upper =
      letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
  const std::size_t at = letters.find(upper);
  if (at == std::string_view::npos) raiseError(ErrorCode::illegalFunctionCall);
  return moves[at];
}

void checkColour(int colour) {
  if (colour < 0 || colour > 15) raiseError(ErrorCode::illegalFunctionCall);
}

}  // namespace

void GraphicsScreen::openGraphicsScreen() {
  if (console_.mode() != ScreenMode::graphics) console_.setMode(ScreenMode::graphics);
}

void GraphicsScreen::setForeground(int colour) {
  checkColour(colour);
  console_.setColours(colour, 0);
}

std::uint8_t GraphicsScreen::foregroundIndex() const {
  return static_cast<std::uint8_t>(console_.foreground() & 0x0F);
}

void GraphicsScreen::movePen(long long x, long long y) {
  pen_ = Point{penCoordinate(x), penCoordinate(y)};
}

void GraphicsScreen::plotPoint(int x, int y) {
  if (onRaster(x, y)) console_.setPixel(x, y, foregroundIndex());
  movePen(x, y);
}

// The line from (x1, y1) to (x2, y2), both ends included: from the end with
// the smaller x, the error starting at 4m - M, the minor axis stepped as soon
// as the error is not negative, y the major axis when both extents are equal.
void GraphicsScreen::rasteriseLine(Console::Raster& raster, long long x1, long long y1,
                                   long long x2, long long y2, std::uint8_t colour) {
  auto set = [&](long long x, long long y) {
    if (onRaster(x, y)) raster[indexOf(static_cast<int>(x), static_cast<int>(y))] = colour;
  };
  if (x1 == x2) {
    const long long top = std::max(std::min(y1, y2), 0LL);
    const long long bottom = std::min(std::max(y1, y2), static_cast<long long>(height - 1));
    for (long long y = top; y <= bottom; ++y) set(x1, y);
    return;
  }
  if (x1 > x2) {
    std::swap(x1, x2);
    std::swap(y1, y2);
  }
  const long long dx = x2 - x1;
  const long long dy = y2 > y1 ? y2 - y1 : y1 - y2;
  const long long stepY = y2 > y1 ? 1 : -1;
  const bool yMajor = dy >= dx;
  const long long major = yMajor ? dy : dx;
  const long long minor = yMajor ? dx : dy;
  long long error = 4 * minor - major;
  long long x = x1;
  long long y = y1;
  for (long long count = 0; count <= major; ++count) {
    set(x, y);
    if (error >= 0) {
      error += 4 * (minor - major);
      x += 1;
      y += stepY;
    } else {
      error += 4 * minor;
      if (yMajor) {
        y += stepY;
      } else {
        x += 1;
      }
    }
  }
}

void GraphicsScreen::drawLine(int x1, int y1, int x2, int y2) {
  rasteriseLine(console_.mutableRaster(), x1, y1, x2, y2, foregroundIndex());
  movePen(x2, y2);
}

void GraphicsScreen::drawBox(int x1, int y1, int x2, int y2) {
  Console::Raster& raster = console_.mutableRaster();
  const std::uint8_t colour = foregroundIndex();
  rasteriseLine(raster, x1, y1, x2, y1, colour);
  rasteriseLine(raster, x2, y1, x2, y2, colour);
  rasteriseLine(raster, x2, y2, x1, y2, colour);
  rasteriseLine(raster, x1, y2, x1, y1, colour);
  movePen(x2, y2);
}

// Span fill: each span is widened left and right up to the border colour (or
// the screen edge) and painted, then the rows above and below it are searched
// for the spans that touch it. Pending seeds wait on an explicit stack; a
// pixel once painted is marked reached, so the fill ends even where the area
// already holds the paint colour.
void GraphicsScreen::fillRegion(int x, int y, int paintColour, int borderColour) {
  checkColour(paintColour);
  checkColour(borderColour);
  movePen(x, y);
  if (!onRaster(x, y)) return;
  const auto paint = static_cast<std::uint8_t>(paintColour);
  const auto border = static_cast<std::uint8_t>(borderColour);
  Console::Raster& raster = console_.mutableRaster();
  if (raster[indexOf(x, y)] == border) return;

  std::vector<std::uint8_t> reached(raster.size(), 0);
  auto open = [&](int px, int py) {
    const std::size_t at = indexOf(px, py);
    return raster[at] != border && reached[at] == 0;
  };

  struct Seed {
    int x;
    int y;
  };
  std::vector<Seed> pending;
  pending.push_back(Seed{x, y});
  while (!pending.empty()) {
    const Seed seed = pending.back();
    pending.pop_back();
    if (!open(seed.x, seed.y)) continue;
    int left = seed.x;
    while (left > 0 && open(left - 1, seed.y)) --left;
    int right = seed.x;
    while (right < width - 1 && open(right + 1, seed.y)) ++right;
    for (int px = left; px <= right; ++px) {
      raster[indexOf(px, seed.y)] = paint;
      reached[indexOf(px, seed.y)] = 1;
    }
    for (const int row : {seed.y - 1, seed.y + 1}) {
      if (row < 0 || row >= height) continue;
      bool inRun = false;
      for (int px = left; px <= right; ++px) {
        if (open(px, row)) {
          if (!inRun) pending.push_back(Seed{px, row});
          inRun = true;
        } else {
          inRun = false;
        }
      }
    }
  }
}

void GraphicsScreen::drawCircle(int x, int y, int radius) {
  if (radius < 0) raiseError(ErrorCode::illegalFunctionCall);
  Console::Raster& raster = console_.mutableRaster();
  const std::uint8_t colour = foregroundIndex();
  const long long cx = x;
  const long long cy = y;
  auto set = [&](long long px, long long py) {
    if (onRaster(px, py)) raster[indexOf(static_cast<int>(px), static_cast<int>(py))] = colour;
  };
  long long dx = 0;
  long long dy = radius;
  long long d = 1 - static_cast<long long>(radius);
  for (;;) {
    set(cx + dx, cy + dy);
    set(cx - dx, cy + dy);
    set(cx + dx, cy - dy);
    set(cx - dx, cy - dy);
    set(cx + dy, cy + dx);
    set(cx - dy, cy + dx);
    set(cx + dy, cy - dx);
    set(cx - dy, cy - dx);
    if (dx >= dy) break;
    if (d >= 0) {
      d += 2 - 2 * dy;
      --dy;
    }
    d += 2 * dx + 3;
    ++dx;
  }
  movePen(x, y);
}

// A turtle string: move letters, each with an optional unsigned count (1 when
// it has no digits), blanks and tabs between the moves, either case.
void GraphicsScreen::drawTurtle(std::string_view commands) {
  std::size_t at = 0;
  while (at < commands.size()) {
    const char letter = commands[at++];
    if (letter == ' ' || letter == '\t') continue;
    const Move move = moveFor(letter);
    const int dx = move.dx;
    const int dy = move.dy;
    int count = 1;
    if (at < commands.size() && commands[at] >= '0' && commands[at] <= '9') {
      count = 0;
      while (at < commands.size() && commands[at] >= '0' && commands[at] <= '9') {
        count = count * 10 + (commands[at++] - '0');
        if (count > largestTurtleCount) raiseError(ErrorCode::illegalFunctionCall);
      }
    }
    const long long toX = static_cast<long long>(pen_.x) + static_cast<long long>(dx) * count;
    const long long toY = static_cast<long long>(pen_.y) + static_cast<long long>(dy) * count;
    rasteriseLine(console_.mutableRaster(), pen_.x, pen_.y, toX, toY, foregroundIndex());
    movePen(toX, toY);
  }
}

}  // namespace korvanis
