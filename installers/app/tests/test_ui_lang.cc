// The interface language, asked of the system's tool.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch.h"
#include "ui_lang.h"

namespace velmora {
namespace {

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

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

}  // namespace
}  // namespace velmora
