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

}  // namespace velmora
