#pragma once
// Opens the setup window. The window toolkit lives only in a module of its own
// that is loaded on the first call, so the command line starts fast and runs
// where no toolkit is installed.
#include <cstdint>
#include <memory>
#include <string>

#include "view.h"

namespace velmora {

/// The window module's entry point: makes the window (title "Velmora", 600 x 780,
/// no size hint, no developer tools), or returns null, silently, when no window
/// can be made. It runs on the main thread; the caller owns the result.
using windowFactory = view* (*)();
/// The name under which the module exports its windowFactory (extern "C").
inline constexpr const char* windowFactorySymbol = "velmora_window_new";

/// Where newView looks for the module: the folder of the running executable
/// (or the folder fixed at build time), joined with the module's file name.
/// Empty when the executable's path cannot be found.
std::string windowModulePath();

/// What a module file must be: its size in bytes and its SHA-256 digest (64
/// lowercase hexadecimal digits).
struct moduleDigest {
  std::uint64_t size;
  const char* sha256;
};

/// The window module as the build made it (recorded by the build).
extern const moduleDigest builtWindowModule;

/// Whether the open file fd is exactly the module described by want: the size
/// first, then the digest of its whole content. Reads fd from its start.
bool moduleMatches(int fd, const moduleDigest& want);

/// Loads the window module from windowModulePath() and makes the window.
/// None when there is no display, when the module is missing or is not the one
/// the build made (a damaged file is never mapped), or when the toolkit cannot
/// start; writes nothing. Main thread only. The module stays loaded for the
/// life of the process.
std::unique_ptr<view> newView();

/// The same with the module at modulePath, checked against builtWindowModule.
std::unique_ptr<view> newViewFrom(const std::string& modulePath);

}  // namespace velmora
