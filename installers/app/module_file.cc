#include "module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

namespace velmora {
namespace {

// The headers as the files hold them, in this machine's byte order (a module
// of the other order is refused). Spelled out here rather than taken from
// <elf.h> or <mach-o/loader.h>, so that both formats are checked, and tested,
// on every platform.
struct elfHeader {
  unsigned char ident[16];
  std::uint16_t type, machine;
  std::uint32_t version;
  std::uint64_t entry, phoff, shoff;
  std::uint32_t flags;
  std::uint16_t ehsize, phentsize, phnum, shentsize, shnum, shstrndx;
};
struct elfSegment {
  std::uint32_t type, flags;
  std::uint64_t offset, vaddr, paddr, filesz, memsz, align;
};
struct machHeader {
  std::uint32_t magic, cputype, cpusubtype, filetype, ncmds, sizeofcmds, flags, reserved;
};
struct machCommand {
  std::uint32_t cmd, cmdsize;
};
struct machSegment {
  std::uint32_t cmd, cmdsize;
  char segname[16];
  std::uint64_t vmaddr, vmsize, fileoff, filesize;
  std::uint32_t maxprot, initprot, nsects, flags;
};
static_assert(sizeof(elfHeader) == 64 && sizeof(elfSegment) == 56);
static_assert(sizeof(machHeader) == 32 && sizeof(machCommand) == 8 && sizeof(machSegment) == 72);

constexpr unsigned char elfMagic[4] = {0x7f, 'E', 'L', 'F'};
constexpr unsigned char elfClass64 = 2;
constexpr std::uint16_t elfManySegments = 0xffff;  // PN_XNUM: the count is elsewhere
constexpr std::uint32_t machMagic64 = 0xfeedfacf;
constexpr std::uint32_t machSegment64 = 0x19;  // LC_SEGMENT_64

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

unsigned char nativeElfData() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return 1;  // ELFDATA2LSB
#else
  return 2;  // ELFDATA2MSB
#endif
}

error elfLayout(std::uint64_t size, const readExactly& read) {
  elfHeader eh{};
  if (!within(0, sizeof eh, size)) return "header: " + past(0, sizeof eh, size);
  if (!read(0, &eh, sizeof eh)) return std::string("header: unreadable");
  if (eh.ident[4] != elfClass64 || eh.ident[5] != nativeElfData()) {
    return std::string("header: not a 64-bit ELF of this byte order");
  }
  if (eh.ehsize < sizeof eh) return "header: too short (" + std::to_string(eh.ehsize) + ")";
  if (eh.phnum == 0 || eh.phnum == elfManySegments) return "program headers: " + std::to_string(eh.phnum);
  if (eh.phentsize != sizeof(elfSegment)) {
    return "program headers: entries of " + std::to_string(eh.phentsize) + " bytes";
  }
  const std::uint64_t table = std::uint64_t{eh.phnum} * sizeof(elfSegment);
  if (!within(eh.phoff, table, size)) return "program headers: " + past(eh.phoff, table, size);
  for (unsigned i = 0; i < eh.phnum; ++i) {
    elfSegment ph{};
    if (!read(eh.phoff + std::uint64_t{i} * sizeof ph, &ph, sizeof ph)) {
      return "segment " + std::to_string(i) + ": unreadable";
    }
    // Every segment, not only the loaded ones: the loader also reads notes
    // and the like from the file.
    if (ph.filesz != 0 && !within(ph.offset, ph.filesz, size)) {
      return "segment " + std::to_string(i) + ": " + past(ph.offset, ph.filesz, size);
    }
  }
  return std::nullopt;
}

error machLayout(std::uint64_t size, const readExactly& read) {
  machHeader mh{};
  if (!within(0, sizeof mh, size)) return "header: " + past(0, sizeof mh, size);
  if (!read(0, &mh, sizeof mh)) return std::string("header: unreadable");
  if (!within(sizeof mh, mh.sizeofcmds, size)) return "load commands: " + past(sizeof mh, mh.sizeofcmds, size);
  std::uint64_t at = sizeof mh;
  const std::uint64_t end = at + mh.sizeofcmds;
  for (std::uint32_t i = 0; i < mh.ncmds; ++i) {
    machCommand lc{};
    if (!within(at, sizeof lc, end) || !read(at, &lc, sizeof lc)) {
      return "load command " + std::to_string(i) + ": past the commands' end";
    }
    if (lc.cmdsize < sizeof lc || lc.cmdsize % 8 != 0 || !within(at, lc.cmdsize, end)) {
      return "load command " + std::to_string(i) + ": size " + std::to_string(lc.cmdsize);
    }
    if (lc.cmd == machSegment64) {
      machSegment seg{};
      if (lc.cmdsize < sizeof seg || !read(at, &seg, sizeof seg)) {
        return "segment " + std::to_string(i) + ": unreadable";
      }
      if (seg.filesize != 0 && !within(seg.fileoff, seg.filesize, size)) {
        return "segment " + std::to_string(i) + ": " + past(seg.fileoff, seg.filesize, size);
      }
    }
    at += lc.cmdsize;
  }
  return std::nullopt;
}

}  // namespace

error moduleLayout(std::uint64_t size, const readExactly& read) {
  unsigned char magic[4] = {};
  if (!within(0, sizeof magic, size)) return "header: " + past(0, sizeof magic, size);
  if (!read(0, magic, sizeof magic)) return std::string("header: unreadable");
  if (std::memcmp(magic, elfMagic, sizeof magic) == 0) return elfLayout(size, read);
  std::uint32_t mach = 0;
  std::memcpy(&mach, magic, sizeof mach);
  if (mach == machMagic64) return machLayout(size, read);
  return std::string("header: neither ELF nor a 64-bit Mach-O of this byte order");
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
