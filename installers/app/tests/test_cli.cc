// The command line: the entry's argument filter, the option walk, its texts,
// and cliMain run in a child process with stand-in scripts.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli.h"
#include "scratch.h"

namespace velmora {
namespace {

namespace fs = std::filesystem;
using strings = std::vector<std::string>;

// Catches "-psn_" arguments kept, or lookalikes dropped.
TEST(EntryArgs, DropsProcessSerialNumbers) {
  struct {
    strings argv;
    strings kept;
  } cases[] = {
      {{"prog"}, {}},
      {{"prog", "-psn_0_1234"}, {}},
      {{"prog", "-psn_"}, {}},
      {{"prog", "--install", "-psn_0_1", "word"}, {"--install", "word"}},
      {{"prog", "-psn"}, {"-psn"}},
      {{"prog", "-PSN_1"}, {"-PSN_1"}},
      {{"prog", "x-psn_1", "", "--detect"}, {"x-psn_1", "", "--detect"}},
  };
  for (const auto& c : cases) {
    std::vector<const char*> argv;
    for (const auto& a : c.argv) argv.push_back(a.c_str());
    EXPECT_EQ(entryArgs(static_cast<int>(argv.size()), argv.data()), c.kept) << c.argv.size();
  }
}

// Catches a wrong option walk: later actions win, a value is taken whatever it
// is, "--version" stops the walk, anything else is a usage error.
TEST(ReadOptions, Walk) {
  struct {
    strings args;
    std::string action, selection;
    bool offline, version, bad;
  } cases[] = {
      {{"--detect"}, "detect", "", false, false, false},
      {{"--install", "word", "--offline"}, "install", "word", true, false, false},
      {{"--offline", "--install", "all"}, "install", "all", true, false, false},
      {{"--install", "word", "--uninstall", "adobe"}, "uninstall", "adobe", false, false, false},
      {{"--install", "word", "--detect"}, "detect", "word", false, false, false},
      {{"--install", "--offline"}, "install", "--offline", false, false, false},
      {{"--install", "--version"}, "install", "--version", false, false, false},
      {{"--install", ""}, "install", "", false, false, false},
      {{"--offline", "--offline"}, "", "", true, false, false},
      {{"--install"}, "install", "", false, false, true},
      {{"--detect", "--uninstall"}, "uninstall", "", false, false, true},
      {{"--install", "word", "--version", "junk"}, "install", "word", false, true, false},
      {{"-h", "--version"}, "", "", false, false, true},
      {{"--detect", "word"}, "detect", "", false, false, true},
      {{"--install=word"}, "", "", false, false, true},
      {{"--Detect"}, "", "", false, false, true},
      {{""}, "", "", false, false, true},
  };
  for (const auto& c : cases) {
    options o = readOptions(c.args);
    std::string at = c.args.empty() ? "" : c.args.front() + " (" + std::to_string(c.args.size()) + ")";
    EXPECT_EQ(o.action, c.action) << at;
    EXPECT_EQ(o.selection, c.selection) << at;
    EXPECT_EQ(o.offline, c.offline) << at;
    EXPECT_EQ(o.version, c.version) << at;
    EXPECT_EQ(o.bad, c.bad) << at;
  }
}

// Catches a version line or usage text that drifts from the documented form.
TEST(Texts, VersionAndUsage) {
  EXPECT_EQ(versionLine(), "2026.10.29.0034 2026-10-28\n");
  EXPECT_EQ(usageText(),
            "Velmora Setup 2026.10.29.0034\n"
            "  --detect\n"
            "  --install <ids|all> [--offline]\n"
            "  --uninstall <ids|all>\n"
            "  --version\n"
            "  components: word,browser,wordpress,gdocs,adobe\n");
}

// Catches a report with sorted keys, another indentation, a "legacy": false
// member or no final line end.
TEST(Texts, DetectionReportLayout) {
  std::vector<status> list{{"word", true, false, true, false}, {"batch", true, true, false, true}};
  EXPECT_EQ(detectionReport(list),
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
            "]\n");
  EXPECT_EQ(detectionReport({}), "[]\n");
}

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct result {
  int status = -1;
  std::string out, err;
};

// cliMain in a scratch HOME and TMPDIR with stand-in scripts that report the
// selection they got; each run in a child process, its output in files.
class CliMain : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directory(root + "/scripts");
    env.set("VELMORA_SCRIPTS", root + "/scripts");
    const char* standIn = "echo \"$VELMORA_ONLY ${VELMORA_SRC:+src}${VELMORA_FALLBACK:+fallback}\"\n"
                           "if [ -n \"$FAIL\" ]; then echo \"@@error $FAIL\"; exit 1; fi\necho @@done\n";
    std::ofstream(root + "/scripts/mac.sh") << standIn;
    std::ofstream(root + "/scripts/mac-uninstall.sh") << standIn;
  }
  result run(const strings& args, const char* fail = nullptr) {
    pid_t pid = fork();
    if (pid == 0) {
      if (fail != nullptr) setenv("FAIL", fail, 1);
      int out = ::open((root + "/out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      int err = ::open((root + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ::dup2(out, 1);
      ::dup2(err, 2);
      _exit(cliMain(args));
    }
    result r;
    int st = 0;
    EXPECT_EQ(waitpid(pid, &st, 0), pid);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.out = readFile(root + "/out");
    r.err = readFile(root + "/err");
    EXPECT_TRUE(fs::is_empty(root + "/tmp")) << "a velmora-setup- folder was left behind";
    return r;
  }

  testkit::scratchEnv env;
  std::string root = env.root.path;
};

// Catches a wrong uninstall flag for "all", the action replaced by a later one
// ignored, the end line missing, repeated or not last, and a wrong status.
TEST_F(CliMain, JobsEndWithOneEndLine) {
  const std::string ok = "{\"type\":\"done\"}\n{\"ok\":true,\"type\":\"end\"}\n";
  struct {
    strings args;
    const char* fail;
    int status;
    std::string out;
  } cases[] = {
      {{"--install", "all", "--offline"}, nullptr, 0,
       "{\"text\":\"word,browser,wordpress,gdocs,adobe src\",\"type\":\"log\"}\n" + ok},
      {{"--install", "word"}, nullptr, 0, "{\"text\":\"word fallback\",\"type\":\"log\"}\n" + ok},
      {{"--uninstall", "all"}, nullptr, 0,
       "{\"text\":\"word,browser,wordpress,gdocs,adobe,batch\",\"type\":\"log\"}\n" + ok},
      {{"--install", "word", "--uninstall", " adobe ,", "--offline"}, nullptr, 0,
       "{\"text\":\"adobe\",\"type\":\"log\"}\n" + ok},
      {{"--install", "gdocs"}, "<no>", 1,
       "{\"text\":\"gdocs fallback\",\"type\":\"log\"}\n{\"text\":\"\\u003cno\\u003e\",\"type\":\"error\"}\n"
       "{\"error\":\"\\u003cno\\u003e\",\"ok\":false,\"type\":\"end\"}\n"},
      {{"--install", "batch"}, nullptr, 1,
       "{\"error\":\"noma’lum qism \\\"batch\\\" (bor qismlar: word,browser,wordpress,gdocs,adobe)\","
       "\"ok\":false,\"type\":\"end\"}\n"},
  };
  for (const auto& c : cases) {
    result r = run(c.args, c.fail);
    EXPECT_EQ(r.status, c.status) << c.args[1];
    EXPECT_EQ(r.out, c.out) << c.args[1];
    EXPECT_EQ(r.err, "") << c.args[1];
  }
}

// Catches a report, a version line or a usage error that also runs a job or
// writes to the wrong stream.
TEST_F(CliMain, ReportsAndErrorsRunNothing) {
  result detect = run({"--install", "word", "--detect", "--detect"});
  EXPECT_EQ(detect.status, 0);
  EXPECT_TRUE(detect.out.starts_with("[\n  {\n    \"id\": \"word\",\n")) << detect.out;
  EXPECT_EQ(detect.out.find("\"type\""), std::string::npos);
  EXPECT_EQ(detect.out.find("]\n"), detect.out.size() - 2);
  EXPECT_EQ(detect.err, "");

  result version = run({"--install", "word", "--version", "--bogus"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, versionLine());
  EXPECT_EQ(version.err, "");

  for (const strings& args : {strings{"--offline"}, strings{"--bogus", "--version"}, strings{"--install"}}) {
    result bad = run(args);
    EXPECT_EQ(bad.status, 2) << args[0];
    EXPECT_EQ(bad.out, "") << args[0];
    EXPECT_EQ(bad.err, usageText()) << args[0];
  }
}

}  // namespace
}  // namespace velmora
