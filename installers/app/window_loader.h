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
/// None when there is no display (why stays empty), or, with the reason in
/// why, when the module is missing, cannot be mapped whole or is damaged (not a
/// regular file, segments past its end, a dynamic section the loader could not
/// use: such a file is never handed to the dynamic loader), crashes or fails a
/// trial load in a child, cannot be loaded, or the toolkit cannot start. Every
/// reason about the module names it by its own path. Writes nothing. Main
/// thread only, before any other thread starts (the trial forks). The module
/// stays loaded for the life of the process.
std::unique_ptr<view> newView(std::string& why);

/// The same with the module at modulePath.
std::unique_ptr<view> newViewFrom(const std::string& modulePath, std::string& why);

}  // namespace velmora
