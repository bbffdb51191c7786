// The designer's web page's side of the engineering core: the form's fields
// as the words of `korvanis design`'s command line in, and out the two
// designs the page shows, "As calculated" and "For the bench", each with
// the report `korvanis design` writes for it (JSON, bill of materials,
// netlist), its figures as text and its schematic's screen. No browser
// types: the page's entry (web_designer.cpp) hands the text across.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "analysis/jfet/jfet_design.h"
#include "analysis/jfet/jfet_table.h"
#include "analysis/opamp.h"
#include "cli/design_options.h"
#include "cli/design_run.h"
#include "console/snapshot.h"
#include "design/standard_value_table.h"

namespace korvanis {

class DesignerPage {
 public:
  // The five standard-value tables and the op-amp table in `dataDirectory`.
  explicit DesignerPage(std::filesystem::path dataDirectory);

  // The op-amp table's parts with their figures as text, as a JSON object
  // {"opamps": [...]}, or {"failure": "..."} when the table cannot be read.
  std::string opAmps();

  // The JFET table's parts with their figures as text, as a JSON object
  // {"jfets": [...], "refused": [the options the JFET circuit refuses]},
  // or {"failure": "..."} when the table cannot be read.
  std::string jfets();

  // Both designs of `arguments` (the options of `korvanis design`, the
  // calculated design's; the bench's adds --improve), as a JSON object:
  // {"columns": [calculated, bench]} (with --limiter jfet, the JFET circuit
  // and a bench column that says why it has none), {"error": {"option", "message"}} for
  // an option the command line refuses, or {"failure": "..."} for a table
  // that cannot be read. The designs are kept for schematic().
  std::string results(std::span<const std::string_view> arguments);

  // The schematic's screen of column 0 (calculated) or 1 (bench) of the
  // last results, drawn when first asked for; none when that column has no
  // design.
  const IndexedImage* schematic(int column);
  // `image` as RGBA bytes in the palette's colours.
  static std::vector<unsigned char> rgba(const IndexedImage& image);
  // The palette's 16 colours as red, green and blue bytes, in the order of
  // the images' indices.
  static std::vector<unsigned char> paletteRgb();

 private:
  std::string jfetResults(const DesignOptions& options, const DesignOptions& bench);

  std::filesystem::path dataDirectory_;
  StandardValueTable tables_;
  std::optional<OpAmpTable> opAmps_;
  std::optional<JfetTable> jfets_;
  std::optional<DesignOutcome> designs_[2];
  std::optional<JfetCircuit> jfetCircuits_[2];
  std::optional<IndexedImage> schematics_[2];
};

}  // namespace korvanis
