#include <gtest/gtest.h>

#include "paths.h"

namespace velmora {
namespace {

// Catches a join that doubles or keeps separators, keeps "." or "..", or drops
// the root or a relative path's leading "..".
TEST(Join, CleansLexically) {
  struct tc {
    std::vector<std::string> in;
    std::string want;
  };
  const std::vector<tc> cases = {
      {{"a", "b"}, "a/b"},
      {{"", "Documents", "Velmora"}, "Documents/Velmora"},
      {{"/home/u/", "Documents", "Velmora"}, "/home/u/Documents/Velmora"},
      {{"a//b", "c/"}, "a/b/c"},
      {{"a", "./b", "."}, "a/b"},
      {{"a/b", "..", "c"}, "a/c"},
      {{"a/b/../../..", "c"}, "../c"},
      {{"..", "a"}, "../a"},
      {{"/", "..", "x"}, "/x"},
      {{"/"}, "/"},
      {{"a", ".."}, "."},
      {{"."}, "."},
      {{}, ""},
      {{"", ""}, ""},
      {{"/Applications", "Adobe InDesign*/*.app"}, "/Applications/Adobe InDesign*/*.app"},
      {{"/tmp/", "", "velmora-setup-1"}, "/tmp/velmora-setup-1"},
  };
  for (const tc& c : cases) {
    std::string shown;
    for (const std::string& e : c.in) shown += "\"" + e + "\" ";
    EXPECT_EQ(join(c.in), c.want) << shown;
  }
}

// Catches a variadic join that differs from the list form.
TEST(Join, VariadicFormAgrees) {
  const std::string home = "/Users/u/";
  EXPECT_EQ(join(home, "Applications"), "/Users/u/Applications");
  EXPECT_EQ(join(std::string(), "Applications"), "Applications");
  EXPECT_EQ(join(), "");
}

}  // namespace
}  // namespace velmora
