#include "events.h"

#include <array>
#include <charconv>
#include <cstdint>

#include "page_escape.h"

namespace velmora {
namespace {

// What a byte needs in a JSON text: 0 copied as it is, 1 escaped, 2 the start
// (or a stray part) of a multi-byte sequence, checked by utf8Length.
constexpr std::array<std::uint8_t, 256> byteClass = [] {
  std::array<std::uint8_t, 256> c{};
  for (int b = 0; b < 0x20; ++b) c[b] = 1;
  for (int b = 0x80; b < 0x100; ++b) c[b] = 2;
  for (char b : {'"', '\\', '<', '>', '&'}) c[static_cast<unsigned char>(b)] = 1;
  return c;
}();

constexpr char hexDigits[] = "0123456789abcdef";

// The length of the well-formed UTF-8 sequence that starts s[i] (a byte of
// 0x80 or more), or 0 when that byte starts none: a stray continuation byte, an
// overlong form, a surrogate, a code point above U+10FFFF or a cut sequence.
std::size_t utf8Length(std::string_view s, std::size_t i) {
  auto at = [&](std::size_t k) -> unsigned {
    return i + k < s.size() ? static_cast<unsigned char>(s[i + k]) : 0u;
  };
  auto cont = [](unsigned b, unsigned lo = 0x80, unsigned hi = 0xBF) { return b >= lo && b <= hi; };
  unsigned b0 = at(0);
  if (b0 >= 0xC2 && b0 <= 0xDF) return cont(at(1)) ? 2 : 0;
  if (b0 >= 0xE0 && b0 <= 0xEF) {
    unsigned lo = b0 == 0xE0 ? 0xA0 : 0x80, hi = b0 == 0xED ? 0x9F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) ? 3 : 0;
  }
  if (b0 >= 0xF0 && b0 <= 0xF4) {
    unsigned lo = b0 == 0xF0 ? 0x90 : 0x80, hi = b0 == 0xF4 ? 0x8F : 0xBF;
    return cont(at(1), lo, hi) && cont(at(2)) && cont(at(3)) ? 4 : 0;
  }
  return 0;
}

void appendEscape(std::string& out, unsigned char b) {
  switch (b) {
    case '"': out += "\\\""; return;
    case '\\': out += "\\\\"; return;
    case '\b': out += "\\b"; return;
    case '\t': out += "\\t"; return;
    case '\n': out += "\\n"; return;
    case '\f': out += "\\f"; return;
    case '\r': out += "\\r"; return;
    default: {
      const char u[6] = {'\\', 'u', '0', '0', hexDigits[b >> 4], hexDigits[b & 15]};
      out.append(u, sizeof u);
    }
  }
}

void appendValue(std::string& out, const value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) {
    appendJSONString(out, *s);
  } else if (const auto* n = std::get_if<std::int64_t>(&v)) {
    char digits[24];
    auto r = std::to_chars(digits, digits + sizeof digits, *n);
    out.append(digits, r.ptr);
  } else {
    out += std::get<bool>(v) ? "true" : "false";
  }
}

}  // namespace

void appendJSONString(std::string& out, std::string_view s) {
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet appended, all plain
  std::size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    std::uint8_t c = byteClass[b];
    if (c == 0) {
      ++i;
      continue;
    }
    if (c == 2) {
      const std::size_t n = utf8Length(s, i);
      const pageEscape esc = n == 3 ? pageEscapeAt(s.substr(i, n)) : pageEscape{};
      if (n != 0 && esc.len == 0) {
        i += n;
        continue;
      }
      out.append(s.data() + run, i - run);
      if (esc.len != 0) {
        out += esc.text;
        i += esc.len;
      } else {
        out += "\xEF\xBF\xBD";  // one U+FFFD per byte that belongs to no character
        i += 1;
      }
      run = i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (const pageEscape esc = pageEscapeAt(s.substr(i, 1)); esc.len != 0) {
      out += esc.text;
    } else {
      appendEscape(out, b);
    }
    run = ++i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

void encodeTo(std::string& out, const event& e) {
  // Room for the usual case in one go: escapes rarely outgrow the slack.
  std::size_t need = 2;
  for (const auto& [k, v] : e) {
    need += k.size() + 8;
    if (const auto* s = std::get_if<std::string>(&v)) need += s->size() + s->size() / 8 + 8;
    else need += 20;
  }
  out.reserve(out.size() + need);
  out += '{';
  bool first = true;
  for (const auto& [k, v] : e) {  // std::map: ascending byte order of the keys
    if (!first) out += ',';
    first = false;
    appendJSONString(out, k);
    out += ':';
    appendValue(out, v);
  }
  out += '}';
}

std::string encode(const event& e) {
  std::string out;
  encodeTo(out, e);
  return out;
}

void eventSink::log(const std::string& text) { emit(event{{"type", "log"}, {"text", text}}); }

}  // namespace velmora
