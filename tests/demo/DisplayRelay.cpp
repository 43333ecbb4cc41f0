#include "DisplayRelay.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace demo {
namespace {

// The socket of display number `number`: the abstract name the X libraries try first, or
// the file.
sockaddr_un DisplayAddress(int number, bool abstract, socklen_t& length) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
  char* into = address.sun_path + (abstract ? 1 : 0);
  std::memcpy(into, path.c_str(), path.size() + 1);
  length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + path.size() + (abstract ? 0 : 1));
  return address;
}

int ConnectTo(int number) {
  for (const bool abstract : {false, true}) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    socklen_t length = 0;
    const sockaddr_un address = DisplayAddress(number, abstract, length);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    ::close(fd);
  }
  return -1;
}

// Passes what `from` has to `to`; false when either has ended.
bool Pass(int from, int to) {
  char buffer[65536];
  const ssize_t n = ::recv(from, buffer, sizeof buffer, 0);
  if (n <= 0) return n < 0 && errno == EINTR;
  for (ssize_t sent = 0; sent < n;) {
    const ssize_t put = ::send(to, buffer + sent, static_cast<std::size_t>(n - sent), MSG_NOSIGNAL);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    sent += put;
  }
  return true;
}

}  // namespace

DisplayRelay::~DisplayRelay() {
  if (thread_.joinable()) {
    {
      std::lock_guard g(lock_);
      stopping_ = true;
    }
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
      // An eventfd this far from its limit takes it.
    }
    thread_.join();
  }
  for (const Pair& pair : pairs_) {
    ::close(pair.program);
    ::close(pair.server);
  }
  if (listener_ >= 0) ::close(listener_);
  if (wake_ >= 0) ::close(wake_);
}

bool DisplayRelay::Start(const std::string& target, std::string& error) {
  if (target.size() < 2 || target[0] != ':') {
    error = "no display to relay: \"" + target + "\"";
    return false;
  }
  target_ = target;
  listener_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  wake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (listener_ < 0 || wake_ < 0) {
    error = std::string("no socket for the relay: ") + std::strerror(errno);
    return false;
  }
  // Far above the numbers the tests' servers take.
  for (int number = 4000; number < 5000 && name_.empty(); ++number) {
    socklen_t length = 0;
    const sockaddr_un address = DisplayAddress(number, true, length);
    if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), length) == 0) name_ = ":" + std::to_string(number);
  }
  if (name_.empty() || ::listen(listener_, 8) != 0) {
    error = "no free display number for the relay";
    return false;
  }
  thread_ = std::thread([this] { Run(); });
  return true;
}

void DisplayRelay::RefuseWrites() {
  std::lock_guard g(lock_);
  refused_ = true;
  // What a program wrote before still reaches the server, so that none of its requests is
  // lost and none waits for an answer for ever; only its writes from now on fail.
  for (const Pair& pair : pairs_) {
    ::shutdown(pair.program, SHUT_RD);
    while (Pass(pair.program, pair.server)) {
    }
  }
}

void DisplayRelay::Accept() {
  Pair pair;
  pair.program = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
  if (pair.program < 0) return;
  pair.server = ConnectTo(std::stoi(target_.substr(1)));
  if (pair.server < 0) {
    ::close(pair.program);
    return;
  }
  if (refused_) ::shutdown(pair.program, SHUT_RD);
  pairs_.push_back(pair);
}

void DisplayRelay::Run() {
  for (;;) {
    std::vector<pollfd> fds;
    {
      std::lock_guard g(lock_);
      if (stopping_) return;
      fds.push_back({listener_, POLLIN, 0});
      fds.push_back({wake_, POLLIN, 0});
      // A program's connection that takes nothing more is watched only for its end.
      for (const Pair& pair : pairs_) {
        fds.push_back({pair.program, static_cast<short>(refused_ ? 0 : POLLIN), 0});
        fds.push_back({pair.server, POLLIN, 0});
      }
    }
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    std::lock_guard g(lock_);
    if (fds[1].revents & POLLIN) {
      std::uint64_t count = 0;
      if (::read(wake_, &count, sizeof count) < 0) {
        // Nothing to take: another wake came first.
      }
    }
    // Only this thread adds or drops pairs: those polled are the first ones, in order.
    std::vector<Pair> kept;
    for (std::size_t i = 0; i < pairs_.size(); ++i) {
      const Pair& pair = pairs_[i];
      bool open = true;
      if (2 + 2 * i < fds.size()) {
        const pollfd& program = fds[2 + 2 * i];
        const pollfd& server = fds[3 + 2 * i];
        if (program.revents & (POLLHUP | POLLERR)) open = false;
        else if ((program.revents & POLLIN) && !refused_) open = Pass(pair.program, pair.server);
        if (open && (server.revents & (POLLIN | POLLHUP | POLLERR))) open = Pass(pair.server, pair.program);
      }
      if (open) {
        kept.push_back(pair);
      } else {
        ::close(pair.program);
        ::close(pair.server);
      }
    }
    pairs_ = std::move(kept);
    if (fds[0].revents & POLLIN) Accept();
  }
}

}  // namespace demo
