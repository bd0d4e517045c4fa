// Selections from the command line or the page: parseIDs on any value, known
// on any list of ids, and the quoted form that names a bad id in the message.
// The first input byte is the uninstall flag (its low bit); the rest is the
// value, and its lines are also tried as a list of ids.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue.h"
#include "oracle.h"
#include "selection.h"

namespace velmora::fuzz {
namespace {

// The selection value's pieces, by the rules: cut at ",", trimmed of white
// space, empty ones dropped.
std::vector<std::string> pieces(std::string_view value) {
  std::vector<std::string> out;
  while (true) {
    std::size_t comma = value.find(',');
    std::string_view piece = trimWhite(value.substr(0, comma));
    if (!piece.empty()) out.emplace_back(piece);
    if (comma == std::string_view::npos) return out;
    value.remove_prefix(comma + 1);
  }
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;  // upper case is not what quote writes
}

void appendUTF8(std::string& out, std::uint32_t cp) {
  utf8proc_uint8_t buf[4];
  auto n = utf8proc_encode_char(static_cast<utf8proc_int32_t>(cp), buf);
  VELMORA_CHECK(n > 0, "an escape of no character");
  out.append(reinterpret_cast<const char*>(buf), static_cast<std::size_t>(n));
}

// Letters, marks, numbers, punctuation, symbols and the ASCII blank.
bool printable(std::int32_t cp) {
  if (cp == ' ') return true;
  const char* c = utf8proc_category_string(cp);
  return c[0] == 'L' || c[0] == 'M' || c[0] == 'N' || c[0] == 'P' || c[0] == 'S';
}

// Reads the quoted form back; stops the run on anything quote must not write.
std::string unquote(std::string_view q) {
  VELMORA_CHECK(q.size() >= 2 && q.front() == '"' && q.back() == '"', "not in quotation marks");
  q = q.substr(1, q.size() - 2);
  std::string out;
  for (std::size_t i = 0; i < q.size();) {
    char c = q[i];
    if (c == '"') VELMORA_CHECK(false, "a bare quotation mark inside");
    if (c != '\\') {
      rune r = decode(q, i);
      VELMORA_CHECK(r.cp >= 0, "malformed UTF-8 left as it is");
      VELMORA_CHECK(printable(r.cp), "a character that is not printable left as it is");
      out.append(q.substr(i, r.len));
      i += r.len;
      continue;
    }
    VELMORA_CHECK(i + 1 < q.size(), "a backslash at the end");
    char e = q[i + 1];
    i += 2;
    std::size_t digits = e == 'x' ? 2 : e == 'u' ? 4 : e == 'U' ? 8 : 0;
    if (digits == 0) {
      static constexpr std::string_view from = "abfnrtv\\\"", to = "\a\b\f\n\r\t\v\\\"";
      std::size_t k = from.find(e);
      VELMORA_CHECK(k != std::string_view::npos, "an unknown escape");
      out += to[k];
      continue;
    }
    VELMORA_CHECK(i + digits <= q.size(), "an escape cut short");
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < digits; ++k) {
      int h = hexValue(q[i + k]);
      VELMORA_CHECK(h >= 0, "not a lower-case hex digit");
      v = v * 16 + static_cast<std::uint32_t>(h);
    }
    i += digits;
    if (e == 'x') {
      out += static_cast<char>(v);
    } else {
      VELMORA_CHECK(e == 'u' ? v < 0x10000 : v >= 0x10000, "the long escape for a short character");
      appendUTF8(out, v);
    }
  }
  return out;
}

std::string joined(const std::vector<std::string>& ids) {
  std::string out;
  for (const auto& id : ids) out += (out.empty() ? "" : ",") + id;
  return out;
}

void checkKnown(const std::vector<std::string>& ids, bool uninstall) {
  const std::vector<std::string> allowed = componentIDs(uninstall);
  selection got = known(ids, uninstall);
  auto bad = std::find_if(ids.begin(), ids.end(), [&](const std::string& id) {
    return std::find(allowed.begin(), allowed.end(), id) == allowed.end();
  });
  if (bad != ids.end()) {
    std::string want = "noma\u2019lum qism " + quote(*bad) + " (bor qismlar: " + joined(allowed) + ")";
    VELMORA_CHECK(got.err == want && got.ids.empty(), "wrong message for an unknown id");
  } else if (ids.empty()) {
    VELMORA_CHECK(got.err == "hech qaysi qism tanlanmagan" && got.ids.empty(), "an empty selection passed");
  } else {
    VELMORA_CHECK(!got.err && got.ids == ids, "a good selection changed or refused");
  }
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  if (size == 0) return 0;
  const bool uninstall = (data[0] & 1) != 0;
  const std::string_view value(reinterpret_cast<const char*>(data) + 1, size - 1);

  std::vector<std::string> ids = parseIDs(value, uninstall);
  VELMORA_CHECK(ids == (value == "all" ? componentIDs(uninstall) : pieces(value)), "parseIDs differs");
  checkKnown(ids, uninstall);

  // Any list, blanks and empty ids included: one id per line.
  std::vector<std::string> lines;
  for (std::string_view rest = value;;) {
    std::size_t nl = rest.find('\n');
    lines.emplace_back(rest.substr(0, nl));
    if (nl == std::string_view::npos) break;
    rest.remove_prefix(nl + 1);
  }
  checkKnown(lines, uninstall);

  // The quoted form reads back to the same bytes.
  VELMORA_CHECK(unquote(quote(value)) == value, "quote does not read back");
  return 0;
}
