// The check that a window module can be mapped whole: images built here, one
// header field damaged at a time.
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>

#include "module_file.h"
#include "scratch.h"

namespace velmora {
namespace {

// Checks the module whose first bytes are b and whose size is size: a read
// past b fails, as a read past the end of a file would.
error checkBytes(const std::string& b, std::uint64_t size) {
  return moduleLayout(size, [&b](std::uint64_t offset, void* buf, std::size_t n) {
    if (offset > b.size() || n > b.size() - offset) return false;
    std::memcpy(buf, b.data() + offset, n);
    return true;
  });
}

/// The e_machine of the modules this build loads.
#if defined(__aarch64__)
constexpr std::uint16_t thisMachine = EM_AARCH64;
#else
constexpr std::uint16_t thisMachine = EM_X86_64;
#endif

/// A small module image: the ELF header, three program headers (a loaded
/// segment of the whole image, its dynamic section and an empty stack note),
/// padding, and at dynAt the dynamic section naming the string, symbol and
/// hash tables, 4096 bytes in all.
struct image {
  static constexpr std::size_t dynAt = 3072;
  Elf64_Ehdr eh{};
  Elf64_Phdr ph[3]{};
  Elf64_Dyn dyn[5]{{DT_GNU_HASH, {512}}, {DT_STRTAB, {1024}}, {DT_SYMTAB, {2048}}, {DT_STRSZ, {16}}, {DT_NULL, {0}}};
  std::uint64_t size = 4096;

  image() {
    std::memcpy(eh.e_ident, ELFMAG, SELFMAG);
    eh.e_ident[EI_CLASS] = ELFCLASS64;
    eh.e_ident[EI_DATA] = ELFDATA2LSB;
    eh.e_ident[EI_VERSION] = EV_CURRENT;
    eh.e_type = ET_DYN;
    eh.e_machine = thisMachine;
    eh.e_version = EV_CURRENT;
    eh.e_phoff = sizeof eh;
    eh.e_ehsize = sizeof eh;
    eh.e_phentsize = sizeof(Elf64_Phdr);
    eh.e_phnum = 3;
    ph[0].p_type = PT_LOAD;
    ph[0].p_offset = 0;
    ph[0].p_filesz = 4096;
    ph[0].p_memsz = 8192;
    ph[1].p_type = PT_GNU_STACK;
    ph[2].p_type = PT_DYNAMIC;
    ph[2].p_offset = ph[2].p_vaddr = dynAt;
    ph[2].p_filesz = ph[2].p_memsz = sizeof dyn;
  }

  std::string bytes() const {
    std::string out(size, '\0');
    std::string head(reinterpret_cast<const char*>(&eh), sizeof eh);
    head.append(reinterpret_cast<const char*>(ph), sizeof ph);
    out.replace(0, std::min<std::size_t>(head.size(), out.size()), head.substr(0, out.size()));
    if (out.size() >= dynAt + sizeof dyn) out.replace(dynAt, sizeof dyn, reinterpret_cast<const char*>(dyn), sizeof dyn);
    return out;
  }

