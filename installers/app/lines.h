#pragma once
// The script output protocol: splitting the stream into lines, cleaning each line
// and reading progress lines ("@@<kind> <rest>"). Pure functions on bytes, shared
// by the script runner and the fuzz target.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "events.h"
#include "white_space.h"

namespace velmora {

/// What scanLines found: how many bytes to consume, and the line when there is one.
struct scanned {
  std::size_t advance = 0;
  std::optional<std::string_view> line;
};

/// Splits the unconsumed bytes: the first LF or CR ends a line (consumed with it,
/// not part of it); at the end of input the remaining bytes are the last line;
/// otherwise nothing is consumed and more input is needed. Never fails.
scanned scanLines(std::string_view data, bool atEOF);

/// The terminal escape pattern that stripAnsi removes, as regular-expression text.
inline constexpr std::string_view ansi = "\x1b\\[[0-9;?]*[A-Za-z]";

/// Appends s to out with every match of ansi removed in one left-to-right pass:
/// ESC "[" then digits, ";" or "?" then one ASCII letter. The text on both sides
/// of a match is joined and not searched again. Gives exactly what a regex
/// replacement with ansi gives, without a regex.
void stripAnsi(std::string_view s, std::string& out);

/// s without its trailing spaces and tabs (nothing else is trimmed).
std::string_view trimBlanks(std::string_view s);

/// An optional "+" or "-" and one or more decimal digits, nothing else, as a
/// signed 64-bit value clamped to its limits; any other text reads as 0.
std::int64_t readNumber(std::string_view s);

/// What one output line becomes. The views point into the cleaned line (see
/// parseLine) and live as long as it does.
struct lineEvent {
  enum class form { none, log, progress };
  form what = form::none;
  /// The event's "type": the kind of a progress line, "log" for a log line.
  std::string_view type;
  /// "text" (log lines, pct, and every kind but step, wait and done).
  bool hasText = false;
  std::string_view text;
  /// "id" (wait, step with three words).
  bool hasID = false;
  std::string_view id;
  /// "n" and "total" (step with three words).
  bool hasStep = false;
  std::int64_t n = 0;
  std::int64_t total = 0;
  /// "p" (pct).
  bool hasP = false;
  std::int64_t p = 0;
};

/// Cleans one raw line (escape sequences removed, then trailing blanks) and reads
/// it: a line starting with "@@" is a progress line whose kind runs to the first
/// space and whose rest follows it; any other line that is not blank is a log
/// line; a blank one is form::none. scratch holds the cleaned text when the
/// line needs cleaning, so the result's views may point into scratch or raw.
lineEvent parseLine(std::string_view raw, std::string& scratch);

/// The event that a log or progress line becomes (form::none gives no event).
event toEvent(const lineEvent& ev);

}  // namespace velmora
