#pragma once
#include <optional>
#include <string>

namespace velmora {
/// An operation's error: empty when it succeeded, otherwise its plain message
/// ("call: reason"), which may reach the user as it is. A message may be empty.
using error = std::optional<std::string>;
}  // namespace velmora
