#include "script_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "posix.h"

namespace velmora {

fetched readScriptFile(const std::string& path, std::size_t limit) {
  // Non-blocking: opening a FIFO for reading would otherwise wait for a writer.
  const fd file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
  if (!file.valid()) return {"", failure("open", path, errno)};
  struct stat st{};
  if (::fstat(file.get(), &st) != 0) return {"", failure("stat", path, errno)};
  if (!S_ISREG(st.st_mode)) return {"", path + ": " + notRegular};
  const std::string tooBig = path + ": " + tooLong + std::to_string(limit);
  if (st.st_size < 0 || static_cast<unsigned long long>(st.st_size) > limit) return {"", tooBig};
  // The file may grow while it is read: reading stops once it holds more than
  // the limit.
  fetched out;
  out.body.reserve(static_cast<std::size_t>(st.st_size));
  char buf[65536];
  while (out.body.size() <= limit) {
    const ssize_t n = ::read(file.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {"", failure("read", path, errno)};
    if (n == 0) return out;
    out.body.append(buf, static_cast<std::size_t>(n));
  }
  return {"", tooBig};
}

}  // namespace velmora
