#include "binding.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace velmora {
namespace {

/// A record whose JSON keys are not in alphabetical order.
struct record {
  std::string zeta;
  bool alpha = false;
  std::vector<std::string> mid;
};

void to_json(nlohmann::ordered_json& j, const record& r) {
  j = nlohmann::ordered_json{{"zeta", r.zeta}, {"alpha", r.alpha}, {"mid", r.mid}};
}

struct decodeCase {
  const char* args;
  bool runs;
  const char* json;   // the answer when it runs
  const char* error;  // a part of the rejection message when it does not
};

// Catches a call that runs the function with missing, extra or mistyped arguments.
TEST(Binding, DecodesArgumentsOrRejectsWithoutRunning) {
  const decodeCase cases[] = {
      {R"(["online",["word","browser"]])", true, "null", nullptr},
      {R"(["",[]])", true, "null", nullptr},
      {R"(["online"])", false, nullptr, "function arguments mismatch"},
      {R"([])", false, nullptr, "function arguments mismatch"},
      {R"(["online",["word"],"x"])", false, nullptr, "function arguments mismatch"},
      {R"([1,["word"]])", false, nullptr, "type must be string, but is number"},
      {R"(["online",[1]])", false, nullptr, "type must be string, but is number"},
      {R"(["online","word"])", false, nullptr, "type must be array, but is string"},
      {R"(["online",null])", false, nullptr, "type must be array, but is null"},
      {R"({"mode":"online"})", false, nullptr, "type must be array, but is object"},
      {R"(not json)", false, nullptr, "parse error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args);
    int runs = 0;
    std::string gotMode;
    std::vector<std::string> gotIds;
    const rawBinding fn = binding([&](std::string mode, const std::vector<std::string>& ids) {
      ++runs;
      gotMode = mode;
      gotIds = ids;
    });
    const reply r = fn(c.args);
    EXPECT_EQ(runs, c.runs ? 1 : 0);
    if (c.runs) {
      EXPECT_FALSE(r.err.has_value()) << *r.err;
      EXPECT_EQ(r.json, c.json);
      EXPECT_EQ(nlohmann::json::parse(c.args)[0], gotMode);
      EXPECT_EQ(nlohmann::json::parse(c.args)[1], gotIds);
    } else {
      ASSERT_TRUE(r.err.has_value());
      EXPECT_NE(r.err->find(c.error), std::string::npos) << *r.err;
      EXPECT_EQ(r.json, "null");
    }
  }
}

// Catches a mismatch message that differs from the one the page shows.
TEST(Binding, ArgumentCountMessageIsExact) {
  const reply r = binding([] {})("[1]");
  EXPECT_EQ(r.err, "function arguments mismatch");
  EXPECT_EQ(binding([] {})("[]").json, "null");
}

// Catches an error result that resolves instead of rejecting, or rejects with a
// wrapped message instead of the plain text.
TEST(Binding, ErrorResultResolvesNullOrRejectsWithItsMessage) {
  error next;
  const rawBinding fn = binding([&](std::vector<std::string>) -> error { return next; });
  reply r = fn(R"([["word"]])");
  EXPECT_EQ(r.json, "null");
  EXPECT_FALSE(r.err.has_value());
  next = "busy";
  r = fn(R"([["word"]])");
  EXPECT_EQ(r.json, "null");
  EXPECT_EQ(r.err, "busy");
}

struct answerCase {
  const char* name;
  nlohmann::ordered_json value;
  const char* json;
};

// Catches answers whose keys are reordered or whose markup characters reach the
// page unescaped.
TEST(Binding, ValueAnswersKeepFieldOrderAndEscapeMarkup) {
  const answerCase cases[] = {
      {"record", record{"<b> & </b>", true, {"a>b"}},
       R"({"zeta":"\u003cb\u003e \u0026 \u003c/b\u003e","alpha":true,"mid":["a\u003eb"]})"},
      {"empty record", record{}, R"({"zeta":"","alpha":false,"mid":[]})"},
      {"list of records", std::vector<record>{{"x", false, {}}, {"y", true, {}}},
       R"([{"zeta":"x","alpha":false,"mid":[]},{"zeta":"y","alpha":true,"mid":[]}])"},
      {"text", "Tom & Jerry", R"("Tom \u0026 Jerry")"},
      {"line separators", "a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"non-ASCII kept", "o‘rnatish", "\"o‘rnatish\""},
      {"malformed UTF-8", std::string("a\xff"), "\"a\xEF\xBF\xBD\""},
      {"boolean", true, "true"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const nlohmann::ordered_json value = c.value;
    const reply r = binding([&] { return value; })("[]");
    EXPECT_FALSE(r.err.has_value());
    EXPECT_EQ(r.json, c.json);
  }
}

// Catches escaping that changes the value the page parses.
TEST(Binding, EscapedAnswerParsesToTheSameValue) {
  const record r{"<script>&amp;</script>", true, {"<", ">", "&"}};
  const reply answer = binding([&]() -> record { return r; })("[]");
  EXPECT_EQ(answer.json.find_first_of("<>&"), std::string::npos);
  EXPECT_EQ(nlohmann::ordered_json::parse(answer.json), nlohmann::ordered_json(r));
}

}  // namespace
}  // namespace velmora
