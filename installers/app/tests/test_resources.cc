#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "resources.h"

namespace velmora {
// The test tree made from tests/embed_fixture by the same build step as the program's.
extern const embeddedFS fixtureFS;

namespace {

using entries = std::vector<std::pair<std::string, bool>>;

entries names(const embeddedFS::listing& l) {
  entries out;
  for (const auto& e : l.entries) out.emplace_back(e.name, e.dir);
  return out;
}

std::string sourceFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Listing: direct entries only, folders marked, names in byte order (not the
// order of full paths, where "a-b" would come before "a/x"), hidden files left out.
TEST(EmbeddedFS, ListsInByteOrder) {
  EXPECT_EQ(names(fixtureFS.readDir(".")), (entries{{"fixture", true}}));
  auto l = fixtureFS.readDir("fixture");
  EXPECT_FALSE(l.err);
  EXPECT_EQ(names(l), (entries{{"a", true}, {"a-b.txt", false}, {"bytes.bin", false}, {"empty.txt", false},
                               {"sub", true}}));
  EXPECT_EQ(names(fixtureFS.readDir("fixture/sub")), (entries{{"deeper", true}}));
}

// Files come back byte for byte, all 256 byte values and the empty file included.
TEST(EmbeddedFS, ReadsWholeFiles) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  struct {
    const char* path;
    std::string data;
  } cases[] = {
      {"fixture/bytes.bin", all},
      {"fixture/empty.txt", ""},
      {"fixture/a/x.txt", "x\n"},
      {"fixture/sub/deeper/inner.txt", "inner \"quoted\" \\ text\n"},
  };
  for (const auto& c : cases) {
    auto r = fixtureFS.readFile(c.path);
    EXPECT_FALSE(r.err) << c.path;
    EXPECT_EQ(r.data, c.data) << c.path;
  }
}

// Errors name the call and the path; paths are taken only in clean form.
TEST(EmbeddedFS, ErrorsAndExistence) {
  EXPECT_EQ(fixtureFS.readFile("fixture/a").err, "read fixture/a: is a directory");
  EXPECT_EQ(fixtureFS.readFile("fixture/nope").err, "open fixture/nope: file does not exist");
  EXPECT_EQ(fixtureFS.readFile("fixture/.hidden").err, "open fixture/.hidden: file does not exist");
  EXPECT_EQ(fixtureFS.readDir("fixture/bytes.bin").err, "readdir fixture/bytes.bin: not a directory");
  EXPECT_EQ(fixtureFS.readDir("nope").err, "open nope: file does not exist");
  struct {
    const char* path;
    bool exists;
  } cases[] = {
      {".", true},           {"fixture", true},          {"fixture/a", true},      {"fixture/a/x.txt", true},
      {"fixture/sub/deeper", true}, {"fixture/su", false}, {"fixture/a-", false},    {"fixture/", false},
      {"/fixture", false},   {"fixture/./a", false},     {"fixture/../fixture", false}, {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fixtureFS.exists(c.path), c.exists) << c.path;
}

// An empty tree (what tests hand to the payload code) has nothing and says so.
TEST(EmbeddedFS, EmptyTree) {
  embeddedFS none;
  EXPECT_FALSE(none.exists("payload/manifest.xml"));
  EXPECT_TRUE(none.readDir(".").entries.empty());
  EXPECT_EQ(none.readDir("payload").err, "open payload: file does not exist");
}

// The program carries the scripts and the page exactly as they are in the tree.
TEST(Embedded, ProgramResourcesMatchTheirSources) {
  const std::string dir = VELMORA_APP_SOURCE_DIR;
  for (const char* name : {"mac.sh", "mac-uninstall.sh"}) {
    auto r = embedFS.readFile(std::string("embed/") + name);
    EXPECT_FALSE(r.err) << name;
    EXPECT_TRUE(r.data == sourceFile(dir + "/embed/" + name)) << name << " differs from its source";
  }
  EXPECT_TRUE(pageHTML == sourceFile(dir + "/page.html")) << "page.html differs from its source";
}

// The payload tree holds what the build put in the payload folder, file for file.
TEST(Embedded, PayloadMatchesTheBuiltFolder) {
  const std::string dir = VELMORA_PAYLOAD_DIR;
  std::vector<std::string> onDisk;
  if (DIR* d = ::opendir(dir.c_str())) {
    while (dirent* e = ::readdir(d))
      if (e->d_name[0] != '.') onDisk.emplace_back(e->d_name);
    ::closedir(d);
  }
  std::sort(onDisk.begin(), onDisk.end());
  std::vector<std::string> embedded;
  for (const auto& e : payloadFS.readDir("payload").entries) {
    embedded.push_back(e.name);
    if (!e.dir) {
      EXPECT_TRUE(payloadFS.readFile("payload/" + e.name).data == sourceFile(dir + "/" + e.name))
          << e.name << " differs from the built folder";
    }
  }
  EXPECT_EQ(embedded, onDisk);
}

}  // namespace
}  // namespace velmora
