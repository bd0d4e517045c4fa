/*
 * Implements the script output protocol. scanLines cuts raw bytes into lines. parseLine cleans
 * each line (stripAnsi, then trimBlanks) and reads it into a lineEvent whose views point into raw
 * or scratch. toEvent copies those views into an owning event, and readNumber parses the numbers
 * of step and pct lines. scratch must stay unchanged while a lineEvent from a line that held ESC
 * is in use.
 */
#include "lines.h"

#include <cstring>
#include <limits>

namespace velmora {

scanned scanLines(std::string_view data, bool atEOF) {
  if (data.empty()) return {};
  // memchr looks at many bytes a step: the first LF, then a CR before it.
  const char* p = data.data();
  auto at = [p](const void* hit) { return static_cast<std::size_t>(static_cast<const char*>(hit) - p); };
  std::size_t end = data.size();
  if (const void* lf = std::memchr(p, '\n', end)) end = at(lf);
  // CR is sought only before the first LF, so "a\r\nb" gives {2, "a"}, and the next call sees
  // "\nb" and gives an empty line, which parseLine drops as blank.
  if (const void* cr = std::memchr(p, '\r', end)) end = at(cr);
  if (end < data.size()) return {end + 1, data.substr(0, end)};
  // Without atEOF a partial line is kept back whole (advance 0) so the caller can append more
  // bytes and scan again.
  if (atEOF) return {data.size(), data};
  return {};
}

namespace {

bool isParam(char c) { return (c >= '0' && c <= '9') || c == ';' || c == '?'; }
bool isLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The length of the ansi match that starts at s[0], or 0.
std::size_t ansiAt(std::string_view s) {
  if (s.size() < 3 || s[0] != '\x1b' || s[1] != '[') return 0;
  std::size_t i = 2;
  while (i < s.size() && isParam(s[i])) ++i;
  // The parameters are greedy and a letter is never a parameter, so no shorter
  // run can match where the longest one fails.
  return i < s.size() && isLetter(s[i]) ? i + 1 : 0;
}

}  // namespace

void stripAnsi(std::string_view s, std::string& out) {
  std::size_t from = 0;  // start of the text not yet copied
  std::size_t i = 0;
  while (i < s.size()) {
    const void* esc = std::memchr(s.data() + i, '\x1b', s.size() - i);
    if (esc == nullptr) break;
    i = static_cast<std::size_t>(static_cast<const char*>(esc) - s.data());
    // ansiAt gets the rest of s from the ESC onward, so its length check also covers an ESC in the
    // last two bytes.
    std::size_t n = ansiAt(s.substr(i));
    if (n == 0) {
      ++i;  // a lone or unknown escape stays
      continue;
    }
    // Only text before a match is copied here; the final append takes whatever follows the last
    // match, or all of s when there was none.
    out.append(s.substr(from, i - from));
    i += n;
    from = i;
  }
  out.append(s.substr(from));
}

std::string_view trimBlanks(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t')) --n;
  return s.substr(0, n);
}

std::int64_t readNumber(std::string_view s) {
  bool negative = false;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    negative = s[0] == '-';
    s.remove_prefix(1);
  }
  if (s.empty()) return 0;
  for (char c : s) {
    if (c < '0' || c > '9') return 0;
  }
  // Accumulate the magnitude; past the limit the value only clamps.
  constexpr std::uint64_t maxPos = std::numeric_limits<std::int64_t>::max();
  // A negative magnitude may reach 2^63, one past the positive limit: "-9223372036854775808" stays
  // exact, while "9223372036854775808" clamps to the maximum.
  const std::uint64_t limit = negative ? maxPos + 1 : maxPos;
  std::uint64_t v = 0;
  for (char c : s) {
    auto d = static_cast<std::uint64_t>(c - '0');
    // This tests v * 10 + d > limit without computing the product, which could wrap.
    if (v > (limit - d) / 10) {
      v = limit;
      break;
    }
    v = v * 10 + d;
  }
  if (!negative) return static_cast<std::int64_t>(v);
  // Negating 2^63 as an int64 would overflow, so the minimum is returned directly.
  if (v == maxPos + 1) return std::numeric_limits<std::int64_t>::min();
  return -static_cast<std::int64_t>(v);
}

lineEvent parseLine(std::string_view raw, std::string& scratch) {
  std::string_view line = raw;
  if (std::memchr(raw.data(), '\x1b', raw.size()) != nullptr) {
    scratch.clear();
    stripAnsi(raw, scratch);
    line = scratch;
  }
  line = trimBlanks(line);

  lineEvent ev;
  if (!line.starts_with("@@")) {
    if (isBlank(line)) return ev;
    ev.what = lineEvent::form::log;
    ev.type = "log";
    ev.hasText = true;
    ev.text = line;
    return ev;
  }

  line.remove_prefix(2);
  ev.what = lineEvent::form::progress;
  std::size_t sp = line.find(' ');
  ev.type = line.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1);

  if (ev.type == "step") {
    std::string_view words[3];
    int count = 0;
    std::string_view r = rest;
    // Counting up to a fourth word lets "step 1 2 a b" end with count 4, so a step with extra
    // words keeps no fields.
    while (count <= 3) {
      while (std::size_t n = spaceAt(r)) r.remove_prefix(n);
      if (r.empty()) break;
      std::size_t len = 0;
      while (len < r.size() && spaceAt(r.substr(len)) == 0) ++len;
      if (count < 3) words[count] = r.substr(0, len);
      ++count;
      r.remove_prefix(len);
    }
    if (count == 3) {
      ev.hasStep = ev.hasID = true;
      ev.n = readNumber(words[0]);
      ev.total = readNumber(words[1]);
      ev.id = words[2];
    }
  } else if (ev.type == "pct") {
    std::size_t at = rest.find(' ');
    ev.hasP = ev.hasText = true;
    ev.p = readNumber(rest.substr(0, at));
    // "pct 40" with no space leaves the text empty, and "pct 40% x" reads p as 0 because of the
    // "%".
    ev.text = at == std::string_view::npos ? std::string_view() : trimSpace(rest.substr(at + 1));
  } else if (ev.type == "wait") {
    ev.hasID = true;
    ev.id = rest;
  } else if (ev.type != "done") {
    ev.hasText = true;
    ev.text = rest;
  }
  return ev;
}

event toEvent(const lineEvent& ev) {
  event e{{"type", std::string(ev.type)}};
  if (ev.hasText) e.emplace("text", std::string(ev.text));
  if (ev.hasID) e.emplace("id", std::string(ev.id));
  if (ev.hasStep) {
    e.emplace("n", ev.n);
    e.emplace("total", ev.total);
  }
  if (ev.hasP) e.emplace("p", ev.p);
  return e;
}

}  // namespace velmora
