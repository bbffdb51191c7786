// The keys typed in the terminal as the PC keyboard would deliver them.
#pragma once

#include <termkey.h>

#include <optional>

#include "console/keys.h"

namespace korvanis::terminal {

// The PC key for a key decoded by libtermkey; none for a key the PC
// keyboard has no counterpart for (mouse reports, unknown sequences).
std::optional<Key> pcKeyFor(const TermKeyKey& key);

}  // namespace korvanis::terminal
