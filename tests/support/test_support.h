// Whole-program test support: a headless session driven by a key script,
// run in this process, and the screen read back as rows of text.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "console/console.h"
#include "console/snapshot.h"

namespace korvanis::testing {

// The tables built with the program.
std::filesystem::path shippedTables();

struct HeadlessResult {
  std::optional<int> exitStatus;  // none: the program waits for a key the script lacks
  Console console;                // the console as the session left it
  std::string dump;               // the --dump text of that screen

  // Row `row` (1-based) of the shown screen's characters, UTF-8, 80 columns.
  [[nodiscard]] std::string row(int row) const;
  // Row `row` of attribute bytes as 80 pairs of hex digits ("--" for an
  // empty cell of the graphics grid).
  [[nodiscard]] std::string attributes(int row) const;
};

// Runs the whole program headless on a key script (the --keys syntax:
// "{ENTER}1000{ENTER}"), with the given data directory.
HeadlessResult runHeadless(std::string_view keyScript,
                           const std::filesystem::path& dataDirectory = shippedTables());

// Compares an image with the reviewed golden image tests/golden/NAME.png.
// On a difference it writes the actual image to NAME.actual.png in the build
// tree and fails naming the first differing pixels. With
// KORVANIS_UPDATE_GOLDEN=1 it writes the golden image afresh instead (review
// it before keeping it).
::testing::AssertionResult matchesGoldenImage(const IndexedImage& actual, std::string_view name);

}  // namespace korvanis::testing
