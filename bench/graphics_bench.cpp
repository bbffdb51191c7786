// The schematic's largest drawing operation: the flood fill of the blue
// field inside the frame, 636 x 446 pixels.
#include <benchmark/benchmark.h>

#include "console/console.h"
#include "output/graphics_screen.h"

namespace korvanis {
namespace {

void fillFrame(benchmark::State& state) {
  Console console;
  GraphicsScreen graphics(console);
  graphics.openGraphicsScreen();
  graphics.setForeground(15);
  graphics.drawBox(1, 16, 638, 463);
  // Fills alternately blue and black, so that every fill repaints the whole
  // field from one uniform colour.
  int paint = 1;
  for (auto _ : state) {
    graphics.fillRegion(2, 18, paint, 15);
    benchmark::DoNotOptimize(console.raster().data());
    paint = 1 - paint;
  }
  state.SetItemsProcessed(state.iterations() * 636 * 446);
}
BENCHMARK(fillFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace korvanis
