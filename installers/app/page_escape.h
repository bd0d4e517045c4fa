#pragma once
// The characters that JSON text bound for a page carries escaped although JSON
// allows them raw: "<", ">" and "&", which mean markup or a script's end where
// the text sits in a page, and U+2028 and U+2029, which end a line in older
// script parsers. Header only: the window's answer encoder links nothing else.
#include <cstddef>
#include <string_view>

namespace velmora {

/// An escape and how many bytes of the text it stands for (0: none).
struct pageEscape {
  std::string_view text;
  std::size_t len = 0;
};

/// The six-character escape of the character that starts s ("\u003c",
/// "\u2028", ...), or len 0 when s starts with none of the five.
constexpr pageEscape pageEscapeAt(std::string_view s) {
  if (s.empty()) return {};
  switch (s[0]) {
    case '<': return {"\\u003c", 1};
    case '>': return {"\\u003e", 1};
    case '&': return {"\\u0026", 1};
    default: break;
  }
  if (s.size() >= 3 && s[0] == '\xE2' && s[1] == '\x80') {
    if (s[2] == '\xA8') return {"\\u2028", 3};
    if (s[2] == '\xA9') return {"\\u2029", 3};
  }
  return {};
}

}  // namespace velmora
