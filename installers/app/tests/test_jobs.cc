// The install and uninstall jobs: staging of the payload, the script's
// environment and the clean-up, with stand-in scripts from the override folder
// and HOME and TMPDIR in a scratch folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app.h"
#include "fake_view.h"
#include "jobs.h"
#include "scratch.h"
#include "selection.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// A small payload tree: the build note, a sub-folder and files of every kind.
constexpr std::string_view binary{"\0\x01\xff end", 7};
constexpr std::array<embeddedFile, 5> smallFiles{{
    {"payload/README.md", "note\n"},
    {"payload/b.bin", binary},
    {"payload/manifest.xml", "<OfficeApp/>\n"},
    {"payload/sub/inner.txt", "inner\n"},
    {"payload/z-empty", ""},
}};
constexpr embeddedFS smallFS{smallFiles};

// Archives but no manifest: counts as no payload.
constexpr std::array<embeddedFile, 1> noManifestFiles{{{"payload/velmora-chrome.zip", "PK"}}};
constexpr embeddedFS noManifestFS{noManifestFiles};
constexpr embeddedFS emptyFS{};

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What a stand-in script reports: each VELMORA_ variable that is set, as
// "NAME=value", and how many folders the temporary folder holds while it runs.
constexpr const char* reportScript = R"sh(echo "ran" >"$HOME/ran"
for v in VELMORA_UI VELMORA_ONLY VELMORA_SRC VELMORA_FALLBACK; do
  if [ -n "${!v+x}" ]; then echo "$v=${!v}"; fi
done
echo "folders=$(ls "$TMPDIR" | wc -l)"
echo @@done
)sh";

struct outcome {
  error err;
  strings logs;    // the texts of the "log" events, in order
  strings events;  // every event's JSON text, in order
  bool ran = false;
};

class Jobs : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(scripts);
    env.set("VELMORA_SCRIPTS", scripts);
    writeFile(scripts + "/mac.sh", reportScript);
    writeFile(scripts + "/mac-uninstall.sh", reportScript);
  }

  // Runs one job in a window-mode app, collects its events, and checks that no
  // temporary folder of the job is left.
  template <class Job>
  outcome run(Job job) {
    testing::fakeView view;
    app a;
    testing::attach(a, view);
    outcome out;
    out.err = job(a);
    view.runQueued();
    static const std::regex staged("velmora-setup-[0-9]+");
    for (const auto& json : view.events()) {
      out.events.push_back(json);
      const std::string logHead = R"({"text":")";
      if (json.starts_with(logHead) && json.ends_with(R"(","type":"log"})")) {
        std::string text = json.substr(logHead.size(), json.size() - logHead.size() - 15);
        // The staged folder's random name, made comparable.
        out.logs.push_back(std::regex_replace(text, staged, "velmora-setup-N"));
      }
    }
    out.ran = fs::exists(home + "/ran");
    fs::remove(home + "/ran");
    EXPECT_TRUE(fs::is_empty(tmp)) << "a velmora-setup- folder was left behind";
    return out;
  }

  testkit::scratchEnv env;
  std::string root = env.root.path, scripts = root + "/scripts", tmp = env.tmp, home = env.home;
};

// Catches a wrong environment table: SRC only for "offline" exactly, FALLBACK
// for every other mode with a payload, neither without one, the ids in the
// caller's order with duplicates, and the payload staged before the script runs.
TEST_F(Jobs, InstallEnvironment) {
  const std::string staged = tmp + "/velmora-setup-N";
  struct {
    std::string mode;
    const embeddedFS* fs;
    strings ids;
    strings logs;
  } cases[] = {
      {"offline", &smallFS, {"word", "browser"},
       {"VELMORA_UI=1", "VELMORA_ONLY=word,browser", "VELMORA_SRC=" + staged, "folders=2"}},
      {"online", &smallFS, {"word", "word"},
       {"VELMORA_UI=1", "VELMORA_ONLY=word,word", "VELMORA_FALLBACK=" + staged, "folders=2"}},
      {"Offline", &smallFS, {"adobe"},
       {"VELMORA_UI=1", "VELMORA_ONLY=adobe", "VELMORA_FALLBACK=" + staged, "folders=2"}},
      {"", &smallFS, {"gdocs"}, {"VELMORA_UI=1", "VELMORA_ONLY=gdocs", "VELMORA_FALLBACK=" + staged, "folders=2"}},
      {"online", &noManifestFS, {"word"}, {"VELMORA_UI=1", "VELMORA_ONLY=word", "folders=1"}},
      {"ONLINE", &payloadFS, {"wordpress"},
       {"VELMORA_UI=1", "VELMORA_ONLY=wordpress", "VELMORA_FALLBACK=" + staged, "folders=2"}},
  };
  for (const auto& c : cases) {
    outcome o = run([&](app& a) { return doInstall(a, c.mode, c.ids, *c.fs); });
    EXPECT_FALSE(o.err) << "mode " << c.mode << ": " << o.err.value_or("");
    EXPECT_EQ(o.logs, c.logs) << "mode " << c.mode;
  }
}

