/*
 * Defines the build-time constants from macros the build supplies.
 */
#include "build_info.h"

namespace velmora {
const char* const site = VELMORA_SITE;
const char* const version = VELMORA_VERSION;
const char* const built = VELMORA_BUILT;
}  // namespace velmora
