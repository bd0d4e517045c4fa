#pragma once
// Opens the setup window. The window toolkit lives only in a module of its own
// that is loaded on the first call, so the command line starts fast and runs
// where no toolkit is installed.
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

/// Loads the window module from windowModulePath() and makes the window.
/// None when the module, the toolkit or a display is missing; writes nothing.
/// Main thread only. The module stays loaded for the life of the process.
std::unique_ptr<view> newView();

/// The same with the module at modulePath.
std::unique_ptr<view> newViewFrom(const std::string& modulePath);

}  // namespace velmora