// Catches an override that is copied, tested, made absolute or removed: its
// value reaches the script as it is, also relative or missing, and the folder
// is untouched afterwards; an empty override counts as unset.
TEST_F(Jobs, PayloadOverride) {
  env.set("VELMORA_PAYLOAD", "rel/missing");
  EXPECT_TRUE(hasPayload(embeddedFS{}));
  outcome off = run([](app& a) { return doInstall(a, "offline", {"word"}, embeddedFS{}); });
  EXPECT_FALSE(off.err);
  EXPECT_EQ(off.logs, (strings{"VELMORA_UI=1", "VELMORA_ONLY=word", "VELMORA_SRC=rel/missing", "folders=1"}));
  outcome on = run([](app& a) { return doInstall(a, "online", {"word"}, smallFS); });
  EXPECT_EQ(on.logs, (strings{"VELMORA_UI=1", "VELMORA_ONLY=word", "VELMORA_FALLBACK=rel/missing", "folders=1"}));

  const std::string own = root + "/own";
  fs::create_directory(own);
  writeFile(own + "/manifest.xml", "mine");
  env.set("VELMORA_PAYLOAD", own);
  outcome mine = run([](app& a) { return doInstall(a, "offline", {"word"}, smallFS); });
  EXPECT_FALSE(mine.err);
  EXPECT_EQ(mine.logs[2], "VELMORA_SRC=" + own);
  EXPECT_EQ(readFile(own + "/manifest.xml"), "mine");
  EXPECT_EQ(fs::directory_iterator(own)->path().filename(), "manifest.xml");

  env.set("VELMORA_PAYLOAD", "");
  EXPECT_FALSE(hasPayload(embeddedFS{}));
  outcome empty = run([](app& a) { return doInstall(a, "offline", {"word"}, embeddedFS{}); });
  EXPECT_EQ(empty.err, noPayload);
}

// Catches a variable that the job does not set being dropped, and one that it
// sets being left to the inherited value.
TEST_F(Jobs, InheritedVariables) {
  env.set("VELMORA_SRC", "/user/src");
  env.set("VELMORA_FALLBACK", "/user/fallback");
  outcome o = run([](app& a) { return doInstall(a, "online", {"word"}, smallFS); });
  EXPECT_EQ(o.logs, (strings{"VELMORA_UI=1", "VELMORA_ONLY=word", "VELMORA_SRC=/user/src",
                             "VELMORA_FALLBACK=" + tmp + "/velmora-setup-N", "folders=2"}));
}

// Catches an uninstall that stages the payload or passes SRC/FALLBACK, and a
// legacy id refused for removal.
TEST_F(Jobs, UninstallEnvironment) {
  env.set("VELMORA_PAYLOAD", "/somewhere");
  outcome o = run([](app& a) { return doUninstall(a, {"batch", "word"}); });
  EXPECT_FALSE(o.err);
  EXPECT_EQ(o.logs, (strings{"VELMORA_UI=1", "VELMORA_ONLY=batch,word", "folders=1"}));
  env.set("VELMORA_PAYLOAD", std::nullopt);
  outcome all = run([](app& a) { return doUninstall(a, parseIDs("all", true)); });
  EXPECT_EQ(all.logs[1], "VELMORA_ONLY=word,browser,wordpress,gdocs,adobe,batch");
}

