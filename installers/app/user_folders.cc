/*
 * Reads HOME and builds the product's Documents folder path on it, without touching the disk.
 */
#include "user_folders.h"

#include "paths.h"
#include "posix.h"

namespace velmora {

std::string home() { return envOr("HOME"); }

std::string docsDir() { return join(home(), "Documents", "Velmora"); }

}  // namespace velmora
