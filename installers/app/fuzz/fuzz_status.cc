// The status objects as the page and the detection report get them, for any
// list of records: the input is read as records of one flag byte (found,
// installed, default, legacy in its low bits), one length byte and that many
// bytes of id. Both layouts must parse back to the records, keys in field
// order, "legacy" only when set.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "catalogue.h"
#include "oracle.h"

namespace velmora::fuzz {
namespace {

std::vector<status> records(const std::uint8_t* data, std::size_t size) {
  std::vector<status> out;
  std::size_t i = 0;
  while (i + 2 <= size) {
    std::uint8_t flags = data[i];
    std::size_t n = std::min<std::size_t>(data[i + 1], size - i - 2);
    status s;
    s.ID.assign(reinterpret_cast<const char*>(data) + i + 2, n);
    s.Found = (flags & 1) != 0;
    s.Installed = (flags & 2) != 0;
    s.Default = (flags & 4) != 0;
    s.Legacy = (flags & 8) != 0;
    out.push_back(std::move(s));
    i += 2 + n;
  }
  return out;
}

nlohmann::ordered_json parsed(const std::string& text) {
  try {
    return nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& x) {
    std::fprintf(stderr, "%s\n%s\n", x.what(), text.c_str());
    VELMORA_CHECK(false, "the status list does not parse");
  }
  return {};
}

void check(const std::vector<status>& list, const nlohmann::ordered_json& j) {
  VELMORA_CHECK(j.is_array() && j.size() == list.size(), "not an array of every record");
  for (std::size_t k = 0; k < list.size(); ++k) {
    const status& s = list[k];
    const auto& o = j[k];
    VELMORA_CHECK(o.is_object() && o.size() == (s.Legacy ? 5u : 4u), "wrong members");
    auto it = o.begin();
    VELMORA_CHECK(it.key() == "id" && it->is_string(), "id not first");
    const std::string id = it->get<std::string>();
    VELMORA_CHECK(validUTF8(id), "id not UTF-8");
    if (validUTF8(s.ID)) VELMORA_CHECK(id == s.ID, "a well-formed id changed");
    ++it;
    for (auto [key, value] : {std::pair{"found", s.Found}, std::pair{"installed", s.Installed},
                              std::pair{"default", s.Default}}) {
      VELMORA_CHECK(it.key() == key && it->is_boolean() && it->get<bool>() == value, "wrong flag or order");
      ++it;
    }
    if (s.Legacy) VELMORA_CHECK(it.key() == "legacy" && *it == true, "legacy missing");
  }
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  const std::vector<status> list = records(data, size);

  const std::string flat = statusJSON(list);
  VELMORA_CHECK(compact(flat), "the page's list is not compact");
  check(list, parsed(flat));

  const std::string report = statusJSON(list, 2);
  VELMORA_CHECK(!report.empty() && report.back() != '\n', "the report's own line end");
  const nlohmann::ordered_json j = parsed(report);
  check(list, j);
  VELMORA_CHECK(j == parsed(flat), "the two layouts differ");
  // Two blanks per level: every line's indentation is even and below three levels.
  std::size_t lineStart = 0;
  while (lineStart < report.size()) {
    std::size_t end = report.find('\n', lineStart);
    if (end == std::string::npos) end = report.size();
    std::string_view line(report.data() + lineStart, end - lineStart);
    std::size_t indent = line.find_first_not_of(' ');
    VELMORA_CHECK(indent != std::string_view::npos && indent % 2 == 0 && indent <= 4, "bad indentation");
    lineStart = end + 1;
  }
  return 0;
}
