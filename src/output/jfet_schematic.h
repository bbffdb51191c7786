// The schematic of the oscillator whose amplitude a JFET holds, on a screen
// of its own: the same frame, lines and labels as the panel's circuit, with
// the bridge and IC1 at the left, the gain leg with Q1 and its half-voltage
// network below them, the start-up limiter beside it, and the peak detector,
// the integrator IC2 and the control filter at the right; the parts list
// fills a panel of four columns along the bottom.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "output/graphics_screen.h"
#include "shell/text_screen.h"

namespace korvanis {

// One line of the parts list: the reference and the value's text in the
// panel's number form and units (code page 437).
struct JfetPanelLine {
  std::string reference;
  std::string value;
};

// The number of lines the panel holds: four columns of eight.
inline constexpr int jfetPanelCapacity = 32;

// The drawn picture, from opening the screen to the last junction.
void drawJfetSchematicPicture(GraphicsScreen& graphics);
// The part labels over it.
void printJfetSchematicLabels(TextScreen& screen);
// The heading and the parts list in the panel, column by column; lines
// past the panel's 32 are left out.
void printJfetPartsList(GraphicsScreen& graphics, TextScreen& screen,
                        std::span<const JfetPanelLine> lines);

}  // namespace korvanis
