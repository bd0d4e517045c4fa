#include "lang.h"

#include <string_view>

namespace velmora {

namespace {

// The alphabet a language's two-letter subtag decides, or "" for no decision.
std::string_view decide(std::string_view lang, std::string_view tag) {
  if (lang == "en") return "lat";
  if (lang == "be" || lang == "kk" || lang == "ky" || lang == "ru" || lang == "tg" ||
      lang == "uk")
    return "cyr";
  if (lang == "uz") return tag.find("cyrl") != std::string_view::npos ? "cyr" : "lat";
  return "";
}

bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool letterOrDigit(char c) { return letter(c) || (c >= '0' && c <= '9'); }

}  // namespace

std::string uiLangOf(const std::vector<std::string>& tags) {
  for (const std::string& raw : tags) {
    std::string tag = raw;
    for (char& c : tag) {
      if (c == '_') c = '-';
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    const std::string_view lang = std::string_view(tag).substr(0, tag.find('-'));
    if (lang.size() != 2) continue;
    if (const std::string_view alphabet = decide(lang, tag); !alphabet.empty())
      return std::string(alphabet);
  }
  return "lat";
}

std::vector<std::string> languageTags(std::string_view text) {
  // A scan by hand: a backtracking regular-expression engine recurses once per
  // character of a match, so a long enough value would overflow the stack.
  std::vector<std::string> tags;
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i + 1 < n) {
    if (!letter(text[i + 1])) {
      i += 2;  // no match can start at i or at i + 1
      continue;
    }
    if (!letter(text[i])) {
      ++i;
      continue;
    }
    std::size_t end = i + 2;
    if (end < n && letter(text[end])) ++end;
    // Each subtag: the separator and at least one letter or digit. A separator
    // without one ends the tag before it.
    while (end + 1 < n && (text[end] == '-' || text[end] == '_') && letterOrDigit(text[end + 1])) {
      end += 2;
      while (end < n && letterOrDigit(text[end])) ++end;
    }
    tags.emplace_back(text.substr(i, end - i));
    i = end;
  }
  return tags;
}

}  // namespace velmora
