#include "binding.h"

#include <string_view>

#include "page_escape.h"

namespace velmora {

std::string answerJSON(const nlohmann::ordered_json& value) {
  const std::string text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  // These bytes occur only inside strings in JSON text, so replacing them
  // everywhere escapes exactly the string contents.
  const std::string_view rest = text;
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const pageEscape esc = pageEscapeAt(rest.substr(i));
    if (esc.len != 0) {
      out += esc.text;
      i += esc.len;
    } else {
      out += text[i++];
    }
  }
  return out;
}

}  // namespace velmora
