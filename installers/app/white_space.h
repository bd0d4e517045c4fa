#pragma once
// White space as Unicode's White_Space property has it, wherever a text is
// trimmed or split at it: progress lines and component selections alike.
#include <cstddef>
#include <string_view>

namespace velmora {

/// The byte length of the Unicode White_Space character that starts s, or 0 when
/// s is empty or starts with anything else (malformed UTF-8 included).
std::size_t spaceAt(std::string_view s);

/// True when s is empty or holds only White_Space characters.
bool isBlank(std::string_view s);

/// s without White_Space characters at both ends.
std::string_view trimSpace(std::string_view s);

}  // namespace velmora
