#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "catalogue.h"
#include "scratch.h"
#include "paths.h"
#include "sys_darwin.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

void writeExecutable(const std::string& path, const std::string& text) {
  std::ofstream(path) << text;
  fs::permissions(path, fs::perms::owner_all);
}

// The ids of this process's children that still exist (zombies included).
std::vector<int> children() {
  std::vector<int> out;
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string line;
    std::getline(in, line);
    const size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    char state = 0;
    int ppid = 0;
    if (std::sscanf(line.c_str() + close + 1, " %c %d", &state, &ppid) == 2 && ppid == ::getpid())
      out.push_back(std::stoi(name));
  }
  return out;
}

// Waits, with a generous limit, until cond holds; false if it never does.
template <class F>
bool eventually(F cond) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!cond()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// Catches HOME being cleaned or made absolute, a doubled "/" in docsDir, and
// an empty HOME not giving the relative product folder.
TEST(DocsDir, BuiltOnHomeLexically) {
  struct tc {
    std::optional<std::string> home;
    std::string wantHome, wantDocs;
  };
  const std::vector<tc> cases = {
      {"/Users/u/", "/Users/u/", "/Users/u/Documents/Velmora"},
      {"/Users/u", "/Users/u", "/Users/u/Documents/Velmora"},
      {"rel//x", "rel//x", "rel/x/Documents/Velmora"},
      {"", "", "Documents/Velmora"},
      {std::nullopt, "", "Documents/Velmora"},
  };
  for (const tc& c : cases) {
    envVar h("HOME", c.home);
    EXPECT_EQ(home(), c.wantHome) << c.wantHome;
    EXPECT_EQ(docsDir(), c.wantDocs) << c.wantDocs;
  }
}

// Catches a shell option or command string in the script's command.
TEST(ScriptCommand, BashWithThePathAlone) {
  const command c = scriptCommand("/tmp/x/mac.sh");
  EXPECT_EQ(c.program, "/bin/bash");
  EXPECT_EQ(c.argv, (std::vector<std::string>{"/bin/bash", "/tmp/x/mac.sh"}));
}

// Checks the name "velmora-setup-<decimal uint32>" directly in parent.
void expectTempName(const std::string& path, const std::string& parent) {
  const std::string prefix = parent + "/velmora-setup-";
  ASSERT_TRUE(path.starts_with(prefix)) << path;
  const std::string digits = path.substr(prefix.size());
  ASSERT_FALSE(digits.empty());
  EXPECT_EQ(digits.find_first_not_of("0123456789"), std::string::npos) << path;
  EXPECT_TRUE(digits == "0" || digits[0] != '0') << path;
  EXPECT_LE(std::stoull(digits), 0xFFFFFFFFull) << path;
}

// Catches a reused name, a folder that is not empty or not private, and a
// doubled "/" after a TMPDIR that ends with one.
TEST(TempDir, TwoFreshPrivateEmptyFolders) {
  scratch s;
  const mode_t oldMask = ::umask(022);
  for (const std::string& tmp : {s.path, s.path + "/"}) {
    envVar t("TMPDIR", tmp);
    const tempResult a = tempDir(), b = tempDir();
    ASSERT_FALSE(a.err) << *a.err;
    ASSERT_FALSE(b.err) << *b.err;
    EXPECT_NE(a.path, b.path);
    for (const tempResult* r : {&a, &b}) {
      expectTempName(r->path, s.path);
      struct stat st;
      ASSERT_EQ(::stat(r->path.c_str(), &st), 0);
      EXPECT_TRUE(S_ISDIR(st.st_mode));
      EXPECT_EQ(st.st_mode & 07777, 0700u) << r->path;
      EXPECT_TRUE(fs::is_empty(r->path));
      fs::remove(r->path);
    }
  }
  ::umask(oldMask);
}

// Catches an empty TMPDIR used as a relative parent instead of "/tmp".
TEST(TempDir, EmptyTmpdirMeansTmp) {
  for (const std::optional<std::string>& v : {std::optional<std::string>(""), std::optional<std::string>()}) {
    envVar t("TMPDIR", v);
    const tempResult r = tempDir();
    ASSERT_FALSE(r.err) << *r.err;
    expectTempName(r.path, "/tmp");
    EXPECT_TRUE(fs::is_directory(r.path));
    fs::remove(r.path);
  }
}

// Catches a failure that retries, succeeds elsewhere or does not name the path.
TEST(TempDir, BadParentFailsNamingThePath) {
  scratch s;
  build(s.path, {"file"});
  struct tc {
    std::string parent, reason;
  };
  std::vector<tc> cases = {
      {s / "missing", "No such file or directory"},
      {s / "file", "Not a directory"},
  };
  if (::geteuid() != 0) {  // root writes through any permission
    build(s.path, {"locked/"});
    fs::permissions(s / "locked", fs::perms::owner_read | fs::perms::owner_exec);
    cases.push_back({s / "locked", "Permission denied"});
  }
  for (const tc& c : cases) {
    envVar t("TMPDIR", c.parent);
    const tempResult r = tempDir();
    EXPECT_EQ(r.path, "");
    ASSERT_TRUE(r.err) << c.parent;
    const std::string want = "mkdir " + c.parent + "/velmora-setup-";
    EXPECT_TRUE(r.err->starts_with(want)) << *r.err;
    EXPECT_TRUE(r.err->ends_with(": " + c.reason)) << *r.err;
  }
}

// Whether another open file of path could take its lock now.
bool lockable(const std::string& path) {
  const int f = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (f < 0) return false;
  const bool free = ::flock(f, LOCK_EX | LOCK_NB) == 0;
  ::close(f);
  return free;
}

