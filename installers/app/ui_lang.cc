/*
 * Reads the output of the language tool through a pipe, reaps the child, and maps the tags it
 * printed to an alphabet; a failed pipe or start leaves the output empty, which still goes through
 * the same mapping.
 */
#include "ui_lang.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

#include "lang.h"
#include "posix.h"

namespace velmora {

std::string uiLang(const std::string& tool) {
  std::string out;
  fd readEnd, writeEnd;
  if (!cloexecPipe(readEnd, writeEnd)) {
    spawner s;
    s.pipeDefault();
    s.open(0, "/dev/null", O_RDONLY);
    s.dup(writeEnd.get(), 1);
    s.open(2, "/dev/null", O_WRONLY);
    pid_t pid = -1;
    const error started = s.start(pid, tool, {tool, "read", "-g", "AppleLanguages"});
    writeEnd.reset();  // the child holds its own copy; EOF comes when it ends
    if (!started) {
      char buf[4096];
      for (;;) {
        // Reads until end of file or an error, retrying reads cut short by a signal.
        const ssize_t n = ::read(readEnd.get(), buf, sizeof buf);
        if (n > 0) {
          out.append(buf, static_cast<size_t>(n));
        } else if (n < 0 && errno == EINTR) {
          continue;
        } else {
          break;
        }
      }
      collect(pid);
    }
  }
  return uiLangOf(languageTags(out));
}

}  // namespace velmora