// Catches a job that stages or runs anything before the selection is checked,
// or an offline install without payload that runs the script.
TEST_F(Jobs, FailsBeforeRunning) {
  int writes = 0;
  fileWriter counting = [&](const std::string& p, std::string_view d) {
    ++writes;
    return writeNewFile(p, d);
  };
  struct {
    std::string mode;
    strings ids;
    const embeddedFS* fs;
    error want;
  } cases[] = {
      {"offline", {"batch"}, &smallFS, "noma’lum qism \"batch\" (bor qismlar: word,browser,wordpress,gdocs,adobe)"},
      {"online", {}, &smallFS, "hech qaysi qism tanlanmagan"},
      {"offline", {"word"}, &noManifestFS, noPayload},
      {"offline", {"word"}, &emptyFS, noPayload},
  };
  for (const auto& c : cases) {
    outcome o = run([&](app& a) { return doInstall(a, c.mode, c.ids, *c.fs, counting); });
    EXPECT_EQ(o.err, c.want);
    EXPECT_FALSE(o.ran) << c.want.value_or("");
    EXPECT_TRUE(o.events.empty());
  }
  EXPECT_EQ(writes, 0);
  outcome un = run([](app& a) { return doUninstall(a, {"word", "Word"}); });
  EXPECT_EQ(un.err, "noma’lum qism \"Word\" (bor qismlar: word,browser,wordpress,gdocs,adobe,batch)");
  EXPECT_FALSE(un.ran);
}

// Catches a staged folder that outlives a failed script, and a script failure
// that is rewritten on its way out.
TEST_F(Jobs, ScriptFailureKeepsItsError) {
  writeFile(scripts + "/mac.sh", "echo '@@error yo‘q'; exit 1\n");
  outcome o = run([](app& a) { return doInstall(a, "offline", {"word"}, smallFS); });
  EXPECT_EQ(o.err, "yo‘q");
  fs::remove(scripts + "/mac.sh");
  outcome missing = run([](app& a) { return doInstall(a, "online", {"word"}, smallFS); });
  EXPECT_EQ(missing.err, "open " + scripts + "/mac.sh: No such file or directory");
}

// Catches staging that copies the build note or a sub-folder, changes bytes,
// writes in another order or with other permissions.
TEST_F(Jobs, StagesTopLevelFilesInByteOrder) {
  ::umask(022);
  strings order;
  fileWriter recording = [&](const std::string& p, std::string_view d) {
    order.push_back(fs::path(p).filename());
    return writeNewFile(p, d);
  };
  payloadResult r = payload(smallFS, recording);
  ASSERT_FALSE(r.err);
  EXPECT_EQ(order, (strings{"b.bin", "manifest.xml", "z-empty"}));
  EXPECT_EQ(fs::path(r.folder.path()).parent_path(), tmp);
  strings names;
  for (const auto& e : fs::directory_iterator(r.folder.path())) {
    names.push_back(e.path().filename());
    EXPECT_TRUE(e.is_regular_file());
    EXPECT_EQ(e.status().permissions(), fs::perms(0644)) << e.path();
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, order);
  EXPECT_EQ(readFile(r.folder.path() + "/b.bin"), binary);
  EXPECT_EQ(readFile(r.folder.path() + "/z-empty"), "");
  r.folder.cleanup();
  EXPECT_TRUE(fs::is_empty(tmp));
}

// Catches a staged copy of the real payload that misses a file or changes one.
TEST_F(Jobs, StagesTheShippedPayload) {
  ::umask(022);
  ASSERT_TRUE(hasPayload()) << "the build embedded no payload";
  payloadResult r = payload();
  ASSERT_FALSE(r.err);
  strings want;
  for (const auto& e : payloadFS.readDir("payload").entries) {
    if (!e.dir && e.name != "README.md") want.push_back(e.name);
  }
  EXPECT_EQ(want.size(), 11u);
  strings got;
  for (const auto& e : fs::directory_iterator(r.folder.path())) got.push_back(e.path().filename());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  for (const auto& name : want) {
    EXPECT_EQ(readFile(r.folder.path() + "/" + name), payloadFS.readFile("payload/" + name).data) << name;
    EXPECT_EQ(fs::status(r.folder.path() + "/" + name).permissions(), fs::perms(0644)) << name;
  }
}

