// The language tags in any text, against the documented pattern run by the
// standard library's regular expressions (on texts short enough for its
// recursive matcher), and the alphabet they give.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include "lang.h"
#include "oracle.h"

namespace velmora::fuzz {
namespace {

// Longer texts are only scanned: std::regex recurses once per character of a
// match, and the sanitizers' larger frames make the stack run out sooner.
constexpr std::size_t referenceLimit = 512;

std::vector<std::string> regexTags(const std::string& text) {
  static const std::regex pattern("[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]+)*");
  std::vector<std::string> out;
  for (auto it = std::sregex_iterator(text.begin(), text.end(), pattern); it != std::sregex_iterator(); ++it)
    out.push_back(it->str());
  return out;
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<std::string> tags = languageTags(text);

  // In order, without overlap, each found where it stands in the text.
  std::size_t from = 0;
  for (const std::string& t : tags) {
    VELMORA_CHECK(t.size() >= 2, "a tag shorter than two letters");
    const std::size_t at = text.find(t, from);
    VELMORA_CHECK(at != std::string::npos, "a tag not in the text after the one before");
    from = at + t.size();
  }
  if (size <= referenceLimit) VELMORA_CHECK(tags == regexTags(text), "not the pattern's tags");

  const std::string alphabet = uiLangOf(tags);
  VELMORA_CHECK(alphabet == "lat" || alphabet == "cyr", "an alphabet other than lat or cyr");
  return 0;
}
