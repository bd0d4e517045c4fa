#pragma once
// Opens the setup window. The window toolkit lives only in a module of its own
// that is loaded on the first call, so the command line starts fast and runs
// where no toolkit is installed.
#include <memory>
#include <string>

#include "view.h"

namespace velmora {

/// The window module's entry point: makes the window (title "Velmora", 600 x 780,
/// no size hint, no developer tools), or returns null when no window can be
/// made, with the reason in why (the toolkit that cannot start, say). It runs
/// on the main thread; the caller owns the result.
using windowFactory = view* (*)(std::string& why);
/// The name under which the module exports its windowFactory (extern "C").
inline constexpr const char* windowFactorySymbol = "velmora_window_new";

/// Where newView looks for the module: the folder of the running executable,
/// joined with the module's file name. Empty when the executable's path cannot
/// be found.
std::string windowModulePath();

/// Loads the window module from windowModulePath() and makes the window.
/// None when there is no display, when the module is missing or cannot be
/// mapped whole (not a regular file, or segments past its end: such a file is
/// never handed to the dynamic loader), or when it cannot be loaded or the
/// toolkit cannot start; only in the last two cases is why set to the reason.
/// Writes nothing. Main thread only. The module stays loaded for the life of
/// the process.
std::unique_ptr<view> newView(std::string& why);

/// The same with the module at modulePath.
std::unique_ptr<view> newViewFrom(const std::string& modulePath, std::string& why);

}  // namespace velmora
