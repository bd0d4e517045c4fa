#pragma once
// Whether a file can be handed to the dynamic loader without harm. The loader
// maps a module's segments straight from the file: a segment that reaches past
// the end of a cut-off copy is mapped all the same, and touching it kills the
// process with SIGBUS. A copy of the right size whose tail was never written
// (an interrupted copy into a file made at full size) holds zeros where the
// dynamic section should be, and the loader follows the null pointers it then
// finds. A module is therefore taken only when it is a regular file whose
// headers and segments lie within it and whose dynamic section names the
// tables the loader uses. Stripping or re-linking a module keeps that true, so
// any such build of it passes.
#include <cstddef>
#include <cstdint>
#include <functional>

#include "error.h"

namespace velmora {

/// Fills buf with the n bytes at offset of the image; false when it cannot.
using readExactly = std::function<bool(std::uint64_t offset, void* buf, std::size_t n)>;

/// Whether an image of size bytes, read through read, is a 64-bit module of
/// this machine's byte order, ELF (Linux, for this machine) or Mach-O (macOS; a
/// universal file is refused), whose header, program header table or load
/// commands, and every segment lie within those size bytes, and (ELF) whose
/// dynamic section lies in a loaded segment, ends there and names a string,
/// symbol and hash table within the loaded segments. The damage when not, e.g.
/// "segment 3: ends at 9000, past the end (8192)"; none for a sound image.
error moduleLayout(std::uint64_t size, const readExactly& read);

/// The damage that keeps the open file fd from being loaded as a module: not a
/// regular file, or what moduleLayout finds; none when it may be loaded. Never
/// waits (a FIFO or device in place of the module is refused by its type).
error moduleFileDamage(int fd);

}  // namespace velmora
