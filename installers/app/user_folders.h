#pragma once
// The user's home folder and the product's folder under Documents.
#include <string>

namespace velmora {

/// The value of HOME, unchanged; "" when unset. Paths built on "" are relative.
std::string home();

/// join(home(), "Documents", "Velmora"); "Documents/Velmora" when HOME is empty.
/// Neither created nor tested.
std::string docsDir();

}  // namespace velmora