// Catches a folder made without its lock, a lock that ends before its owner,
// and a tidy-up that removes a live run's folder or keeps a dead one's.
TEST(TempDir, LockedUntilItsRunEnds) {
  scratch s;
  envVar t("TMPDIR", s.path);
  tempResult live = tempDir();
  ASSERT_FALSE(live.err) << *live.err;
  ASSERT_TRUE(live.lock.valid());
  EXPECT_FALSE(lockable(live.path));
  std::string deadPath;
  {
    tempResult dead = tempDir();
    ASSERT_FALSE(dead.err) << *dead.err;
    deadPath = dead.path;
    build(deadPath, {"sub/", "sub/file"});
  }  // its run is over: the lock went, the folder stayed
  removeDeadTemps();
  EXPECT_TRUE(fs::is_directory(live.path));
  EXPECT_FALSE(fs::exists(deadPath));
  live.lock.reset();
  removeDeadTemps();
  EXPECT_FALSE(fs::exists(live.path));
}

// Catches an openURL that waits for the opener, lets it print, passes more or
// other arguments, or leaves it as a zombie.
TEST(OpenURL, ReturnsAtOnceSilentlyAndLeavesNoZombie) {
  if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "needs /proc";
  scratch s;
  ASSERT_EQ(::mkfifo((s / "gate").c_str(), 0600), 0);
  // The opener blocks on the gate until the test opens it: openURL returning
  // first shows that it does not wait.
  writeExecutable(s / "open",
                  "#!/bin/sh\n"
                  "echo out; echo err >&2\n"
                  "read line < \"$1/gate\"\n"
                  "echo \"$# $1\" > \"$1/seen.part\" && mv \"$1/seen.part\" \"$1/seen\"\n");
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  openURL(s.path, s / "open");
  {
    std::ofstream gate(s / "gate");
    gate << "go\n";
  }
  const bool ran = eventually([&] { return fs::exists(s / "seen"); });
  const bool reaped = eventually([] { return children().empty(); });
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(ran);
  EXPECT_TRUE(reaped) << "a child of the test is left";
  EXPECT_EQ(out, "");
  EXPECT_EQ(err, "");
  std::ifstream seen(s / "seen");
  std::string line;
  std::getline(seen, line);
  EXPECT_EQ(line, "1 " + s.path);
}

// Catches a missing opener being reported, printing, or leaving a child.
TEST(OpenURL, MissingOpenerIgnored) {
  if (!fs::exists("/proc/self/stat")) GTEST_SKIP() << "needs /proc";
  scratch s;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  openURL("https://example.invalid/", s / "no-opener");
  const bool reaped = eventually([] { return children().empty(); });
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(reaped);
}

// Catches wrong arguments to the tool, a pattern missing tags, the tool's
// standard error reaching ours, and a silent or missing tool not giving "lat".
TEST(UiLang, ReadsTheToolsLanguageList) {
  scratch s;
  struct tc {
    std::string name, script, want;
  };
  const std::string checkArgs =
      "#!/bin/sh\n"
      "[ \"$#\" = 3 ] && [ \"$1 $2 $3\" = \"read -g AppleLanguages\" ] || { echo '(ru)'; exit 0; }\n"
      "echo noise >&2\n";
  const std::vector<tc> cases = {
      {"cyrillic", checkArgs + "printf '(\\n    \"uz-Cyrl-UZ\",\\n    \"en-US\"\\n)\\n'\n", "cyr"},
      {"latin", checkArgs + "printf '(\\n    \"en-US\",\\n    \"uz-Cyrl-UZ\"\\n)\\n'\n", "lat"},
      {"three-letter first", checkArgs + "printf '(\\n    \"yue-Hant-HK\",\\n    \"kk-KZ\"\\n)\\n'\n", "cyr"},
      {"silent", checkArgs + "exit 1\n", "lat"},
      {"missing", "", "lat"},
  };
  int n = 0;
  for (const tc& c : cases) {
    const std::string tool = s / ("tool" + std::to_string(n++));
    if (!c.script.empty()) writeExecutable(tool, c.script);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::string got = uiLang(tool);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << c.name;
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << c.name;
    EXPECT_EQ(got, c.want) << c.name;
  }
}

// Catches a language list of a megabyte crashing the program (a recursive
// matcher overflows its stack) instead of giving the answer.
TEST(UiLang, MegabyteList) {
  scratch s;
  const std::string mb = "head -c 1048576 /dev/zero | tr '\\0' ";
  struct tc {
    std::string name, script, want;
  };
  const std::vector<tc> cases = {
      {"one long tag", "printf '(\\n    \"uz-Cyrl'; " + mb + "x; printf '\",\\n    \"en\"\\n)\\n'\n", "cyr"},
      {"letters before the tag", "printf '(\\n    \"'; " + mb + "a; printf '\",\\n    \"ru\"\\n)\\n'\n", "cyr"},
      {"long undecided tag", "printf '(\\n    \"de-'; " + mb + "1; printf '\"\\n)\\n'\n", "lat"},
  };
  int n = 0;
  for (const tc& c : cases) {
    const std::string tool = s / ("tool" + std::to_string(n++));
    writeExecutable(tool, "#!/bin/sh\n" + c.script);
    EXPECT_EQ(uiLang(tool), c.want) << c.name;
  }
}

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
  const fs::path cwd = fs::current_path();
  fs::current_path(s.path);
  envVar h("HOME", "");
  const bool found = browsersFound(s / "sys");
  fs::current_path(cwd);
  EXPECT_TRUE(found);
}

// Catches a manifest test that ignores links, kinds of entry, or the home folder.
TEST(DetectWord, ManifestAndWord) {
  const std::string wef = "home/Library/Containers/com.microsoft.Word/Data/Documents/wef/";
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
