#pragma once
// Reading a script from the override folder (VELMORA_SCRIPTS): whole, and only
// from a regular file of bounded size, so that a device, a FIFO or an endless
// file gives an error instead of a hang or an exhausted memory.
#include <cstddef>
#include <string>

#include "fetched.h"

namespace velmora {

/// The error of an override script that is not a regular file (after links);
/// "<path>: " comes before it.
inline constexpr const char* notRegular = "oddiy fayl emas";
/// The error of an override script longer than the limit; "<path>: " comes
/// before it, the limit in bytes after it.
inline constexpr const char* tooLong = "fayl juda katta, chegara (bayt): ";

/// The bytes of the file path: "open <path>: <reason>" or "read <path>:
/// <reason>" when it cannot be read, notRegular for anything but a regular
/// file (never opened in a way that waits: a FIFO without a writer is refused
/// at once), tooLong when it holds more than limit bytes. No body with an error.
fetched readScriptFile(const std::string& path, std::size_t limit = bodyLimit);

}  // namespace velmora
