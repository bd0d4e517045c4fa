// The search for host applications in the application folders.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_search.h"
#include "scratch.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

// Catches wrong folders or order, "*" crossing or missing folders, case folding
// or dot names skipped in listings, dangling links ignored, a bundle found one
// level too shallow, and an unreadable folder stopping the search.
TEST(AnyApp, WildcardRulesInBothFolders) {
  struct tc {
    std::string name;
    std::vector<std::string> entries;  // below the scratch folder; "sys" is the system folder
    bool word, browser, adobe;
  };
  const std::vector<tc> cases = {
      {"nothing", {"sys/", "home/Applications/"}, false, false, false},
      {"no folders at all", {}, false, false, false},
      {"word in the user's folder only", {"sys/", "home/Applications/Microsoft Word.app/"}, true, false, false},
      {"word as a file", {"sys/Microsoft Word.app"}, true, false, false},
      {"dangling word link", {"sys/Microsoft Word.app -> /nonexistent/Word.app"}, true, false, false},
      {"word named otherwise", {"sys/Microsoft Word 2019.app/"}, false, false, false},
      {"arc alone", {"sys/Arc.app/"}, false, true, false},
      {"yandex alone in the user's folder", {"home/Applications/Yandex.app/"}, false, true, false},
      {"beta browser", {"sys/Google Chrome Beta.app/", "sys/Firefox Developer Edition.app/"}, false, false, false},
      {"indesign", {"sys/Adobe InDesign 2024/Adobe InDesign 2024.app/"}, false, false, true},
      {"lower-case adobe folder", {"sys/adobe indesign 2024/Adobe InDesign 2024.app/"}, false, false, false},
      {"lower-case bundle suffix", {"sys/Adobe InCopy 2024/Adobe InCopy 2024.APP/"}, false, false, false},
      {"bundle directly in the folder", {"sys/Adobe Photoshop 2025.app/"}, false, false, false},
      {"adobe folder without bundle", {"sys/Adobe Illustrator 2025/Support Files/"}, false, false, false},
      {"adobe bundle two deep", {"sys/Adobe Illustrator 2025/x/Adobe Illustrator.app/"}, false, false, false},
      {"adobe folder with empty suffix", {"sys/Adobe Illustrator/x.app/"}, false, false, true},
      {"dot-named bundle", {"sys/Adobe InCopy 2024/.app"}, false, false, true},
      {"dangling bundle link", {"home/Applications/Adobe Photoshop 2025/P.app -> /nonexistent"}, false, false, true},
      {"adobe folder is a link", {"real/P.app/", "sys/Adobe Photoshop 2025 -> ../real"}, false, false, true},
      {"adobe folder is a file", {"sys/Adobe Photoshop 2025"}, false, false, false},
      {"system folder is a file", {"sys", "home/Applications/Microsoft Word.app/"}, true, false, false},
      {"user folder is a file", {"sys/Microsoft Word.app/", "home/Applications"}, true, false, false},
      {"user folder's adobe", {"sys", "home/Applications/Adobe InDesign 2024/I.app/"}, false, false, true},
  };
  for (const tc& c : cases) {
    scratch s;
    build(s.path, c.entries);
    envVar h("HOME", s / "home");
    const std::string apps = s / "sys";
    EXPECT_EQ(wordFound(apps), c.word) << c.name;
    EXPECT_EQ(browsersFound(apps), c.browser) << c.name;
    EXPECT_EQ(adobeFound(apps), c.adobe) << c.name;
  }
}

// Catches an unlistable system folder stopping the search of the user's folder.
TEST(AnyApp, UnreadableFolderSkipped) {
  if (::geteuid() == 0) GTEST_SKIP() << "root lists any folder";
  scratch s;
  build(s.path, {"sys/Adobe InDesign 2024/I.app/", "home/Applications/Adobe Photoshop 2025/P.app/"});
  fs::permissions(s / "sys", fs::perms::none);
  envVar h("HOME", s / "home");
  EXPECT_FALSE(anyApp({"Adobe InDesign*/*.app"}, s / "sys"));
  EXPECT_TRUE(anyApp({"Adobe InDesign*/*.app", "Adobe Photoshop*/*.app"}, s / "sys"));
}

// Catches the folders' own paths read as patterns: a home or system folder
// whose name holds "[", "*", "?", "\" (or braces and blanks) hiding what it
// holds, or a sibling folder that such a name would match faking a find.
TEST(AnyApp, FolderNamesTakenLiterally) {
  const std::string word = "Applications/Microsoft Word.app/";
  const std::string adobe = "Applications/Adobe InDesign 2024/I.app/";
  struct tc {
    std::string home, sys;
    std::vector<std::string> entries;  // below the scratch folder
    bool word, adobe;
  };
  const std::vector<tc> cases = {
      {"[x]", "sys", {"[x]/" + word, "[x]/" + adobe}, true, true},
      {"[", "sys", {"[/" + word}, true, false},
      {"*", "sys", {"*/" + adobe}, false, true},
      {"h\\x", "sys", {"h\\x/" + word, "h\\x/" + adobe}, true, true},
      {"a*b?c[d]e\\f{g,h} i", "sys", {"a*b?c[d]e\\f{g,h} i/" + word, "a*b?c[d]e\\f{g,h} i/" + adobe}, true, true},
      {"with space/and more", "sys", {"with space/and more/" + word}, true, false},
      {"h*", "sys", {"h*/", "hello/" + word, "hello/" + adobe}, false, false},
      {"h?", "sys", {"h?/", "hx/" + word, "hx/" + adobe}, false, false},
      {"h[ab]", "sys", {"h[ab]/", "ha/" + word, "ha/" + adobe}, false, false},
      {"h\\x", "sys", {"h\\x/", "hx/" + word, "hx/" + adobe}, false, false},
      {"[!a]", "sys", {"[!a]/", "b/" + word, "b/" + adobe}, false, false},
      {"{a,b}", "sys", {"{a,b}/", "a/" + word, "b/" + adobe}, false, false},
      {"home", "S[1]", {"S[1]/Microsoft Word.app/", "S[1]/Adobe InCopy 2024/C.app/"}, true, true},
      {"home", "S?", {"S?/", "Sx/Microsoft Word.app/", "Sx/Adobe InCopy 2024/C.app/"}, false, false},
      {"home", "S*", {"S*/", "Sys/Microsoft Word.app/", "Sys/Adobe InCopy 2024/C.app/"}, false, false},
  };
  for (const tc& c : cases) {
    scratch s;
    build(s.path, c.entries);
    envVar h("HOME", s / c.home);
    const std::string apps = s / c.sys;
    EXPECT_EQ(wordFound(apps), c.word) << c.home << " " << c.sys;
    EXPECT_EQ(adobeFound(apps), c.adobe) << c.home << " " << c.sys;
    EXPECT_FALSE(browsersFound(apps)) << c.home << " " << c.sys;
  }
}

// Catches an empty HOME not making the user's folder relative to the working
// folder.
TEST(AnyApp, EmptyHomeSearchesRelativeFolder) {
  scratch s;
  build(s.path, {"sys/", "Applications/Opera.app/"});
  const workingDir here(s.path);
  envVar h("HOME", "");
  EXPECT_TRUE(browsersFound(s / "sys"));
}

}  // namespace
}  // namespace velmora
