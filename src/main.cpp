// KORVANIS: a design calculator for the Wien-bridge sine oscillator.
#include "cli/app.h"

int main(int argc, char** argv) {
  return korvanis::runApp(argc, argv);
}
