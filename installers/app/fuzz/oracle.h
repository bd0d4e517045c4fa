#pragma once
// What the fuzz targets compare the program against: small reference versions
// of UTF-8 decoding, Unicode white space and number reading, written from the
// rules rather than from the program's code (decoding goes through utf8proc,
// a library the program's own UTF-8 handling in events.cc does not use), and a
// check that stops the run with a message.
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include <utf8proc.h>

namespace velmora::fuzz {

/// Ends the run, printing what failed; libFuzzer then saves the input.
#define VELMORA_CHECK(cond, what)                                                  \
  do {                                                                            \
    if (!(cond)) {                                                                \
      std::fprintf(stderr, "check failed at %s:%d: %s\n", __FILE__, __LINE__, what); \
      std::abort();                                                               \
    }                                                                             \
  } while (0)

/// One character of s at i: its code point and length, or cp -1 and length 1
/// for a byte that starts no well-formed UTF-8 sequence.
struct rune {
  std::int32_t cp;
  std::size_t len;
};
inline rune decode(std::string_view s, std::size_t i) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0 || cp < 0) return {-1, 1};
  return {cp, static_cast<std::size_t>(n)};
}

/// The characters of s; a byte outside well-formed UTF-8 is one entry of cp -1.
inline std::vector<rune> runes(std::string_view s) {
  std::vector<rune> out;
  for (std::size_t i = 0; i < s.size();) {
    rune r = decode(s, i);
    out.push_back(r);
    i += r.len;
  }
  return out;
}

inline bool validUTF8(std::string_view s) {
  for (const rune& r : runes(s))
    if (r.cp < 0) return false;
  return true;
}

/// s with each byte that belongs to no well-formed sequence replaced by U+FFFD.
inline std::string replaceInvalid(std::string_view s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    rune r = decode(s, i);
    if (r.cp < 0) out += "\xEF\xBF\xBD";
    else out.append(s.substr(i, r.len));
    i += r.len;
  }
  return out;
}

/// The Unicode White_Space property, from its table.
inline bool whiteSpace(std::int32_t c) {
  static constexpr std::int32_t table[] = {0x09, 0x0A, 0x0B, 0x0C, 0x0D, 0x20, 0x85, 0xA0,
                                           0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (std::int32_t t : table)
    if (c == t) return true;
  return c >= 0x2000 && c <= 0x200A;
}

/// The byte length of the white space character at s[i], or 0.
inline std::size_t spaceLen(std::string_view s, std::size_t i) {
  rune r = decode(s, i);
  return r.cp >= 0 && whiteSpace(r.cp) ? r.len : 0;
}

/// s without white space at both ends, walking characters from the front.
inline std::string_view trimWhite(std::string_view s) {
  std::vector<rune> rs = runes(s);
  std::size_t b = 0, e = rs.size(), from = 0, to = s.size();
  while (b < e && rs[b].cp >= 0 && whiteSpace(rs[b].cp)) from += rs[b++].len;
  while (e > b && rs[e - 1].cp >= 0 && whiteSpace(rs[e - 1].cp)) to -= rs[--e].len;
  return s.substr(from, to - from);
}

/// True when s is empty or white space only.
inline bool blank(std::string_view s) { return trimWhite(s).empty(); }

/// The words of s: the runs of characters that are not white space.
inline std::vector<std::string_view> words(std::string_view s) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  for (std::size_t i = 0; i < s.size();) {
    std::size_t n = spaceLen(s, i);
    if (n > 0) {
      if (start != std::string_view::npos) out.push_back(s.substr(start, i - start));
      start = std::string_view::npos;
      i += n;
    } else {
      if (start == std::string_view::npos) start = i;
      i += decode(s, i).len;
    }
  }
  if (start != std::string_view::npos) out.push_back(s.substr(start));
  return out;
}

/// An optional sign and decimal digits, clamped to 64 bits; anything else 0.
inline std::int64_t number(std::string_view s) {
  std::string_view digits = s;
  bool negative = false;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
    negative = digits[0] == '-';
    digits.remove_prefix(1);
  }
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return 0;
  std::string text = (negative ? "-" : "") + std::string(digits);
  std::int64_t v = 0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    return negative ? std::numeric_limits<std::int64_t>::min()
                    : std::numeric_limits<std::int64_t>::max();
  }
  return v;
}

/// True when the JSON text has no white space outside its strings.
inline bool compact(std::string_view json) {
  bool inString = false;
  for (std::size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (inString) {
      if (c == '\\') ++i;
      else if (c == '"') inString = false;
    } else if (c == '"') {
      inString = true;
    } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      return false;
    }
  }
  return !inString;
}

/// True when the text can go into a page's script as it is: no "<", ">", "&",
/// no raw U+2028 or U+2029, no control byte.
inline bool scriptSafe(std::string_view json) {
  for (unsigned char c : json)
    if (c < 0x20 || c == '<' || c == '>' || c == '&') return false;
  return json.find("\xE2\x80\xA8") == std::string_view::npos &&
         json.find("\xE2\x80\xA9") == std::string_view::npos;
}

}  // namespace velmora::fuzz
