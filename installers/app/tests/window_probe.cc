// Opens the window in a fresh process and says by its exit status whether one
// was made: 0 none, 3 a window. Writes nothing itself, so any output it leaves
// came from the window layer or the toolkit.
#include <string>

#include "window_loader.h"

int main() {
  std::string why;
  auto window = velmora::newView(why);
  if (!window) return 0;
  window->Destroy();
  return 3;
}
