#include "opener.h"

#include <fcntl.h>
#include <sys/types.h>

#include <system_error>
#include <thread>

#include "posix.h"

namespace velmora {

void openURL(const std::string& target, const std::string& opener) {
  spawner s;
  s.pipeDefault();
  s.open(0, "/dev/null", O_RDONLY);
  s.open(1, "/dev/null", O_WRONLY);
  s.open(2, "/dev/null", O_WRONLY);
  pid_t pid = -1;
  if (s.start(pid, opener, {opener, target})) return;
  // A detached thread collects the opener when it ends, so the caller never
  // waits and no zombie stays behind.
  try {
    std::thread([pid] { collect(pid); }).detach();
  } catch (const std::system_error&) {
    // No thread to be had: the opener stays a zombie until the program ends.
  }
}

}  // namespace velmora
