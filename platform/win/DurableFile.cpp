/*
 * Writes a whole file through POSIX calls and reports success only when all bytes are written and
 * synced and the descriptor has closed without error.
 */
#include "platform/win/DurableFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace plat {

bool WriteDurably(const std::string& path, std::string_view bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && ::fsync(fd) == 0;
  // close stands to the left of && so that the descriptor is released even when ok is false.
  return ::close(fd) == 0 && ok;
}

}  // namespace plat
