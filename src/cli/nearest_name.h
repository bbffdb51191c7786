// The name a mistyped one most likely meant: "--frequncy" for
// "--frequency", by edit distance.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvanis {

// The number of single-character insertions, deletions, substitutions and
// swaps of neighbours that turn `a` into `b`.
std::size_t editDistance(std::string_view a, std::string_view b);

// The known name nearest to `typed`, where it is near enough to be a slip
// of the keys: at most two edits, and fewer than a third of its length.
// Nothing when none is, or two are equally near.
std::optional<std::string_view> nearestName(std::string_view typed,
                                            std::span<const std::string_view> known);

// "; did you mean NAME?" for the nearest name, or nothing.
std::string suggestionFor(std::string_view typed, std::span<const std::string_view> known);

}  // namespace korvanis
