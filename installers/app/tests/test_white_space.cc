// Unicode white space: the trim of selections and progress lines.
#include <gtest/gtest.h>

#include <string>

#include "white_space.h"

namespace velmora {
namespace {

// Catches a trim that eats bytes of malformed or non-space UTF-8 at the ends.
TEST(TrimSpace, UnicodeEnds) {
  struct {
    std::string in, want;
  } cases[] = {
      {" \t a b \n", "a b"},
      {"\xe2\x80\xa8x\xe2\x80\xa9", "x"},
      {"\xe1\x9a\x80x\xe2\x81\x9f", "x"},
      {"x\xe2\x80\x8b", "x\xe2\x80\x8b"},  // zero width space is no White_Space
      {"\x85x\xa0", "\x85x\xa0"},          // lone continuation bytes stay
      {"\xc2\x85", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(trimSpace(c.in), c.want) << testing::PrintToString(c.in);
}

}  // namespace
}  // namespace velmora
