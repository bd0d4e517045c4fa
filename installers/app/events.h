#pragma once
// Events: the engine's progress reports, and their one JSON text.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <variant>

namespace velmora {

/// One member's value: a text, a signed 64-bit number or a truth value.
/// A string literal picks the text and a plain integer the number; only a bool
/// picks the truth value.
using value = std::variant<std::string, std::int64_t, bool>;

/// An event: its members by key. Every event has "type"; the map keeps the keys
/// in ascending byte order, the order in which they are written.
using event = std::map<std::string, value, std::less<>>;

/// The event's JSON text: one compact object, members in byte order of their
/// keys, no blank outside strings, no line end. Texts are escaped as the page
/// and the command line expect: '"' '\\' and "\b\t\n\f\r" with a backslash, other
/// controls as "\u00xx", "<" ">" "&" U+2028 U+2029 as "\uXXXX", each byte that is
/// not part of well-formed UTF-8 as one raw U+FFFD; DEL, "/" and all else as
/// they are. Never fails.
std::string encode(const event& e);

/// The same, appended to out (so a caller can put a prefix before it and reuse
/// its buffer).
void encodeTo(std::string& out, const event& e);

/// Appends s as a JSON string with the quotation marks, escaped like encode.
void appendJSONString(std::string& out, std::string_view s);

/// Where events go. The application object is one; the runner and the script
/// source take only this, as they do nothing but report.
class eventSink {
 public:
  /// Delivers e; never waits for its reader, and ignores write failures.
  virtual void emit(const event& e) = 0;
  /// emit of {"type": "log", "text": text}.
  void log(const std::string& text);

 protected:
  eventSink() = default;
  eventSink(const eventSink&) = default;
  eventSink& operator=(const eventSink&) = default;
  eventSink(eventSink&&) = default;
  eventSink& operator=(eventSink&&) = default;
  ~eventSink() = default;
};

}  // namespace velmora
