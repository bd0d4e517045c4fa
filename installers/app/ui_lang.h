#pragma once
// The alphabet of the user's interface language, asked of the system.
#include <string>

namespace velmora {

/// The tool that reports the user's preferred languages, run by uiLang.
inline constexpr const char* systemDefaults = "/usr/bin/defaults";

/// "cyr" or "lat": runs tool "read" "-g" "AppleLanguages" (standard input
/// /dev/null, standard error dropped), waits for it, and hands every language
/// tag in its output, in order, to uiLangOf. A missing or failing tool gives
/// whatever it printed, possibly nothing, so "lat".
std::string uiLang(const std::string& tool = systemDefaults);

}  // namespace velmora
