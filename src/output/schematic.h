// The fixed schematic of the oscillator, with its frame, results panel and
// part labels.
#pragma once

#include "output/graphics_screen.h"
#include "shell/session.h"
#include "shell/text_screen.h"

namespace korvanis {

// Unless the pass is starting over: opens the graphics screen, draws the
// picture and prints its labels.
void drawSchematic(Session& session);

// The two halves of the schematic: the drawn picture (from opening the
// screen to the last junction circle) and the part labels printed over it.
void drawSchematicPicture(GraphicsScreen& graphics);
void printSchematicLabels(TextScreen& screen);

}  // namespace korvanis
