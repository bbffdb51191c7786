// Each file `korvanis design` writes must be a file of its own: two outputs
// given one file, by the same path or under two names, would leave only the
// last one written.
#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvanis {

// An output and the option that names it ("-": standard output).
struct NamedOutput {
  std::string_view option;
  std::filesystem::path path;
};

// The usage error's message when two of `outputs` are one file, none when
// each has its own. A file that exists is known by its device and inode,
// so hard links, symbolic links and other spellings of its path are the
// same file; a path where nothing is yet by its absolute, normalised form,
// with the symbolic links of its directories and a dangling link itself
// resolved.
std::optional<std::string> sharedOutputFault(std::span<const NamedOutput> outputs);

}  // namespace korvanis
