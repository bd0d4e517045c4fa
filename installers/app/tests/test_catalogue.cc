#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "catalogue.h"
#include "scratch.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

const std::string docs = "home/Documents/Velmora/";
const std::string wef = "home/Library/Containers/com.microsoft.Word/Data/Documents/wef/";

// Runs detect with HOME and the system application folder in a scratch folder
// that holds entries.
std::vector<status> detectIn(const std::vector<std::string>& entries) {
  scratch s;
  build(s.path, entries);
  envVar h("HOME", s / "home");
  return detect(s / "sys");
}

// Catches a wrong order, wrong flags, a legacy entry listed when absent, or a
// "legacy" key written when false.
TEST(Detect, NothingInstalled) {
  EXPECT_EQ(statusJSON(detectIn({"sys/", "home/"})),
            "[{\"id\":\"word\",\"found\":false,\"installed\":false,\"default\":false},"
            "{\"id\":\"browser\",\"found\":false,\"installed\":false,\"default\":false},"
            "{\"id\":\"wordpress\",\"found\":true,\"installed\":false,\"default\":false},"
            "{\"id\":\"gdocs\",\"found\":true,\"installed\":false,\"default\":false},"
            "{\"id\":\"adobe\",\"found\":false,\"installed\":false,\"default\":false}]");
}

// Catches an old Batch copy not listed last, or listed without "legacy".
TEST(Detect, OldBatchListedAsLegacy) {
  const std::vector<status> got = detectIn({docs + "Batch/velmora-batch.mjs"});
  ASSERT_EQ(got.size(), 6u);
  EXPECT_EQ(toJSON(got.back()).dump(),
            "{\"id\":\"batch\",\"found\":true,\"installed\":true,\"default\":false,\"legacy\":true}");
  EXPECT_EQ(toJSON(got[4]).dump(), "{\"id\":\"adobe\",\"found\":false,\"installed\":false,\"default\":false}");
}

// Catches a wrong marker path, a wrong Default rule, a dangling link or a
// partial Browser folder counted as installed, and a folder marker refused.
TEST(Detect, OneComponentAtATime) {
  struct tc {
    std::string name;
    std::vector<std::string> entries;
    size_t index;  // in catalogue order
    std::string want;
  };
  const std::vector<tc> cases = {
      {"word manifest without word", {wef + "uz-tovra-gondel.xml"}, 0,
       R"({"id":"word","found":false,"installed":true,"default":true})"},
      {"word without the add-in", {"sys/Microsoft Word.app/"}, 0,
       R"({"id":"word","found":true,"installed":false,"default":true})"},
      {"word and the add-in", {"sys/Microsoft Word.app/", wef + "uz-tovra-gondel.xml"}, 0,
       R"({"id":"word","found":true,"installed":true,"default":true})"},
      {"a browser, nothing installed", {"home/Applications/Firefox.app/"}, 1,
       R"({"id":"browser","found":true,"installed":false,"default":true})"},
      {"browser extension installed", {docs + "Browser/Chrome-Edge/manifest.json"}, 1,
       R"({"id":"browser","found":false,"installed":true,"default":false})"},
      {"only the firefox archive", {docs + "Browser/velmora-firefox.zip"}, 1,
       R"({"id":"browser","found":false,"installed":false,"default":false})"},
      {"wordpress installed", {docs + "WordPress/velmora-wordpress.zip"}, 2,
       R"({"id":"wordpress","found":true,"installed":true,"default":false})"},
      {"wordpress marker is a folder", {docs + "WordPress/velmora-wordpress.zip/"}, 2,
       R"({"id":"wordpress","found":true,"installed":true,"default":false})"},
      {"gdocs installed", {docs + "Google Docs/Code.gs"}, 3,
       R"({"id":"gdocs","found":true,"installed":true,"default":false})"},
      {"gdocs marker is a dangling link", {docs + "Google Docs/Code.gs -> gone.gs"}, 3,
       R"({"id":"gdocs","found":true,"installed":false,"default":false})"},
      {"adobe installed, no adobe app", {docs + "Adobe/velmora-adobe-uxp.ccx"}, 4,
       R"({"id":"adobe","found":false,"installed":true,"default":false})"},
      {"adobe app present", {"sys/Adobe Photoshop 2025/Adobe Photoshop 2025.app/"}, 4,
       R"({"id":"adobe","found":true,"installed":false,"default":true})"},
      {"batch folder without its marker", {docs + "Batch/"}, 5, ""},
  };
  for (const tc& c : cases) {
    const std::vector<status> got = detectIn(c.entries);
    if (c.want.empty()) {
      EXPECT_EQ(got.size(), 5u) << c.name;
      continue;
    }
    ASSERT_GT(got.size(), c.index) << c.name;
    EXPECT_EQ(toJSON(got[c.index]).dump(), c.want) << c.name;
  }
}