// Catches a partly filled folder left behind when the fifth write fails half
// way, or the platform's message replaced.
TEST_F(Jobs, WriteFailureRemovesTheFolder) {
  int calls = 0;
  std::string folder;
  fileWriter failing = [&](const std::string& p, std::string_view d) -> error {
    folder = fs::path(p).parent_path();
    if (++calls < 5) return writeNewFile(p, d);
    writeNewFile(p, d.substr(0, d.size() / 2));
    return "write " + p + ": No space left on device";
  };
  payloadResult r = payload(payloadFS, failing);
  EXPECT_EQ(calls, 5);
  ASSERT_TRUE(r.err);
  EXPECT_TRUE(r.err->starts_with("write " + folder + "/"));
  EXPECT_TRUE(r.err->ends_with(": No space left on device"));
  EXPECT_TRUE(r.folder.path().empty());
  EXPECT_FALSE(fs::exists(folder));

  calls = 0;
  outcome o = run([&](app& a) { return doInstall(a, "online", {"word"}, payloadFS, failing); });
  EXPECT_TRUE(o.err && o.err->ends_with(": No space left on device"));
  EXPECT_FALSE(o.ran);
}

// Catches a staging failure that is not reported with the platform's message,
// or leaves anything behind.
TEST_F(Jobs, UnusableTemporaryFolder) {
  const std::string file = root + "/file";
  writeFile(file, "");
  struct {
    std::string tmpdir;
    std::string reason;
  } cases[] = {
      {file, "Not a directory"},
      {root + "/missing", "No such file or directory"},
  };
  for (const auto& c : cases) {
    env.set("TMPDIR", c.tmpdir);
    outcome o = run([](app& a) { return doInstall(a, "offline", {"word"}, smallFS); });
    ASSERT_TRUE(o.err);
    EXPECT_TRUE(o.err->starts_with("mkdir " + c.tmpdir + "/velmora-setup-")) << *o.err;
    EXPECT_TRUE(o.err->ends_with(": " + c.reason)) << *o.err;
    EXPECT_FALSE(o.ran);
  }
  EXPECT_FALSE(fs::exists(root + "/missing"));
}

// Catches a write that leaves an existing file replaced, or follows a link.
TEST(WriteNewFile, NewFilesOnly) {
  const testkit::scratch s;
  const std::string dir = s.path;
  writeFile(dir + "/old", "old");
  fs::create_symlink(dir + "/target", dir + "/link");
  EXPECT_EQ(writeNewFile(dir + "/old", "new"), "open " + dir + "/old: File exists");
  EXPECT_EQ(readFile(dir + "/old"), "old");
  EXPECT_TRUE(writeNewFile(dir + "/link", "x"));
  EXPECT_FALSE(fs::exists(dir + "/target"));
  EXPECT_FALSE(writeNewFile(dir + "/new", "data"));
  EXPECT_EQ(readFile(dir + "/new"), "data");
}

// Catches a folder removed twice, by the wrong owner, or never.
TEST(PayloadFolder, OwnerRemovesOnce) {
  const testkit::scratch s;
  const std::string dir = s / "folder";
  fs::create_directory(dir);
  {
    payloadFolder borrowed = payloadFolder::borrowed(dir);
    borrowed.cleanup();
  }
  EXPECT_TRUE(fs::exists(dir));
  payloadFolder moved;
  {
    payloadFolder owner = payloadFolder::owned(dir);
    moved = std::move(owner);
  }
  EXPECT_TRUE(fs::exists(dir)) << "the moved-from owner removed the folder";
  moved.cleanup();
  EXPECT_FALSE(fs::exists(dir));
  fs::create_directory(dir);  // a later folder of the same name is not the owner's
  moved.cleanup();
  EXPECT_TRUE(fs::exists(dir));
}

// Catches hasPayload looking at anything but the manifest and the override.
TEST(HasPayload, ManifestOrOverride) {
  unsetenv("VELMORA_PAYLOAD");
  EXPECT_TRUE(hasPayload(smallFS));
  EXPECT_FALSE(hasPayload(noManifestFS));
  EXPECT_FALSE(hasPayload(embeddedFS{}));
  payloadResult none = payload(embeddedFS{});
  EXPECT_FALSE(none.err);
  EXPECT_TRUE(none.folder.path().empty());
}

}  // namespace
}  // namespace velmora
