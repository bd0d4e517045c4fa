// The page's calls as the window hands them over: any text as the JSON array
// of arguments, through the typed adapter of binding.h for each parameter
// shape the program binds. The adapter must never throw, must run the function
// exactly when the array has the right length and every element decodes, with
// the decoded values, and must answer with JSON that parses back to the result
// and can go into the page's script as it is.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "binding.h"
#include "oracle.h"

namespace velmora::fuzz {
namespace {

using texts = std::vector<std::string>;

// The decoded arguments, by the rules: an array of arity elements whose
// element k is a string when text[k], else an array of strings.
std::optional<std::vector<nlohmann::json>> expected(const std::string& args, const std::vector<bool>& text) {
  nlohmann::json j = nlohmann::json::parse(args, nullptr, false);
  if (j.is_discarded() || !j.is_array() || j.size() != text.size()) return std::nullopt;
  for (std::size_t k = 0; k < text.size(); ++k) {
    if (text[k] && !j[k].is_string()) return std::nullopt;
    if (!text[k]) {
      if (!j[k].is_array()) return std::nullopt;
      for (const auto& e : j[k])
        if (!e.is_string()) return std::nullopt;
    }
  }
  return j.get<std::vector<nlohmann::json>>();
}

// Whether the text is an array of another length: the one case with a fixed message.
bool otherLength(const std::string& args, std::size_t arity) {
  nlohmann::json j = nlohmann::json::parse(args, nullptr, false);
  return !j.is_discarded() && j.is_array() && j.size() != arity;
}

nlohmann::json answer(const reply& r) {
  VELMORA_CHECK(scriptSafe(r.json) && compact(r.json), "an answer unsafe in the page's script");
  nlohmann::json j = nlohmann::json::parse(r.json, nullptr, false);
  VELMORA_CHECK(!j.is_discarded(), "an answer that does not parse");
  return j;
}

// Calls fn the way the window does and checks the outcome against the rules.
void call(const rawBinding& fn, const std::string& args, const std::vector<bool>& shape,
          std::optional<nlohmann::json>& seen,
          const nlohmann::json& result) {
  seen.reset();
  reply r;
  try {
    r = fn(args);
  } catch (...) {
    VELMORA_CHECK(false, "the adapter threw");
  }
  std::optional<std::vector<nlohmann::json>> want = expected(args, shape);
  if (!want) {
    VELMORA_CHECK(!seen, "the function ran on arguments that do not decode");
    VELMORA_CHECK(r.err.has_value() && r.json == "null", "a bad call not rejected");
    if (otherLength(args, shape.size())) {
      VELMORA_CHECK(*r.err == "function arguments mismatch", "wrong message for the wrong count");
    }
    return;
  }
  VELMORA_CHECK(seen.has_value() && *seen == nlohmann::json(*want), "the function did not get the arguments");
  VELMORA_CHECK(answer(r) == result, "the answer differs from the result");
}

}  // namespace
}  // namespace velmora::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace velmora;
  using namespace velmora::fuzz;
  const std::string args(reinterpret_cast<const char*>(data), size);
  std::optional<nlohmann::json> seen;

  // The shapes of the program's page functions: no arguments, one text, one
  // list, a text and a list; parameters by value and by reference; with a
  // result, an error, or nothing.
  rawBinding none = binding([&]() -> texts {
    seen = nlohmann::json::array();
    return {"<&>", "\u2028", "a"};
  });
  rawBinding one = binding([&](std::string s) -> error {
    seen = nlohmann::json::array({std::move(s)});
    return std::nullopt;
  });
  rawBinding list = binding([&](texts v) -> texts {
    seen = nlohmann::json::array({v});
    return v;
  });
  rawBinding both = binding([&](const std::string& s, const texts& v) {
    seen = nlohmann::json::array({s, v});
  });

  call(none, args, {}, seen, nlohmann::json::array({"<&>", "\u2028", "a"}));
  call(one, args, {true}, seen, nullptr);
  std::optional<std::vector<nlohmann::json>> asList = expected(args, {false});
  call(list, args, {false}, seen, asList ? (*asList)[0] : nlohmann::json());
  call(both, args, {true, false}, seen, nullptr);

  // Any bytes as a text in an answer: parsed back, malformed UTF-8 replaced.
  const std::string text = answerJSON(nlohmann::ordered_json(args));
  VELMORA_CHECK(scriptSafe(text), "an answer unsafe in the page's script");
  nlohmann::json back = nlohmann::json::parse(text, nullptr, false);
  VELMORA_CHECK(back.is_string(), "a text answer that does not parse");
  if (validUTF8(args)) VELMORA_CHECK(back.get<std::string>() == args, "a well-formed text changed");
  return 0;
}
