#pragma once
// The result of reading a script or a download: bytes and an error.
#include <cstddef>
#include <string>

#include "error.h"

namespace velmora {

/// Bytes and an error: the result of get and script. The body may be partial
/// when err is set (a read that failed after the answer began).
struct fetched {
  std::string body;
  error err;
};

/// At most this much of a body is read; the rest is dropped without an error.
inline constexpr std::size_t bodyLimit = 4194304;

}  // namespace velmora
