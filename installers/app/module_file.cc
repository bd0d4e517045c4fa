#include "module_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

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
constexpr std::uint32_t elfLoad = 1;     // PT_LOAD
constexpr std::uint32_t elfDynamic = 2;  // PT_DYNAMIC
struct elfDyn {
  std::int64_t tag;
  std::uint64_t value;
};
static_assert(sizeof(elfDyn) == 16);
constexpr std::int64_t dtNull = 0, dtHash = 4, dtStrtab = 5, dtSymtab = 6, dtGnuHash = 0x6ffffef5;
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

/// This machine's e_machine, or 0 where the check is left to the loader.
std::uint16_t nativeElfMachine() {
#if defined(__x86_64__)
  return 62;  // EM_X86_64
#elif defined(__aarch64__)
  return 183;  // EM_AARCH64
#else
  return 0;
#endif
}

unsigned char nativeElfData() {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  return 1;  // ELFDATA2LSB
#else
  return 2;  // ELFDATA2MSB
#endif
}

/// Where the byte at address addr lies in the file, by the loaded segments
/// that map it from the file; false when none does.
bool fileOffset(const std::vector<elfSegment>& loads, std::uint64_t addr, std::uint64_t& offset,
                std::uint64_t& left) {
  for (const elfSegment& ph : loads) {
    if (addr >= ph.vaddr && addr - ph.vaddr < ph.filesz) {
      offset = ph.offset + (addr - ph.vaddr);
      left = ph.filesz - (addr - ph.vaddr);
      return true;
    }
  }
  return false;
}

/// The dynamic section as the loader reads it: from its address in the loaded
/// image, entry by entry up to the first DT_NULL, and then the string table,
/// symbol table and hash table that it uses unchecked. A copy whose tail was
/// never written (zeros where the section should be) ends it early and loses
/// those tables; the loader would follow a null pointer.
error elfDynamicSection(const std::vector<elfSegment>& loads, const elfSegment& dyn, const readExactly& read) {
  std::uint64_t at = 0, left = 0;
  if (!fileOffset(loads, dyn.vaddr, at, left)) return std::string("dynamic section: not in a loaded segment");
  left = std::min(left, dyn.filesz);
  std::uint64_t strtab = 0, symtab = 0, hash = 0;
  for (std::uint64_t i = 0;; ++i, at += sizeof(elfDyn), left -= sizeof(elfDyn)) {
    elfDyn d{};
    if (left < sizeof d) return std::string("dynamic section: no end within the segment");
    if (!read(at, &d, sizeof d)) return std::string("dynamic section: unreadable");
    if (d.tag == dtNull) {
      if (i == 0) return std::string("dynamic section: empty");
      break;
    }
    if (d.tag == dtStrtab) strtab = d.value;
    if (d.tag == dtSymtab) symtab = d.value;
    if (d.tag == dtHash || d.tag == dtGnuHash) hash = d.value;
  }
  const struct {
    const char* name;
    std::uint64_t addr;
  } tables[] = {{"string table", strtab}, {"symbol table", symtab}, {"hash table", hash}};
  for (const auto& t : tables) {
    std::uint64_t offset = 0, rest = 0;
    if (t.addr == 0) return std::string("dynamic section: no ") + t.name;
    if (!fileOffset(loads, t.addr, offset, rest)) {
      return std::string("dynamic section: ") + t.name + " not in a loaded segment";
    }
  }
  return std::nullopt;
}

error elfLayout(std::uint64_t size, const readExactly& read) {
  elfHeader eh{};
  if (!within(0, sizeof eh, size)) return "header: " + past(0, sizeof eh, size);
  if (!read(0, &eh, sizeof eh)) return std::string("header: unreadable");
  if (eh.ident[4] != elfClass64 || eh.ident[5] != nativeElfData()) {
    return std::string("header: not a 64-bit ELF of this byte order");
  }
  if (nativeElfMachine() != 0 && eh.machine != nativeElfMachine()) {
    return "header: for machine " + std::to_string(eh.machine) + ", not this one (" +
           std::to_string(nativeElfMachine()) + ")";
  }
  if (eh.ehsize < sizeof eh) return "header: too short (" + std::to_string(eh.ehsize) + ")";
  if (eh.phnum == 0 || eh.phnum == elfManySegments) return "program headers: " + std::to_string(eh.phnum);
  if (eh.phentsize != sizeof(elfSegment)) {
    return "program headers: entries of " + std::to_string(eh.phentsize) + " bytes";
  }
  const std::uint64_t table = std::uint64_t{eh.phnum} * sizeof(elfSegment);
  if (!within(eh.phoff, table, size)) return "program headers: " + past(eh.phoff, table, size);
  std::vector<elfSegment> loads;
  std::optional<elfSegment> dynamic;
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
    if (ph.type == elfLoad) loads.push_back(ph);
    if (ph.type == elfDynamic && !dynamic) dynamic = ph;
  }
  if (!dynamic) return std::string("dynamic section: none");
  return elfDynamicSection(loads, *dynamic, read);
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

error moduleFileDamage(int fd) {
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