// Catches markers looked for anywhere but "Documents/Velmora" of the working
// folder when HOME is empty.
TEST(Detect, EmptyHomeIsRelative) {
  scratch s;
  build(s.path, {"Documents/Velmora/Google Docs/Code.gs", "sys/"});
  const workingDir here(s.path);
  envVar h("HOME", "");
  const std::vector<status> got = detect(s / "sys");
  ASSERT_EQ(got.size(), 5u);
  EXPECT_TRUE(got[3].Installed);
}

// Catches a detection report whose layout or key order differs from the
// two-blank indented form.
TEST(StatusJSON, IndentedReport) {
  const std::vector<status> list = {{"word", true, false, true, false},
                                    {"batch", true, true, false, true}};
  EXPECT_EQ(statusJSON(list, 2),
            "[\n"
            "  {\n"
            "    \"id\": \"word\",\n"
            "    \"found\": true,\n"
            "    \"installed\": false,\n"
            "    \"default\": true\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"batch\",\n"
            "    \"found\": true,\n"
            "    \"installed\": true,\n"
            "    \"default\": false,\n"
            "    \"legacy\": true\n"
            "  }\n"
            "]");
  EXPECT_EQ(statusJSON({}), "[]");
}

// Catches a wrong catalogue order or the legacy entry leaking into current ids.
TEST(Catalogue, IdsInOrder) {
  EXPECT_EQ(componentIDs(false),
            (std::vector<std::string>{"word", "browser", "wordpress", "gdocs", "adobe"}));
  EXPECT_EQ(componentIDs(true),
            (std::vector<std::string>{"word", "browser", "wordpress", "gdocs", "adobe", "batch"}));
  std::vector<bool> legacy;
  for (const component& c : components()) legacy.push_back(c.legacy);
  EXPECT_EQ(legacy, (std::vector<bool>{false, false, false, false, false, true}));
}

// Catches exists that refuses folders, follows no links, or accepts a dangling
// link or a path through a file.
TEST(Exists, AnyEntryLinksFollowed) {
  scratch s;
  build(s.path, {"dir/", "dir/file", "good -> dir/file", "bad -> dir/gone"});
  struct tc {
    std::vector<std::string> elems;
    bool want;
  };
  const std::vector<tc> cases = {
      {{s.path, "dir"}, true},
      {{s.path, "dir", "file"}, true},
      {{s.path, "", "dir/", "./file"}, true},
      {{s.path, "good"}, true},
      {{s.path, "bad"}, false},
      {{s.path, "dir", "file", "x"}, false},
      {{s.path, "missing"}, false},
  };
  for (const tc& c : cases) EXPECT_EQ(exists(c.elems), c.want) << c.elems.back();
  EXPECT_TRUE(exists(s.path, "dir", "file"));
}

// Catches a manifest test that ignores links, kinds of entry, or the home folder.
TEST(DetectWord, ManifestAndWord) {
  struct tc {
    std::string name;
    std::vector<std::string> entries;
    bool found, installed;
  };
  const std::vector<tc> cases = {
      {"nothing", {}, false, false},
      {"manifest without word", {wef + "uz-tovra-gondel.xml"}, false, true},
      {"word without manifest", {"sys/Microsoft Word.app/"}, true, false},
      {"both", {"home/Applications/Microsoft Word.app/", wef + "uz-tovra-gondel.xml"}, true, true},
      {"folder as manifest", {wef + "uz-tovra-gondel.xml/"}, false, true},
      {"dangling manifest link", {wef + "uz-tovra-gondel.xml -> missing.xml"}, false, false},
      {"manifest link to a file", {wef + "real.xml", wef + "uz-tovra-gondel.xml -> real.xml"}, false, true},
      {"older manifest name only", {wef + "uz-tovra-gondel.manifest.xml"}, false, false},
  };
  for (const tc& c : cases) {
    scratch s;
    build(s.path, c.entries);
    envVar h("HOME", s / "home");
    const status st = detectWord(s / "sys");
    EXPECT_EQ(st.ID, "") << c.name;
    EXPECT_EQ(st.Found, c.found) << c.name;
    EXPECT_EQ(st.Installed, c.installed) << c.name;
    EXPECT_FALSE(st.Default) << c.name;
    EXPECT_FALSE(st.Legacy) << c.name;
  }
}

}  // namespace
}  // namespace velmora
