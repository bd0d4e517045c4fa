// The progress-line protocol: line splitting, cleaning, and what each line becomes.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "events.h"
#include "lines.h"

namespace velmora {
namespace {

// The JSON of the event the line becomes, or "" when it becomes none.
std::string eventOf(std::string_view raw) {
  std::string scratch;
  lineEvent ev = parseLine(raw, scratch);
  if (ev.what == lineEvent::form::none) return "";
  return encode(toEvent(ev));
}

// Every line of input, split the way the runner splits its stream.
std::vector<std::string> splitAll(std::string_view in) {
  std::vector<std::string> out;
  while (true) {
    scanned s = scanLines(in, true);
    if (s.advance == 0) break;
    if (s.line) out.emplace_back(*s.line);
    in.remove_prefix(s.advance);
  }
  return out;
}

// Catches wrong line ends: LF, CR and CRLF (the LF then gives an empty line).
TEST(ScanLines, LineEnds) {
  struct {
    std::string in;
    std::vector<std::string> lines;
  } cases[] = {
      {"", {}},     {"a\nb\n", {"a", "b"}}, {"a\rb\r", {"a", "b"}},     {"a\r\nb", {"a", "", "b"}},
      {"\n", {""}}, {"last", {"last"}},     {"x\n\ny", {"x", "", "y"}},
  };
  for (const auto& c : cases) EXPECT_EQ(splitAll(c.in), c.lines) << c.in;
}

// Catches a splitter that hands out a line before its end or swallows the tail.
TEST(ScanLines, NeedsMoreInput) {
  scanned s = scanLines("partial", false);
  EXPECT_EQ(s.advance, 0u);
  EXPECT_FALSE(s.line);
  s = scanLines("", true);
  EXPECT_EQ(s.advance, 0u);
  EXPECT_FALSE(s.line);
  s = scanLines("ab\ncd", false);
  EXPECT_EQ(s.advance, 3u);
  EXPECT_EQ(s.line, "ab");
}

// Catches a hand-written escape scanner that differs from the pattern it replaces.
TEST(StripAnsi, MatchesRegexOnTable) {
  const std::regex re{std::string(ansi)};
  const std::string cases[] = {
      "",
      "plain",
      "\x1b[1mbold\x1b[0m",
      "\x1b[31;1;?25hx",
      "\x1b[m",                 // no parameters
      "\x1b[",                  // cut short
      "\x1b[12",                // no final letter
      "\x1b[1>m",               // other parameter character stays
      "\x1b[1:2m",              // colon stays
      "\x1b]0;title\x07",       // operating-system command stays
      "\x1b(B",                 // character set selection stays
      "\x1b",                   // lone escape stays
      "\x1b\x1b[0m",            // lone escape then a match
      "\x1b[\x1b[1mx",          // broken start, then a match
      "a\x1b[1m\x1b[2mb",       // adjacent matches
      "\x1b[\x1b[0mA",          // the joined text is not searched again
      "\x1b[1\x1b[0mm",         // nor here
      "\xff\x1b[0m\xfe",        // bytes beyond ASCII kept
      "\x1b[0@",                // "@" is no letter
      "\x1b[0Z\x1b[0z\x1b[0[",  // the letter range ends
  };
  for (const auto& c : cases) {
    std::string got;
    stripAnsi(c, got);
    EXPECT_EQ(got, std::regex_replace(c, re, "")) << testing::PrintToString(c);
  }
}

// Catches differences from the pattern on inputs no table thought of.
TEST(StripAnsi, MatchesRegexOnGeneratedText) {
  const std::regex re{std::string(ansi)};
  const char alphabet[] = {'\x1b', '[', '0', '9', ';', '?', 'm', 'A', 'z', '>', ']', 'x', '\xff'};
  std::mt19937 gen(7);
  std::uniform_int_distribution<std::size_t> pick(0, sizeof alphabet - 1), len(0, 24);
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    for (std::size_t n = len(gen); n > 0; --n) s += alphabet[pick(gen)];
    std::string got;
    stripAnsi(s, got);
    ASSERT_EQ(got, std::regex_replace(s, re, "")) << testing::PrintToString(s);
  }
}

// Catches wrong number reading: strict syntax, sign, clamping at the 64-bit limits.
TEST(ReadNumber, Table) {
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  struct {
    const char* in;
    std::int64_t want;
  } cases[] = {
      {"0", 0},
      {"42", 42},
      {"+7", 7},
      {"-7", -7},
      {"007", 7},
      {"", 0},
      {"+", 0},
      {"-", 0},
      {"1.5", 0},
      {" 1", 0},
      {"1 ", 0},
      {"1,000", 0},
      {"1_000", 0},
      {"0x10", 0},
      {"++1", 0},
      {"9223372036854775807", max},
      {"9223372036854775808", max},
      {"99999999999999999999999", max},
      {"-9223372036854775808", min},
      {"-9223372036854775809", min},
      {"-99999999999999999999999", min},
      {"\xd9\xa3", 0},  // a non-ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(readNumber(c.in), c.want) << c.in;
}

// Catches wrong kinds, rests and keys of progress lines and wrong log lines.
TEST(ParseLine, Table) {
  struct {
    std::string in;
    std::string want;  // the event's JSON, "" for none
  } cases[] = {
      // Log lines, blank ones and trimming.
      {"", ""},
      {"   \t", ""},
      {"\xc2\xa0\xe3\x80\x80", ""},  // only Unicode white space
      {"hello", R"({"text":"hello","type":"log"})"},
      {"  indented \t ", R"({"text":"  indented","type":"log"})"},
      {"nbsp\xc2\xa0", "{\"text\":\"nbsp\xc2\xa0\",\"type\":\"log\"}"},
      {" @@ok x", R"({"text":" @@ok x","type":"log"})"},
      {"@ok", R"({"text":"@ok","type":"log"})"},
      {"\x1b]0;t\x07", R"({"text":"\u001b]0;t\u0007","type":"log"})"},
      {"\x1b", R"({"text":"\u001b","type":"log"})"},
      {"\x1b[0m   ", ""},
      // Colour sequences go before the marker is looked for.
      {"\x1b[1m@@ok\x1b[0m \x1b[32mall good\x1b[0m", R"({"text":"all good","type":"ok"})"},
      {"@@done\x1b[0m  ", R"({"type":"done"})"},
      // The plain kinds.
      {"@@ok fine", R"({"text":"fine","type":"ok"})"},
      {"@@warn careful", R"({"text":"careful","type":"warn"})"},
      {"@@error broke", R"({"text":"broke","type":"error"})"},
      {"@@error", R"({"text":"","type":"error"})"},
      {"@@wait word", R"({"id":"word","type":"wait"})"},
      {"@@wait", R"({"id":"","type":"wait"})"},
      {"@@done", R"({"type":"done"})"},
      {"@@done and more", R"({"type":"done"})"},
      // Kinds are exact and open.
      {"@@OK yes", R"({"text":"yes","type":"OK"})"},
      {"@@", R"({"text":"","type":""})"},
      {"@@ text", R"({"text":"text","type":""})"},
      {"@@log x", R"({"text":"x","type":"log"})"},
      {"@@end x", R"({"text":"x","type":"end"})"},
      {"@@ok\tx", R"({"text":"","type":"ok\tx"})"},
      {"@@ok  two", R"({"text":" two","type":"ok"})"},
      {"@@wait  word", R"({"id":" word","type":"wait"})"},
      // Step.
      {"@@step 2 5 browser", R"({"id":"browser","n":2,"total":5,"type":"step"})"},
      {"@@step  2\t5 \t browser", R"({"id":"browser","n":2,"total":5,"type":"step"})"},
      {"@@step 2\xe2\x80\x83"
       "5 word",
       R"({"id":"word","n":2,"total":5,"type":"step"})"},
      {"@@step 2 5", R"({"type":"step"})"},
      {"@@step 2 5 a b", R"({"type":"step"})"},
      {"@@step", R"({"type":"step"})"},
      {"@@step x 5 word", R"({"id":"word","n":0,"total":5,"type":"step"})"},
      {"@@step +3 -4 word", R"({"id":"word","n":3,"total":-4,"type":"step"})"},
      {"@@step 1.5 5 word", R"({"id":"word","n":0,"total":5,"type":"step"})"},
      {"@@step 99999999999999999999 1 w",
       R"({"id":"w","n":9223372036854775807,"total":1,"type":"step"})"},
      // Pct.
      {"@@pct", R"({"p":0,"text":"","type":"pct"})"},
      {"@@pct 40", R"({"p":40,"text":"","type":"pct"})"},
      {"@@pct 40 downloading  ", R"({"p":40,"text":"downloading","type":"pct"})"},
      {"@@pct 40   two words", R"({"p":40,"text":"two words","type":"pct"})"},
      {"@@pct  lead", R"({"p":0,"text":"lead","type":"pct"})"},
      {"@@pct 4x y", R"({"p":0,"text":"y","type":"pct"})"},
      {"@@pct -5 \xc2\xa0z\xc2\xa0", R"({"p":-5,"text":"z","type":"pct"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(eventOf(c.in), c.want) << testing::PrintToString(c.in);
  }
}

}  // namespace
}  // namespace velmora
