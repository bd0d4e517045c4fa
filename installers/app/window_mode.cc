#include "window_mode.h"

namespace velmora {

// No window layer is linked yet: the program behaves as where no window can be
// made, ending at once without a word.
void windowMode() {}

}  // namespace velmora
