#pragma once
// The alphabet in which the page starts, from the user's preferred languages.
#include <string>
#include <vector>

namespace velmora {

/// "cyr" or "lat" for a list of language tags in order of preference ("uz-Cyrl-UZ",
/// "en_US", ...): the first tag whose two-letter language decides wins (en → lat;
/// be, kk, ky, ru, tg, uk → cyr; uz → cyr when the tag holds "cyrl", else lat).
/// Other languages and three-letter subtags are passed over; no decision gives "lat".
std::string uiLangOf(const std::vector<std::string>& tags);

}  // namespace velmora
