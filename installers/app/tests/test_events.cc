#include <cstdint>
#include <limits>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "events.h"

namespace velmora {
namespace {

using namespace std::string_literals;

const std::string fffd = "\xEF\xBF\xBD";  // U+FFFD as UTF-8

struct textCase {
  const char* what;
  std::string text;
  std::string json;  // the expected value of "text", quotes included
};

// A text is written with exactly the escapes and replacements the page and the
// command line expect; any other byte form is a fault.
TEST(EventEncoding, TextsAreEscapedByteForByte) {
  const textCase cases[] = {
      {"plain", "hello", R"("hello")"},
      {"empty", "", R"("")"},
      {"quote and backslash", R"(a"b\c)", R"("a\"b\\c")"},
      {"short escapes", "\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {"other controls", "\x01\x0b\x1b\x1f", R"("\u0001\u000b\u001b\u001f")"},
      {"nul", "a\0b"s, R"("a\u0000b")"},
      {"markup", "<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"line and paragraph separators", "a\xE2\x80\xA8" "b\xE2\x80\xA9", R"("a\u2028b\u2029")"},
      {"DEL and slash unchanged", "x\x7F/y", "\"x\x7F/y\""},
      {"Cyrillic, apostrophes, emoji", "Ўзбек ‘o’ ö 😀", "\"Ўзбек ‘o’ ö 😀\""},
      {"a real U+FFFD stays", fffd, "\"" + fffd + "\""},
      {"one 0xFF", "a\xFF" "b", "\"a" + fffd + "b\""},
      {"two 0xFF", "\xFF\xFF", "\"" + fffd + fffd + "\""},
      {"cut 3-byte sequence before ASCII", "\xE2\x82" "a", "\"" + fffd + fffd + "a\""},
      {"cut 4-byte sequence at the end", "\xF0\x9F\x98", "\"" + fffd + fffd + fffd + "\""},
      {"cut separator", "\xE2\x80", "\"" + fffd + fffd + "\""},
      {"stray continuation byte", "\x80" "x", "\"" + fffd + "x\""},
      {"overlong slash", "\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"overlong 3-byte", "\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
      {"surrogate", "\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"beyond U+10FFFF", "\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      {"highest code point", "\xF4\x8F\xBF\xBF", "\"\xF4\x8F\xBF\xBF\""},
      {"bad byte then markup", "\xFE<", "\"" + fffd + "\\u003c\""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(encode({{"type", "log"}, {"text", c.text}}), "{\"text\":" + c.json + ",\"type\":\"log\"}")
        << c.what;
  }
}

struct kindCase {
  const char* what;
  event e;
  const char* json;
};

// Members come in byte order of their keys ("type" last), numbers unquoted, no
// blank anywhere; a wrong order or a stray blank breaks the page's and the
// tests' exact matching.
TEST(EventEncoding, EveryKindInKeyOrder) {
  constexpr auto min = std::numeric_limits<std::int64_t>::min();
  constexpr auto max = std::numeric_limits<std::int64_t>::max();
  const kindCase cases[] = {
      {"step", {{"type", "step"}, {"n", 2}, {"total", 5}, {"id", "browser"}},
       R"({"id":"browser","n":2,"total":5,"type":"step"})"},
      {"bare step", {{"type", "step"}}, R"({"type":"step"})"},
      {"done", {{"type", "done"}}, R"({"type":"done"})"},
      {"pct", {{"type", "pct"}, {"text", "yuklanmoqda"}, {"p", 40}}, R"({"p":40,"text":"yuklanmoqda","type":"pct"})"},
      {"wait", {{"type", "wait"}, {"id", "word"}}, R"({"id":"word","type":"wait"})"},
      {"ok", {{"type", "ok"}, {"text", "t"}}, R"({"text":"t","type":"ok"})"},
      {"warn", {{"type", "warn"}, {"text", "t"}}, R"({"text":"t","type":"warn"})"},
      {"error", {{"type", "error"}, {"text", "t"}}, R"({"text":"t","type":"error"})"},
      {"empty kind", {{"type", ""}, {"text", ""}}, R"({"text":"","type":""})"},
      {"end ok", {{"type", "end"}, {"ok", true}}, R"({"ok":true,"type":"end"})"},
      {"end failed", {{"type", "end"}, {"ok", false}, {"error", "X"}}, R"({"error":"X","ok":false,"type":"end"})"},
      {"negative and zero", {{"type", "pct"}, {"p", -7}, {"n", 0}}, R"({"n":0,"p":-7,"type":"pct"})"},
      {"64-bit limits", {{"type", "step"}, {"n", min}, {"total", max}},
       R"({"n":-9223372036854775808,"total":9223372036854775807,"type":"step"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(encode(c.e), c.json) << c.what;
}

// A string literal must become a text and an integer a number, never a truth
// value: the classic const char* -> bool conversion would write true.
TEST(EventEncoding, LiteralsPickTextAndNumber) {
  value text = "step";
  value number = 3;
  EXPECT_TRUE(std::holds_alternative<std::string>(text));
  EXPECT_TRUE(std::holds_alternative<std::int64_t>(number));
}

// encodeTo appends, so the window's script text can be built in one buffer.
TEST(EventEncoding, EncodeToAppends) {
  std::string out = "f(";
  encodeTo(out, {{"type", "done"}});
  EXPECT_EQ(out, R"(f({"type":"done"})");
}

// Whatever the bytes, the output is valid JSON that parses back to the text with
// only the bad bytes replaced: the page's parser must never choke on an event.
TEST(EventEncoding, OutputAlwaysParses) {
  std::string all;
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  all += "\xE2\x80\xA8<>&";
  std::string json = encode({{"type", "log"}, {"text", all}});
  auto parsed = nlohmann::json::parse(json);
  std::string back = parsed["text"];
  std::string expected;
  for (int b = 0; b < 128; ++b) expected += static_cast<char>(b);
  for (int b = 128; b < 256; ++b) expected += fffd;
  expected += "\xE2\x80\xA8<>&";
  EXPECT_EQ(back, expected);
}

}  // namespace
}  // namespace velmora
