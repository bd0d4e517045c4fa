// The home folder and the product folder below it.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "scratch.h"
#include "user_folders.h"

namespace velmora {
namespace {

using namespace velmora::testkit;  // NOLINT(google-build-using-namespace): test helpers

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

}  // namespace
}  // namespace velmora
