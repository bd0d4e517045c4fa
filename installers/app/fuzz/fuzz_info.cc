// The start data of the page as the window answers "velmoraInfo": any texts in
// its fields (HOME, VELMORA_LANG and VELMORA_AUTORUN are the user's, so any
// bytes may arrive there), through to_json and the window's answer encoder. The
// answer must be safe in the page's script, parse back with the keys in field
// order, and keep every well-formed text as it is. The input's first byte is
// the offline flag; the rest is cut at NUL bytes into the texts.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "binding.h"
#include "info.h"
#include "oracle.h"

namespace velmora::fuzz {
namespace {

std::vector<std::string> fields(std::string_view in, std::size_t count) {
  std::vector<std::string> out;
  while (out.size() + 1 < count) {
    std::size_t nul = in.find('\0');
    if (nul == std::string_view::npos) break;
    out.emplace_back(in.substr(0, nul));
    in.remove_prefix(nul + 1);
  }
  out.emplace_back(in);
  out.resize(count);
  return out;
}

void check(const struct info& i) {
  const std::string text = answerJSON(nlohmann::ordered_json(i));
  VELMORA_CHECK(scriptSafe(text) && compact(text), "an answer unsafe in the page's script");
  const nlohmann::ordered_json j = nlohmann::ordered_json::parse(text, nullptr, false);
  VELMORA_CHECK(j.is_object() && j.size() == 7, "not an object of seven members");
  const std::pair<const char*, const std::string*> texts[] = {
      {"version", &i.Version}, {"built", &i.Built}, {"lang", &i.Lang}, {"os", &i.OS},
      {nullptr, nullptr},      {"docs", &i.Docs},   {"autorun", &i.Autorun}};
  auto it = j.begin();
  for (const auto& [key, value] : texts) {
    if (key == nullptr) {
      VELMORA_CHECK(it.key() == "offline" && it->is_boolean() && it->get<bool>() == i.Offline,
                    "offline wrong or out of order");
    } else {
      VELMORA_CHECK(it.key() == key && it->is_string(), "a key out of order");
      const std::string got = it->get<std::string>();
      VELMORA_CHECK(validUTF8(got), "a text not UTF-8");
      if (validUTF8(*value)) VELMORA_CHECK(got == *value, "a well-formed text changed");
    }
    ++it;
  }
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::vector<std::string> f = fields(rest, 6);

  struct info given;
  given.Version = f[0];
  given.Built = f[1];
  given.Lang = f[2];
  given.OS = f[3];
  given.Offline = (data[0] & 1) != 0;
  given.Docs = f[4];
  given.Autorun = f[5];
  check(given);
  return 0;
}
