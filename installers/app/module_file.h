#pragma once
// Whether a file can be handed to the dynamic loader without harm. The loader
// maps a module's segments straight from the file: a segment that reaches past
// the end of a cut-off copy is mapped all the same, and touching it kills the
// process with SIGBUS. A module is therefore taken only when it is a regular
// file whose headers and segments lie within it. Stripping or re-linking a
// module keeps that true, so any such build of it passes.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "error.h"

namespace velmora {

/// Fills buf with the n bytes at offset of the image; false when it cannot.
using readExactly = std::function<bool(std::uint64_t offset, void* buf, std::size_t n)>;

/// Whether an image of size bytes, read through read, is a 64-bit module of
/// this machine's byte order, ELF (Linux) or Mach-O (macOS; a universal file
/// is refused), whose header, program header table or load commands, and
/// every segment lie within those size bytes. The reason when not, e.g.
/// "segment 3: ends at 9000, past the end (8192)".
error moduleLayout(std::uint64_t size, const readExactly& read);

/// moduleLayout of the open file fd, which must be a regular file; never waits
/// (a FIFO or device in place of the module is refused by its type).
error moduleFileFits(int fd);

}  // namespace velmora
