# Writes OUT, a C++ source that records the size and SHA-256 of the window
# module MODULE as the build made it; the loader refuses any other file.
# Run as: cmake -DMODULE=<file> -DOUT=<file.cc> -P module_digest.cmake
file(SIZE "${MODULE}" size)
file(SHA256 "${MODULE}" digest)
set(text "// Generated from the window module by module_digest.cmake; do not edit.
#include \"window_loader.h\"

namespace velmora {
const moduleDigest builtWindowModule = {${size}u, \"${digest}\"};
}  // namespace velmora
")
# Rewritten only when it changes, so the loader is recompiled only then.
file(WRITE "${OUT}.new" "${text}")
file(COPY_FILE "${OUT}.new" "${OUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUT}.new")
