#include <gtest/gtest.h>

#include <cstddef>
#include <random>
#include <regex>
#include <string>
#include <vector>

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

// The tags that the documented pattern finds, with the standard library's
// regular expressions: a reference for short texts only, whose recursion grows
// with the length of a match.
std::vector<std::string> regexTags(const std::string& text) {
  const std::regex pattern("[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]+)*");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

// Catches a scanner that anchors or stops at word boundaries, takes too few or
// too many letters, keeps a separator without a subtag, or misses a tag after
// a broken one.
TEST(LanguageTags, PicksTagsLikeThePattern) {
  struct tc {
    std::string text;
    std::vector<std::string> want;
  };
  const std::vector<tc> cases = {
      {"(\n    \"uz-Cyrl-UZ\",\n    \"en-US\"\n)\n", {"uz-Cyrl-UZ", "en-US"}},
      {"", {}},
      {"a", {}},
      {"a-b c_d 1-2", {}},
      {"ru", {"ru"}},
      {"rus", {"rus"}},
      {"English", {"Eng", "lis"}},
      {"Russian", {"Rus", "sia"}},
      {"x9ru", {"ru"}},
      {"en-", {"en"}},
      {"en--US", {"en", "US"}},
      {"en-_US", {"en", "US"}},
      {"en-US-", {"en-US"}},
      {"uz_Cyrl_UZ", {"uz_Cyrl_UZ"}},
      {"zh-Hans_CN-x-1a2", {"zh-Hans_CN-x-1a2"}},
      {"uz-9", {"uz-9"}},
      {"abcd-ef", {"abc", "ef"}},
      {"ab-cd-", {"ab-cd"}},
      {"ab-cd.ef", {"ab-cd", "ef"}},
      {"a\xd0\xb0ru", {"ru"}},
      {"\xd1\x80\xd1\x83", {}},
      {"ru-\xd0\xb0", {"ru"}},
  };
  for (const tc& c : cases) {
    EXPECT_EQ(languageTags(c.text), c.want) << c.text;
    EXPECT_EQ(regexTags(c.text), c.want) << "the table itself: " << c.text;
  }
}

// Catches any difference from the pattern on texts made of the characters
// that matter to it, drawn from a fixed seed.
TEST(LanguageTags, SameAsThePatternOnShortTexts) {
  const std::string alphabet = "aZq09-_ \"(\n\xd0";
  std::mt19937 gen(12);
  std::uniform_int_distribution<std::size_t> length(0, 24), pick(0, alphabet.size() - 1);
  for (int k = 0; k < 5000; ++k) {
    std::string text(length(gen), ' ');
    for (char& ch : text) ch = alphabet[pick(gen)];
    ASSERT_EQ(languageTags(text), regexTags(text)) << text;
  }
}

// Catches a scan that overflows the stack or loses the answer on a value of a
// megabyte: one long tag, long runs of letters, noise before the deciding tag.
TEST(LanguageTags, MegabyteValues) {
  constexpr std::size_t mb = 1 << 20;
  std::string longTag = "uz-Cyrl";
  while (longTag.size() < mb) longTag += "-x1";
  std::string letters(mb, 'a');
  std::string noise;
  while (noise.size() < mb) noise += "-_ 1 \"";
  std::string manyTags;
  while (manyTags.size() < mb) manyTags += "de-DE ";

  const std::vector<std::string> one = languageTags(longTag);
  ASSERT_EQ(one.size(), 1U);
  EXPECT_EQ(one[0], longTag);
  EXPECT_EQ(uiLangOf(one), "cyr");

  EXPECT_EQ(uiLangOf(languageTags("(\"" + letters + "-ru\", \"ru\")")), "cyr");
  EXPECT_EQ(languageTags(letters).size(), mb / 3);
  EXPECT_EQ(uiLangOf(languageTags(noise + "kk-KZ")), "cyr");
  EXPECT_EQ(uiLangOf(languageTags(manyTags + "uk")), "cyr");
  EXPECT_EQ(uiLangOf(languageTags(manyTags)), "lat");
}

}  // namespace
}  // namespace velmora
