#pragma once
// The alphabet in which the page starts, from the user's preferred languages.
#include <string>
#include <string_view>
#include <vector>

namespace velmora {

/// "cyr" or "lat" for a list of language tags in order of preference ("uz-Cyrl-UZ",
/// "en_US", ...): the first tag whose two-letter language decides wins (en → lat;
/// be, kk, ky, ru, tg, uk → cyr; uz → cyr when the tag holds "cyrl", else lat).
/// Other languages and three-letter subtags are passed over; no decision gives "lat".
std::string uiLangOf(const std::vector<std::string>& tags);

/// The language tags in text, such as the system's list of preferred languages,
/// left to right: every leftmost, non-overlapping match of
/// "[A-Za-z]{2,3}(?:[-_][A-Za-z0-9]+)*" (ASCII letters and digits; greedy, as
/// ECMAScript takes it: three letters when there are three, then each "-" or "_"
/// followed by a letter or digit with its whole run of them). No anchors, no word
/// boundaries: "English" gives "Eng" and "lis". One pass over text, in time and
/// memory linear in its length, so a value of any size gets its answer.
std::vector<std::string> languageTags(std::string_view text);

}  // namespace velmora
