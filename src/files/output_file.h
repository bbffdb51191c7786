// Writing an output file (a picture, a netlist, a report) so that a failed
// write never destroys what was there before.
//
// A regular file, or a path where nothing is yet, is written as a new file
// beside it in the same directory, flushed to the disk, and renamed over
// the target only when all of it is written: a full disk or any other
// failure leaves the old file as it was and no temporary file behind. The
// replacement keeps the old file's permission bits (and, for root, its
// owner). Symbolic links are the kernel's to follow, with its protections
// (fs.protected_symlinks): the file it reaches is replaced in the
// directory where it found it, and the link stays a link; a dangling link
// gets its file created where the kernel creates it. Where the directory
// cannot take a new file but the file itself is writable, the file is
// overwritten in place once the room for the new contents is reserved.
//
// Anything else (a device, a FIFO, a socket, or standard output given as
// "-") is opened and written as it is; it is never removed or replaced.
#pragma once

#include <filesystem>
#include <span>
#include <stdexcept>
#include <string_view>

namespace korvanis {

// Why an output file could not be written: "cannot write PATH: REASON".
struct OutputFileError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Writes `contents` as the whole of the file at `path`; "-" is standard
// output. Throws OutputFileError.
void writeOutputFile(const std::filesystem::path& path, std::span<const unsigned char> contents);
void writeOutputFile(const std::filesystem::path& path, std::string_view contents);

}  // namespace korvanis
