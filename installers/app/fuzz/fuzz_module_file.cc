// A window module's headers as the loader checks them: any bytes as the file.
// The check must never read outside the file, and must accept only an image
// whose program header table and every segment lie within it and that has a
// dynamic section (ELF), or whose load commands do (Mach-O), as the oracle
// below finds by reading the same fields independently.
#include <elf.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "module_file.h"

namespace {

bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

// Whether the image's segments all lie within it and one of them is its
// dynamic section (the header is known sound).
bool segmentsWithin(const std::uint8_t* data, std::size_t size, const Elf64_Ehdr& eh) {
  bool dynamic = false;
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph;
    std::memcpy(&ph, data + eh.e_phoff + i * sizeof ph, sizeof ph);
    if (ph.p_filesz != 0 && !within(ph.p_offset, ph.p_filesz, size)) return false;
    dynamic = dynamic || ph.p_type == PT_DYNAMIC;
  }
  return dynamic;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const velmora::error got = velmora::moduleLayout(size, [&](std::uint64_t offset, void* buf, std::size_t n) {
    // The check asks only for bytes it has found to lie within the file.
    if (!within(offset, n, size)) std::abort();
    std::memcpy(buf, data + offset, n);
    return true;
  });
  if (got) return 0;
  // Accepted: the oracle must agree. A Mach-O image needs at least its header
  // and load commands within the file.
  std::uint32_t magic = 0;
  if (size >= sizeof magic) std::memcpy(&magic, data, sizeof magic);
  if (magic == 0xfeedfacf) {
    std::uint32_t sizeofcmds = 0;
    if (size < 32) std::abort();
    std::memcpy(&sizeofcmds, data + 20, sizeof sizeofcmds);
    if (!within(32, sizeofcmds, size)) std::abort();
    return 0;
  }
  Elf64_Ehdr eh;
  if (size < sizeof eh) std::abort();
  std::memcpy(&eh, data, sizeof eh);
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_phentsize != sizeof(Elf64_Phdr)) std::abort();
  if (!within(eh.e_phoff, std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr), size)) std::abort();
  if (!segmentsWithin(data, size, eh)) std::abort();
  return 0;
}
