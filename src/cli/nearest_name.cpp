#include "cli/nearest_name.h"

#include <algorithm>
#include <vector>

namespace korvanis {

std::size_t editDistance(std::string_view a, std::string_view b) {
  // One row of the distance table at a time.
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t above = row[j];
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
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
