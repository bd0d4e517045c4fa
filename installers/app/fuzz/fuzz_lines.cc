// Arbitrary script output through the path the runner takes: scanLines splits
// the stream, parseLine cleans and reads each line, toEvent and encode make the
// event's JSON. Each step is checked against the protocol's rules written out
// again here (fuzz/oracle.h), and every event must parse as JSON whose texts
// are the line's texts with malformed UTF-8 replaced.
#include <cstddef>
#include <cstdint>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "events.h"
#include "lines.h"
#include "oracle.h"

namespace velmora::fuzz {
namespace {

// Longer lines skip the comparison with std::regex, whose matcher recurses
// once per character.
constexpr std::size_t regexLimit = 256;

// The lines of a stream, split by scanLines as the runner does; checks that
// nothing is lost or invented on the way.
std::vector<std::string_view> split(std::string_view in) {
  std::vector<std::string_view> lines;
  std::string_view rest = in;
  std::size_t consumed = 0;
  while (true) {
    scanned more = scanLines(rest, false);
    scanned s = scanLines(rest, true);
    if (s.advance == 0) {
      VELMORA_CHECK(rest.empty() && !s.line && more.advance == 0, "stopped before the end");
      break;
    }
    VELMORA_CHECK(s.line.has_value(), "bytes consumed without a line");
    VELMORA_CHECK(s.advance <= rest.size(), "consumed past the input");
    VELMORA_CHECK(s.line->data() == rest.data(), "a line that does not start the input");
    VELMORA_CHECK(s.line->find_first_of("\r\n") == std::string_view::npos, "a line end inside a line");
    if (s.advance == s.line->size() + 1) {
      char end = rest[s.line->size()];
      VELMORA_CHECK(end == '\n' || end == '\r', "a line ended by another byte");
      VELMORA_CHECK(more.advance == s.advance && more.line == s.line, "an ended line needs the end of input");
    } else {
      VELMORA_CHECK(s.advance == rest.size() && s.line->size() == rest.size(), "the last line cut");
      VELMORA_CHECK(more.advance == 0 && !more.line, "the last line given before the end of input");
    }
    lines.push_back(*s.line);
    consumed += s.advance;
    rest.remove_prefix(s.advance);
  }
  VELMORA_CHECK(consumed == in.size(), "bytes lost");
  return lines;
}

std::string stripped(std::string_view raw) {
  std::string out;
  stripAnsi(raw, out);
  if (raw.size() <= regexLimit) {
    static const std::regex re{std::string(ansi)};
    VELMORA_CHECK(out == std::regex_replace(std::string(raw), re, ""), "stripAnsi differs from the pattern");
  }
  VELMORA_CHECK(out.size() <= raw.size(), "stripAnsi added bytes");
  return out;
}

std::string_view withoutTrailingBlanks(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// What the line must become, from the protocol's rules, compared with ev.
void checkLine(std::string_view raw, const lineEvent& ev) {
  const std::string cleanedFull = stripped(raw);
  const std::string_view line = withoutTrailingBlanks(cleanedFull);
  VELMORA_CHECK(trimBlanks(cleanedFull) == line, "trimBlanks differs");

  if (!line.starts_with("@@")) {
    if (blank(line)) {
      VELMORA_CHECK(ev.what == lineEvent::form::none, "a blank line made an event");
      return;
    }
    VELMORA_CHECK(ev.what == lineEvent::form::log && ev.type == "log", "not a log line");
    VELMORA_CHECK(ev.hasText && ev.text == line && !ev.hasID && !ev.hasStep && !ev.hasP, "log members");
    return;
  }

  VELMORA_CHECK(ev.what == lineEvent::form::progress, "not a progress line");
  std::string_view body = line.substr(2);
  std::size_t sp = body.find(' ');
  std::string_view kind = body.substr(0, sp);
  std::string_view rest = sp == std::string_view::npos ? std::string_view() : body.substr(sp + 1);
  VELMORA_CHECK(ev.type == kind, "wrong kind");

  if (kind == "step") {
    std::vector<std::string_view> w = words(rest);
    VELMORA_CHECK(!ev.hasText && !ev.hasP, "step members");
    if (w.size() == 3) {
      VELMORA_CHECK(ev.hasStep && ev.hasID, "step without its three members");
      VELMORA_CHECK(ev.n == number(w[0]) && ev.total == number(w[1]) && ev.id == w[2], "step values");
    } else {
      VELMORA_CHECK(!ev.hasStep && !ev.hasID, "step members without three words");
    }
  } else if (kind == "pct") {
    std::size_t at = rest.find(' ');
    VELMORA_CHECK(ev.hasP && ev.hasText && !ev.hasID && !ev.hasStep, "pct members");
    VELMORA_CHECK(ev.p == number(rest.substr(0, at)), "pct number");
    VELMORA_CHECK(ev.text == (at == std::string_view::npos ? std::string_view() : trimWhite(rest.substr(at + 1))),
                  "pct text");
  } else if (kind == "wait") {
    VELMORA_CHECK(ev.hasID && ev.id == rest && !ev.hasText && !ev.hasStep && !ev.hasP, "wait members");
  } else if (kind == "done") {
    VELMORA_CHECK(!ev.hasID && !ev.hasText && !ev.hasStep && !ev.hasP, "done members");
  } else {
    VELMORA_CHECK(ev.hasText && ev.text == rest && !ev.hasID && !ev.hasStep && !ev.hasP, "text members");
  }
}

// The event's JSON: compact, safe in a script, members in the order of the
// event's keys, and every value what the event held, texts with malformed UTF-8 replaced.
void checkEncoding(const event& e) {
  const std::string text = encode(e);
  VELMORA_CHECK(validUTF8(text), "JSON text not UTF-8");
  VELMORA_CHECK(scriptSafe(text), "JSON text unsafe in a script");
  VELMORA_CHECK(compact(text), "white space outside strings");
  nlohmann::ordered_json j;
  try {
    j = nlohmann::ordered_json::parse(text);
  } catch (const nlohmann::json::exception& x) {
    std::fprintf(stderr, "%s\n%s\n", x.what(), text.c_str());
    VELMORA_CHECK(false, "the event does not parse");
  }
  VELMORA_CHECK(j.is_object() && j.size() == e.size(), "not one object with every member");
  // The members in the map's order: ascending bytes of the keys as given.
  auto member = e.begin();
  for (const auto& [key, v] : j.items()) {
    VELMORA_CHECK(key == replaceInvalid(member->first), "key changed or out of order");
    if (const auto* s = std::get_if<std::string>(&member->second)) {
      VELMORA_CHECK(v.is_string() && v.get<std::string>() == replaceInvalid(*s), "text changed");
    } else if (const auto* n = std::get_if<std::int64_t>(&member->second)) {
      VELMORA_CHECK(v.is_number_integer() && v.get<std::int64_t>() == *n, "number changed");
    } else {
      VELMORA_CHECK(v.is_boolean() && v.get<bool>() == std::get<bool>(member->second), "truth changed");
    }
    ++member;
  }
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  const std::string_view in(reinterpret_cast<const char*>(data), size);

  std::string scratch;
  for (std::string_view raw : split(in)) {
    lineEvent ev = parseLine(raw, scratch);
    checkLine(raw, ev);
    if (ev.what != lineEvent::form::none) checkEncoding(toEvent(ev));
  }

  // The encoder on its own: any bytes as a key and as a text, with a number and
  // a truth value read from the input.
  std::int64_t n = 0;
  for (std::size_t i = 0; i < size && i < 8; ++i) n = static_cast<std::int64_t>(static_cast<std::uint64_t>(n) << 8 | data[i]);
  checkEncoding(event{{"type", std::string(in)}, {std::string(in) + "x", std::string(in)}, {"n", n},
                      {"ok", size % 2 == 0}});
  checkLine(in, parseLine(in, scratch));
  return 0;
}
