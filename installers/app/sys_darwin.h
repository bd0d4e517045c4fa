#pragma once
// The operating-system services of the program on macOS, written against POSIX
// alone so that they build and run on any Unix: home and Documents folders,
// temporary folders, the shell command for a script, the system's opener, the
// interface language and the search for installed applications.
#include <string>
#include <vector>

#include "error.h"
#include "posix.h"

namespace velmora {

struct status;  // catalogue.h

/// The system's application folder. Every call that searches it takes it as a
/// parameter with this default, so tests can point it at a scratch folder.
inline constexpr const char* systemApps = "/Applications";
/// The system's opener, started by openURL.
inline constexpr const char* systemOpener = "/usr/bin/open";
/// The tool that reports the user's preferred languages, run by uiLang.
inline constexpr const char* systemDefaults = "/usr/bin/defaults";

/// The value of HOME, unchanged; "" when unset. Paths built on "" are relative.
std::string home();

/// join(home(), "Documents", "Velmora"); "Documents/Velmora" when HOME is empty.
/// Neither created nor tested.
std::string docsDir();

/// The outcome of tempDir: the new folder's path and its lock, or the error.
struct tempResult {
  std::string path;
  error err;
  /// The folder opened and holding an exclusive flock: the mark of a live
  /// run, for as long as any copy of it is open. Invalid where the file
  /// system has no flock (no tidy-up can lock, and so remove, the folder
  /// either).
  fd lock;
};

/// The error of tempDir for a parent that every user may write to and that
/// lacks the sticky bit; the parent's path follows it.
inline constexpr const char* unsafeTemp = "vaqtinchalik papkaga hamma yoza oladi, sticky bit esa yo‘q: ";

/// Creates a new, empty folder "velmora-setup-<random uint32>" with mode 0700
/// (umask applies) in TMPDIR, or "/tmp" when TMPDIR is empty; a parent that
/// every user may write to without the sticky bit is refused (unsafeTemp
/// followed by the parent as given), nothing made in it. A name clash draws
/// a new number, at most 10000 tries in all; any other failure ends at once with
/// a message naming the path ("mkdir /x/velmora-setup-12: No such file or
/// directory"). The new folder is locked (tempResult::lock); a folder that a
/// tidy-up (removeDeadTemps) took between its making and its locking is left
/// to it, and another name drawn. Removing the folder, before the lock goes, is
/// the caller's duty.
tempResult tempDir();

/// Removes, with everything in them, the tempDir folders of runs that have
/// ended without removing them (a killed program): in the parent that tempDir
/// uses, each real folder (not a link) of this user named "velmora-setup-"
/// and decimal digits whose lock can be taken at once. Folders of live runs
/// (locked), of other users, look-alike names and other entries are left as
/// they are; every failure is ignored.
void removeDeadTemps();

/// A prepared command, not started: the program to run and its whole argv
/// (argv[0] included). Working folder, standard input and environment are the
/// starter's business.
struct command {
  std::string program;
  std::vector<std::string> argv;
};

/// "/bin/bash" with argv {"/bin/bash", path}: no option, no command string.
command scriptCommand(const std::string& path);

/// Starts opener with target as its only argument, standard input, output and
/// error on /dev/null, and returns at once. Never waits for the opener, ignores
/// every failure and leaves no zombie: the opener is started by a short-lived
/// intermediate child, which is reaped at once, so the opener becomes init's.
void openURL(const std::string& target, const std::string& opener = systemOpener);

/// "cyr" or "lat": runs tool "read" "-g" "AppleLanguages" (standard input
/// /dev/null, standard error dropped), waits for it, and hands every language
/// tag in its output, in order, to uiLangOf. A missing or failing tool gives
/// whatever it printed, possibly nothing, so "lat".
std::string uiLang(const std::string& tool = systemDefaults);

/// True when one of the wildcard patterns ("Adobe InDesign*/*.app") matches an
/// entry in apps, then in join(home(), "Applications"), pattern by pattern.
/// "*" matches within one element, names compared byte for byte, dot names
/// included; a plain path matches any existing entry, a dangling link too.
/// Whatever cannot be read holds no match. Only the patterns are wildcards: the
/// two folders' paths are taken as they are, "[", "*", "?" and "\" included.
bool anyApp(const std::vector<std::string>& patterns, const std::string& apps = systemApps);

/// The three host tests: Microsoft Word; any of eight browsers; any of four
/// Adobe applications.
bool wordFound(const std::string& apps = systemApps);
bool browsersFound(const std::string& apps = systemApps);
bool adobeFound(const std::string& apps = systemApps);

/// The Word add-in's manifest below the home folder, tested first (links
/// followed, any kind of entry) as Installed; then Found = wordFound(apps).
/// ID empty, Default and Legacy false: the catalogue fills them. Include
/// catalogue.h to call it.
status detectWord(const std::string& apps = systemApps);

}  // namespace velmora