  error check() const {
    const std::string b = bytes();
    return checkBytes(b, size);
  }
};

/// One damage done to a sound image, and the check's answer to it.
template <typename Image>
struct damage {
  const char* what;
  std::function<void(Image&)> apply;
  const char* reason;  // nullptr: accepted
};

/// Each damage done to a fresh image gives its reason, or none.
template <typename Image, std::size_t N>
void expectReasons(const damage<Image> (&cases)[N]) {
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Image m;
    c.apply(m);
    const error got = m.check();
    if (c.reason == nullptr) {
      EXPECT_EQ(got, std::nullopt);
    } else {
      EXPECT_EQ(got, std::string(c.reason));
    }
  }
}

// Catches a check that refuses a sound module, or that lets through one whose
// header, program headers or segments reach past its end (the dynamic loader
// would map those and die of SIGBUS on the first touch).
TEST(ModuleLayout, RefusesEveryHeaderThatReachesPastTheEnd) {
  if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) GTEST_SKIP() << "images are built little-endian";
  ASSERT_EQ(image().check(), std::nullopt);
  const std::string otherMachine =
      "header: for machine " + std::to_string(EM_RISCV) + ", not this one (" + std::to_string(thisMachine) + ")";
  const damage<image> cases[] = {
      {"symbols and debug data stripped from the end", [](image& m) { m.size = 4096; }, nullptr},
      {"a segment that ends exactly at the end", [](image& m) { m.ph[0].p_filesz = 4096; }, nullptr},
      {"cut inside the loaded segment", [](image& m) { m.size = 4000; },
       "segment 0: ends at 4096, past the end (4000)"},
      {"cut inside the program headers", [](image& m) { m.size = 100; },
       "program headers: ends at 232, past the end (100)"},
      {"cut inside the ELF header", [](image& m) { m.size = 10; }, "header: ends at 64, past the end (10)"},
      {"empty", [](image& m) { m.size = 0; }, "header: ends at 4, past the end (0)"},
      {"a segment whose end wraps around", [](image& m) { m.ph[0].p_offset = ~std::uint64_t{0} - 10; },
       "segment 0: ends at more than 2^64, past the end (4096)"},
      {"a note past the end", [](image& m) {
         m.ph[1].p_type = PT_NOTE;
         m.ph[1].p_offset = 4090;
         m.ph[1].p_filesz = 32;
       },
       "segment 1: ends at 4122, past the end (4096)"},
      {"program headers past the end", [](image& m) { m.eh.e_phoff = 4080; },
       "program headers: ends at 4248, past the end (4096)"},
      {"program header table offset that wraps", [](image& m) { m.eh.e_phoff = ~std::uint64_t{0} - 8; },
       "program headers: ends at more than 2^64, past the end (4096)"},
      {"no program headers", [](image& m) { m.eh.e_phnum = 0; }, "program headers: 0"},
      {"extended numbering", [](image& m) { m.eh.e_phnum = PN_XNUM; }, "program headers: 65535"},
      {"program header entries of another size", [](image& m) { m.eh.e_phentsize = 32; },
       "program headers: entries of 32 bytes"},
      {"neither ELF nor Mach-O", [](image& m) { m.eh.e_ident[1] = 'X'; },
       "header: neither ELF nor a 64-bit Mach-O of this byte order"},
      {"32-bit", [](image& m) { m.eh.e_ident[EI_CLASS] = ELFCLASS32; },
       "header: not a 64-bit ELF of this byte order"},
      {"the other byte order", [](image& m) { m.eh.e_ident[EI_DATA] = ELFDATA2MSB; },
       "header: not a 64-bit ELF of this byte order"},
      {"a header size too small", [](image& m) { m.eh.e_ehsize = 20; }, "header: too short (20)"},
      {"for another machine", [](image& m) { m.eh.e_machine = EM_RISCV; }, otherMachine.c_str()},
  };
  expectReasons(cases);
}

// Catches a check that lets through a module whose dynamic section the loader
// could not use: an interrupted copy of the right size has zeros where the
// section or its end should be, and the loader then follows null pointers.
TEST(ModuleLayout, RefusesADynamicSectionTheLoaderCannotUse) {
  if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) GTEST_SKIP() << "images are built little-endian";
  const damage<image> cases[] = {
      {"the old DT_HASH in place of DT_GNU_HASH", [](image& m) { m.dyn[0].d_tag = DT_HASH; }, nullptr},
      {"a section with room to spare", [](image& m) { m.ph[2].p_filesz += 64; }, nullptr},
      {"zeroed", [](image& m) { std::memset(m.dyn, 0, sizeof m.dyn); }, "dynamic section: empty"},
      {"zeros from its third entry on", [](image& m) { std::memset(&m.dyn[2], 0, 3 * sizeof m.dyn[0]); },
       "dynamic section: no symbol table"},
      {"zeros from its second entry on", [](image& m) { std::memset(&m.dyn[1], 0, 4 * sizeof m.dyn[0]); },
       "dynamic section: no string table"},
      {"no hash table", [](image& m) { m.dyn[0].d_tag = DT_STRSZ; }, "dynamic section: no hash table"},
      {"no end within the section", [](image& m) { m.ph[2].p_filesz = 4 * sizeof m.dyn[0]; },
       "dynamic section: no end within the segment"},
      {"no end within the loaded segment", [](image& m) {
         m.dyn[4].d_tag = DT_DEBUG;  // the zeros that follow lie past the segment's end in the file
         m.ph[2].p_filesz = 2 * sizeof m.dyn;
         m.ph[0].p_filesz = m.ph[2].p_offset + sizeof m.dyn;
         m.size = m.ph[0].p_filesz + 512;
       },
       "dynamic section: no end within the segment"},
      {"a table outside the loaded segment", [](image& m) { m.dyn[2].d_un.d_val = 8000; },
       "dynamic section: symbol table not in a loaded segment"},
      {"the section outside the loaded segment", [](image& m) { m.ph[2].p_vaddr = 5000; },
       "dynamic section: not in a loaded segment"},
      {"none", [](image& m) { m.ph[2].p_type = PT_NOTE; }, "dynamic section: none"},
  };
  expectReasons(cases);
}

