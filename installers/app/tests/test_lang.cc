#include <gtest/gtest.h>

#include "lang.h"

namespace velmora {
namespace {

// Catches a wrong table entry, a later tag overriding the first deciding one,
// three-letter subtags or unknown languages deciding, and case or "_" not
// normalised.
TEST(UiLangOf, FirstDecidingTagWins) {
  struct tc {
    std::vector<std::string> tags;
    std::string want;
  };
  const std::vector<tc> cases = {
      {{"en"}, "lat"},
      {{"be"}, "cyr"},
      {{"kk"}, "cyr"},
      {{"ky"}, "cyr"},
      {{"ru"}, "cyr"},
      {{"tg"}, "cyr"},
      {{"uk"}, "cyr"},
      {{"uz-Cyrl-UZ"}, "cyr"},
      {{"uz_CYRL"}, "cyr"},
      {{"uz-Latn-UZ"}, "lat"},
      {{"uz"}, "lat"},
      {{"en-US", "ru-RU"}, "lat"},
      {{"ru-RU", "en-US"}, "cyr"},
      {{"RU_ru"}, "cyr"},
      {{"de-DE", "uz-Cyrl-UZ"}, "cyr"},
      {{"yue-Hant-HK", "kk-KZ"}, "cyr"},
      {{"rus", "uz-Latn"}, "lat"},
      {{"fil-PH", "zh-Hans"}, "lat"},
      {{"de", "fr", "ja"}, "lat"},
      {{""}, "lat"},
      {{}, "lat"},
  };
  for (const tc& c : cases) {
    std::string shown;
    for (const std::string& t : c.tags) shown += t + " ";
    EXPECT_EQ(uiLangOf(c.tags), c.want) << shown;
  }
}

}  // namespace
}  // namespace velmora
