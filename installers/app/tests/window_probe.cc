// Opens the window in a fresh process and says by its exit status whether one
// was made: 0 none, 3 a window. Writes nothing itself, so any output it leaves
// came from the window layer or the toolkit.
#include "window_loader.h"

int main() {
  auto window = velmora::newView();
  if (!window) return 0;
  window->Destroy();
  return 3;
}
