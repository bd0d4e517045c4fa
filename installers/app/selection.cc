/*
 * Turns a selection value into component ids, joins them back, checks them against the catalogue's
 * list for install or uninstall, and quotes text for error messages. parseIDs only splits and
 * trims; known alone rejects unknown or empty selections, quoting the bad id with quote. quote
 * walks the bytes with decodeAt, so malformed UTF-8 costs one escaped byte and decoding resumes at
 * the next byte.
 */
#include "selection.h"

#include <algorithm>
#include <cstdint>

#include <utf8proc.h>

#include "catalogue.h"
#include "white_space.h"

namespace velmora {
namespace {

// A decoded character: its code point and length, or length 1 and cp -1 for a
// byte that starts no well-formed UTF-8 sequence.
struct rune {
  std::int32_t cp;
  std::size_t len;
};

// Precondition: i < s.size(). utf8proc_iterate gives a negative length for a malformed sequence;
// that case, and a cp still -1, become a one-byte step, so the caller always advances.
rune decodeAt(std::string_view s, std::size_t i) {
  utf8proc_int32_t cp = -1;
  auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(s.data() + i),
                            static_cast<utf8proc_ssize_t>(s.size() - i), &cp);
  if (n <= 0 || cp < 0) return {-1, 1};
  return {cp, static_cast<std::size_t>(n)};
}

// Letters, marks, numbers, punctuation, symbols and the ASCII blank.
bool isPrint(std::int32_t c) {
  // The ASCII blank is the only separator kept. Other space separators such as U+00A0, line and
  // paragraph separators, controls, format and unassigned code points fall to default and are
  // escaped.
  if (c == ' ') return true;
  switch (utf8proc_category(c)) {
    case UTF8PROC_CATEGORY_LU: case UTF8PROC_CATEGORY_LL: case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM: case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_MN: case UTF8PROC_CATEGORY_MC: case UTF8PROC_CATEGORY_ME:
    case UTF8PROC_CATEGORY_ND: case UTF8PROC_CATEGORY_NL: case UTF8PROC_CATEGORY_NO:
    case UTF8PROC_CATEGORY_PC: case UTF8PROC_CATEGORY_PD: case UTF8PROC_CATEGORY_PS:
    case UTF8PROC_CATEGORY_PE: case UTF8PROC_CATEGORY_PI: case UTF8PROC_CATEGORY_PF:
    case UTF8PROC_CATEGORY_PO:
    case UTF8PROC_CATEGORY_SM: case UTF8PROC_CATEGORY_SC: case UTF8PROC_CATEGORY_SK:
    case UTF8PROC_CATEGORY_SO:
      return true;
    default:
      return false;
  }
}

void appendHex(std::string& out, std::uint32_t v, int digits) {
  static constexpr char hex[] = "0123456789abcdef";
  // Writes digits nibbles, most significant first: for v = 0x7F and digits 2 the shifts are 4 then
  // 0, giving "7f". Bits above the requested digits are dropped.
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += hex[(v >> shift) & 15];
}

}  // namespace

std::vector<std::string> parseIDs(std::string_view value, bool uninstall) {
  if (value == "all") return componentIDs(uninstall);
  std::vector<std::string> ids;
  // An empty value finds no comma, yields one empty piece and returns no ids; " a, ,b" gives {"a",
  // "b"}.
  for (;;) {
    std::size_t comma = value.find(',');
    std::string_view piece = trimSpace(value.substr(0, comma));
    if (!piece.empty()) ids.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    value.remove_prefix(comma + 1);
  }
  return ids;
}

std::string joinIDs(const std::vector<std::string>& ids) {
  std::string out;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (i > 0) out += ',';
    out += ids[i];
  }
  return out;
}

selection known(const std::vector<std::string>& ids, bool uninstall) {
  // Legacy components may be removed but not installed.
  const std::vector<std::string> allowed = componentIDs(uninstall);
  selection result;
  for (const auto& id : ids) {
    if (std::find(allowed.begin(), allowed.end(), id) == allowed.end()) {
      return {{}, "noma\u2019lum qism " + quote(id) + " (bor qismlar: " + joinIDs(allowed) + ")"};
    }
    result.ids.push_back(id);
  }
  if (result.ids.empty()) return {{}, "hech qaysi qism tanlanmagan"};
  return result;
}

std::string quote(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  out += '"';
  for (std::size_t i = 0; i < s.size();) {
    rune r = decodeAt(s, i);
    // The first byte is read before i moves on, because it is what gets escaped when the sequence
    // is malformed: a lone byte 0xFF becomes \xff.
    unsigned char b = static_cast<unsigned char>(s[i]);
    i += r.len;
    if (r.cp < 0) {
      out += "\\x";
      appendHex(out, b, 2);
    } else if (r.cp == '"' || r.cp == '\\') {
      out += '\\';
      out += static_cast<char>(r.cp);
    } else if (isPrint(r.cp)) {
      // i has already been advanced, so the character's own bytes start r.len back; they are
      // copied unchanged rather than re-encoded.
      out.append(s.data() + i - r.len, r.len);
    } else {
      switch (r.cp) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          if (r.cp < 0x20 || r.cp == 0x7F) {
            out += "\\x";
            appendHex(out, static_cast<std::uint32_t>(r.cp), 2);
          } else if (r.cp < 0x10000) {
            out += "\\u";
            appendHex(out, static_cast<std::uint32_t>(r.cp), 4);
          } else {
            out += "\\U";
            appendHex(out, static_cast<std::uint32_t>(r.cp), 8);
          }
      }
    }
  }
  out += '"';
  return out;
}

}  // namespace velmora
