#include "paths.h"

namespace velmora {

std::string joinList(const std::vector<std::string_view>& elems) {
  std::string raw;
  for (std::string_view e : elems) {
    if (e.empty()) continue;
    if (!raw.empty()) raw += '/';
    raw += e;
  }
  if (raw.empty()) return "";

  // Clean element by element: a stack of the elements kept so far.
  const bool rooted = raw.front() == '/';
  std::vector<std::string_view> kept;
  std::string_view rest = raw;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view e = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (e.empty() || e == ".") continue;
    if (e == "..") {
      if (!kept.empty() && kept.back() != "..") {
        kept.pop_back();
      } else if (!rooted) {
        kept.push_back(e);  // a relative path may climb above its start
      }                     // above the root there is nothing: dropped
      continue;
    }
    kept.push_back(e);
  }

  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < kept.size(); ++i) {
    if (i > 0) out += '/';
    out += kept[i];
  }
  return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& elems) {
  return joinList(std::vector<std::string_view>(elems.begin(), elems.end()));
}

}  // namespace velmora
