#include "module_file.h"

#include <elf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace velmora {
namespace {

/// Whether [offset, offset + length) lies within size bytes, overflow included.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

std::string past(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  // offset + length may wrap; the text then says so rather than a small number.
  const std::uint64_t end = offset + length;
  return "ends at " + (end < offset ? std::string("more than 2^64") : std::to_string(end)) +
         ", past the end (" + std::to_string(size) + ")";
}

bool nativeOrder(unsigned char data) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return data == ELFDATA2LSB;
#else
  return data == ELFDATA2MSB;
#endif
}

}  // namespace

error moduleLayout(std::uint64_t size, const readExactly& read) {
  Elf64_Ehdr eh{};
  if (!within(0, sizeof eh, size)) return "header: " + past(0, sizeof eh, size);
  if (!read(0, &eh, sizeof eh)) return std::string("header: unreadable");
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0) return std::string("header: not ELF");
  if (eh.e_ident[EI_CLASS] != ELFCLASS64 || !nativeOrder(eh.e_ident[EI_DATA])) {
    return std::string("header: not a 64-bit ELF of this byte order");
  }
  if (eh.e_ehsize < sizeof eh) return "header: too short (" + std::to_string(eh.e_ehsize) + ")";
  if (eh.e_phnum == 0 || eh.e_phnum == PN_XNUM) {
    return "program headers: " + std::to_string(eh.e_phnum);
  }
  if (eh.e_phentsize != sizeof(Elf64_Phdr)) {
    return "program headers: entries of " + std::to_string(eh.e_phentsize) + " bytes";
  }
  const std::uint64_t table = std::uint64_t{eh.e_phnum} * sizeof(Elf64_Phdr);
  if (!within(eh.e_phoff, table, size)) return "program headers: " + past(eh.e_phoff, table, size);
  for (unsigned i = 0; i < eh.e_phnum; ++i) {
    Elf64_Phdr ph{};
    if (!read(eh.e_phoff + std::uint64_t{i} * sizeof ph, &ph, sizeof ph)) {
      return "segment " + std::to_string(i) + ": unreadable";
    }
    // Every segment, not only the loaded ones: the loader also reads notes
    // and the like from the file.
    if (ph.p_filesz != 0 && !within(ph.p_offset, ph.p_filesz, size)) {
      return "segment " + std::to_string(i) + ": " + past(ph.p_offset, ph.p_filesz, size);
    }
  }
  return std::nullopt;
}

error moduleFileFits(int fd) {
  struct stat st {};
  if (fstat(fd, &st) != 0) return "fstat: " + std::generic_category().message(errno);
  if (!S_ISREG(st.st_mode)) return std::string("not a regular file");
  const auto size = static_cast<std::uint64_t>(st.st_size);
  return moduleLayout(size, [fd](std::uint64_t offset, void* buf, std::size_t n) {
    auto* at = static_cast<char*>(buf);
    while (n > 0) {
      const ssize_t got = pread(fd, at, n, static_cast<off_t>(offset));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) return false;
      at += got;
      n -= static_cast<std::size_t>(got);
      offset += static_cast<std::uint64_t>(got);
    }
    return true;
  });
}

}  // namespace velmora