/// A small Mach-O image: the header, a segment command for the whole image,
/// and a command of another kind, 4096 bytes in all.
struct machImage {
  struct header {
    std::uint32_t magic = 0xfeedfacf, cputype = 0x0100000c, cpusubtype = 0, filetype = 8, ncmds = 2,
                  sizeofcmds = 72 + 16, flags = 0, reserved = 0;
  } mh;
  struct segment {
    std::uint32_t cmd = 0x19, cmdsize = 72;
    char segname[16] = "__TEXT";
    std::uint64_t vmaddr = 0, vmsize = 4096, fileoff = 0, filesize = 4096;
    std::uint32_t maxprot = 5, initprot = 5, nsects = 0, flags = 0;
  } seg;
  struct other {
    std::uint32_t cmd = 0x1b, cmdsize = 16;  // LC_UUID, shortened
    std::uint32_t pad[2] = {0, 0};
  } uuid;
  std::uint64_t size = 4096;

  error check() const {
    std::string b(size, '\0');
    std::string head(reinterpret_cast<const char*>(&mh), sizeof mh);
    head.append(reinterpret_cast<const char*>(&seg), sizeof seg);
    head.append(reinterpret_cast<const char*>(&uuid), sizeof uuid);
    b.replace(0, std::min<std::size_t>(head.size(), b.size()), head.substr(0, b.size()));
    return checkBytes(b, size);
  }
};

// Catches the same faults in a macOS module: a segment or the load commands
// past the end, and commands whose sizes would walk outside their area.
TEST(ModuleLayout, RefusesMachOSegmentsPastTheEnd) {
  if (__BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__) GTEST_SKIP() << "images are built little-endian";
  ASSERT_EQ(machImage().check(), std::nullopt);
  const damage<machImage> cases[] = {
      {"a segment that is not in the file (zero size)", [](machImage& m) {
         m.seg.fileoff = 1u << 20;
         m.seg.filesize = 0;
       },
       nullptr},
      {"cut inside the segment", [](machImage& m) { m.size = 2048; }, "segment 0: ends at 4096, past the end (2048)"},
      {"cut inside the load commands", [](machImage& m) { m.size = 64; },
       "load commands: ends at 120, past the end (64)"},
      {"cut inside the header", [](machImage& m) { m.size = 16; }, "header: ends at 32, past the end (16)"},
      {"a segment whose end wraps around", [](machImage& m) { m.seg.fileoff = ~std::uint64_t{0} - 10; },
       "segment 0: ends at more than 2^64, past the end (4096)"},
      {"more commands than their area holds", [](machImage& m) { m.mh.ncmds = 3; },
       "load command 2: past the commands' end"},
      {"a command size of zero", [](machImage& m) { m.uuid.cmdsize = 0; }, "load command 1: size 0"},
      {"a command size past the area", [](machImage& m) { m.uuid.cmdsize = 24; }, "load command 1: size 24"},
      {"a segment command too short", [](machImage& m) {
         m.seg.cmdsize = 16;
         m.mh.sizeofcmds = 32;
       },
       "segment 0: unreadable"},
      {"the other byte order", [](machImage& m) { m.mh.magic = 0xcffaedfe; },
       "header: neither ELF nor a 64-bit Mach-O of this byte order"},
      {"a universal file", [](machImage& m) { m.mh.magic = 0xbebafeca; },
       "header: neither ELF nor a 64-bit Mach-O of this byte order"},
  };
  expectReasons(cases);
}

// Catches a check that waits on a FIFO (window mode then hangs for ever) or
// reads a folder or device as if it were a module.
TEST(ModuleFile, RefusesWhatIsNotARegularFile) {
  const testkit::scratch scratch("module-file");
  const std::string& dir = scratch.path;
  const std::string fifo = scratch / "fifo.so";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  for (const std::string& path : {fifo, dir, std::string("/dev/null")}) {
    SCOPED_TRACE(path);
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    const error got = fd >= 0 ? moduleFileDamage(fd) : error("open failed");
    if (fd >= 0) close(fd);
    EXPECT_EQ(got, std::string("not a regular file"));
  }
}

// Catches a check that refuses a sound ELF file as the linker made it (the
// window tests take the module itself and its stripped copy).
TEST(ModuleFile, TakesThisProgramsOwnExecutable) {
  const int fd = open("/proc/self/exe", O_RDONLY | O_CLOEXEC);
  const error got = fd >= 0 ? moduleFileDamage(fd) : error("open failed");
  if (fd >= 0) close(fd);
  EXPECT_EQ(got, std::nullopt);
}

}  // namespace
}  // namespace velmora
