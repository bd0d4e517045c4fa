/*
 * Tests the two steps that turn the command line's selection value into component ids. parseIDs
 * splits the raw value into an ordered list of ids, and known checks that list against the
 * catalogue, giving back either the same ids or one error message with no ids. The tables pin
 * exact outputs and exact message bytes. The last test chains the two calls the way the command
 * line does. The uninstall flag widens both "all" and the accepted set by "batch".
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "selection.h"

namespace velmora {
namespace {

using ids = std::vector<std::string>;
using namespace std::string_literals;

// The install catalogue, in the order known names it in its message; for uninstall the message
// appends ",batch" (see "uninstall lists six").
const std::string five = "word,browser,wordpress,gdocs,adobe";

// Builds the expected unknown-id message: quoted is the id already escaped and wrapped in double
// quotes as known renders it, and list is the comma-joined catalogue.
std::string unknown(const std::string& quoted, const std::string& list) {
  return "noma\xE2\x80\x99lum qism " + quoted + " (bor qismlar: " + list + ")";
}

struct parseCase {
  const char* what;
  std::string value;
  bool uninstall;
  ids want;
};

// The command line's selection value: "all" only when exact, pieces trimmed of
// Unicode white space, empty pieces dropped, order and duplicates kept.
TEST(ParseIDs, Table) {
  // Each row holds a label, the raw value, the mode, and the exact ids expected back.
  const parseCase cases[] = {
      {"all for install", "all", false, {"word", "browser", "wordpress", "gdocs", "adobe"}},
      {"all for uninstall", "all", true, {"word", "browser", "wordpress", "gdocs", "adobe", "batch"}},
      {"blanks and empty pieces", "word, adobe ,,", false, {"word", "adobe"}},
      {"duplicates stay", "word,word", false, {"word", "word"}},
      {"empty value", "", false, {}},
      {"commas and blanks only", " , ,\t,", true, {}},
      {"ALL is a piece", "ALL", false, {"ALL"}},
      {"all with a blank is a piece", " all", false, {"all"}},
      {"all inside a list", "word,all", true, {"word", "all"}},
      {"blank-separated ids are one piece", "word adobe", false, {"word adobe"}},
      {"Unicode white space trimmed", "\xC2\xA0word\xE3\x80\x80,\xE2\x80\xA9" "adobe\xC2\x85\v\f\r\n", false,
       {"word", "adobe"}},
      {"inner no-break space stays", "a\xC2\xA0" "b", false, {"a\xC2\xA0" "b"}},
      {"zero-width space is no white space", "\xE2\x80\x8Bword", false, {"\xE2\x80\x8Bword"}},
      {"bad bytes are no white space", "\xFF word \xC2", false, {"\xFF word \xC2"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parseIDs(c.value, c.uninstall), c.want) << c.what;
}

struct knownCase {
  const char* what;
  ids in;
  bool uninstall;
  std::string err;  // empty: accepted unchanged
};

// The catalogue check and its two messages, byte for byte; the first bad id
// decides, legacy ids pass only for removal.
TEST(Known, Table) {
  const knownCase cases[] = {
      {"accepted with duplicates, in order", {"adobe", "word", "adobe"}, false, ""},
      {"batch may be removed", {"batch"}, true, ""},
      {"batch may not be installed", {"word", "batch"}, false, unknown(R"("batch")", five)},
      {"empty", {}, false, "hech qaysi qism tanlanmagan"},
      {"empty for uninstall", {}, true, "hech qaysi qism tanlanmagan"},
      {"case matters", {"Word"}, false, unknown(R"("Word")", five)},
      {"uninstall lists six", {"x"}, true, unknown(R"("x")", five + ",batch")},
      {"first unknown named", {"word", "foo", "bar"}, false, unknown(R"("foo")", five)},
      {"all as a piece", {"all"}, false, unknown(R"("all")", five)},
      {"blank inside", {"word adobe"}, false, unknown(R"("word adobe")", five)},
      {"empty id", {""}, false, unknown(R"("")", five)},
      {"quote", {"a\"b"}, false, unknown(R"("a\"b")", five)},
      {"backslash", {"a\\b"}, false, unknown(R"("a\\b")", five)},
      {"short control escapes", {"\a\b\f\n\r\t\v"}, false, unknown(R"("\a\b\f\n\r\t\v")", five)},
      {"other controls and DEL", {"\x01\x1b\x7f"}, false, unknown(R"("\x01\x1b\x7f")", five)},
      {"nul", {"a\0"s}, false, unknown(R"("a\x00")", five)},
      {"no-break space", {"a\xC2\xA0" "b"}, false, unknown(R"("a\u00a0b")", five)},
      {"unprintable above U+FFFF", {"\xF3\xA0\x80\x81"}, false, unknown(R"("\U000e0001")", five)},
      {"format character", {"\xE2\x80\x8B"}, false, unknown(R"("\u200b")", five)},
      {"bad bytes", {"\xFF\xE2\x82"}, false, unknown(R"("\xff\xe2\x82")", five)},
      {"printable non-ASCII stays", {"o\xCA\xBBzbek \xE2\x80\x98\xF0\x9F\x98\x80"}, false,
       unknown("\"o\xCA\xBBzbek \xE2\x80\x98\xF0\x9F\x98\x80\"", five)},
  };
  for (const auto& c : cases) {
    selection s = known(c.in, c.uninstall);
    if (c.err.empty()) {
      // The streamed *s.err is evaluated only if this expectation fails, that is, only when err
      // holds a value.
      EXPECT_FALSE(s.err) << c.what << ": " << *s.err;
      EXPECT_EQ(s.ids, c.in) << c.what;
    } else {
      // ASSERT ends the test here, so *s.err below is never read from an empty optional.
      ASSERT_TRUE(s.err) << c.what;
      EXPECT_EQ(*s.err, c.err) << c.what;
      // A rejection returns no ids at all, not even those before the bad one: {"word","foo","bar"}
      // gives none.
      EXPECT_TRUE(s.ids.empty()) << c.what;
    }
  }
}

// The command line's road: an empty or comma-only value ends in the empty-
// selection message, not in an unknown id.
TEST(Known, AfterParseIDs) {
  // " , " parses to no ids, so known reports the empty selection rather than an unknown id.
  EXPECT_EQ(known(parseIDs(" , ", false), false).err, "hech qaysi qism tanlanmagan");
  // The leading blank stops the exact "all" match; trimming then leaves the piece "all", which the
  // catalogue rejects.
  EXPECT_EQ(known(parseIDs(" all", false), false).err, unknown(R"("all")", five));
  // For uninstall, "all" expands to six catalogue ids, which known accepts unchanged.
  EXPECT_EQ(known(parseIDs("all", true), true).ids, parseIDs("all", true));
}

}  // namespace
}  // namespace velmora
