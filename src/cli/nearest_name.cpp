#include "cli/nearest_name.h"

#include <algorithm>
#include <vector>

namespace korvanis {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // The table of distances between the prefixes, with a swap of two
  // neighbours as one edit (the optimal string alignment distance).
  const std::size_t width = b.size() + 1;
  std::vector<std::size_t> d((a.size() + 1) * width);
  const auto at = [&](std::size_t i, std::size_t j) -> std::size_t& { return d[i * width + j]; };
  for (std::size_t i = 0; i <= a.size(); ++i) at(i, 0) = i;
  for (std::size_t j = 0; j <= b.size(); ++j) at(0, j) = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      at(i, j) = std::min({at(i - 1, j) + 1, at(i, j - 1) + 1, at(i - 1, j - 1) + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        at(i, j) = std::min(at(i, j), at(i - 2, j - 2) + 1);
    }
  }
  return at(a.size(), b.size());
}

std::optional<std::string_view> nearestName(std::string_view typed,
                                            std::span<const std::string_view> known) {
  std::optional<std::string_view> nearest;
  std::size_t best = 3;  // more edits than this are no slip
  bool tie = false;
  for (std::string_view name : known) {
    const std::size_t distance = editDistance(typed, name);
    if (distance < best) {
      best = distance;
      nearest = name;
      tie = false;
    } else if (distance == best && nearest && name != *nearest) {
      tie = true;
    }
  }
  if (!nearest || tie || best == 0 || best * 3 >= typed.size()) return std::nullopt;
  return nearest;
}

std::string suggestionFor(std::string_view typed, std::span<const std::string_view> known) {
  const std::optional<std::string_view> nearest = nearestName(typed, known);
  if (!nearest) return {};
  return "; did you mean " + std::string(*nearest) + "?";
}

}  // namespace korvanis
