#include "cli/output_paths.h"

#include <sys/stat.h>

#include <system_error>
#include <vector>

#include "analysis/visible_text.h"

namespace korvanis {

namespace {

// What tells one output's file from another's.
struct FileIdentity {
  bool standardOutput = false;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::filesystem::path normalised;

  bool operator==(const FileIdentity& other) const {
    if (standardOutput || other.standardOutput) return standardOutput == other.standardOutput;
    if (exists != other.exists) return false;
    if (exists) return device == other.device && inode == other.inode;
    return normalised == other.normalised;
  }
};

FileIdentity identityOf(const std::filesystem::path& path) {
  FileIdentity identity;
  if (path == "-") {
    identity.standardOutput = true;
    return identity;
  }
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0) {
    identity.exists = true;
    identity.device = info.st_dev;
    identity.inode = info.st_ino;
    return identity;
  }
  // Nothing there yet: a dangling link is written through to its target.
  std::error_code error;
  std::filesystem::path resolved = std::filesystem::absolute(path, error);
  if (error) resolved = path;
  for (int hops = 0; hops < 40 && std::filesystem::is_symlink(resolved, error); ++hops) {
    const std::filesystem::path target = std::filesystem::read_symlink(resolved, error);
    if (error) break;
    resolved = target.is_absolute() ? target : resolved.parent_path() / target;
  }
  std::filesystem::path canonical = std::filesystem::weakly_canonical(resolved, error);
  identity.normalised = error ? resolved.lexically_normal() : canonical.lexically_normal();
  return identity;
}

}  // namespace

std::optional<std::string> sharedOutputFault(std::span<const NamedOutput> outputs) {
  std::vector<FileIdentity> identities;
  identities.reserve(outputs.size());
  for (const NamedOutput& output : outputs) identities.push_back(identityOf(output.path));
  for (std::size_t later = 1; later < outputs.size(); ++later) {
    for (std::size_t earlier = 0; earlier < later; ++earlier) {
      if (!(identities[earlier] == identities[later])) continue;
      // An option with its file; what no option names, by itself.
      const auto named = [](const NamedOutput& output) {
        if (!output.option.starts_with("--")) return std::string(output.option);
        return std::string(output.option) + " " + visibleText(output.path.string());
      };
      return named(outputs[earlier]) + " and " + named(outputs[later]) +
             " are the same file: each output needs a file of its own";
    }
  }
  return std::nullopt;
}

}  // namespace korvanis
