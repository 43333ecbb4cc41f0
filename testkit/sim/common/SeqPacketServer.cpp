/*
 * Plays a HID device over a Unix packet socket. Start makes the node, lists it in the device table
 * and starts one thread, whose loop accepts connections, passes their reports to the receiver and
 * closes those that ended. Broadcast may send from another thread; clientsLock_ guards the client
 * list between them. While the thread runs, only it closes descriptors: Unplug removes the node at
 * once but leaves the closing to the loop, and Stop closes after the join.
 */
#include "SeqPacketServer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace sim {

SeqPacketServer::~SeqPacketServer() { Stop(); }

bool SeqPacketServer::Start(const std::string& prefix, plat::dev::TableEntry entry, Receiver receiver) {
  sockaddr_un address{};
  if (!place_.empty()) {
    if (::mkdir(place_.c_str(), 0700) != 0 && errno != EEXIST) return false;
    folder_ = place_;
  } else {
    // The check below counts 16 bytes for the fixed part with its terminating zero, so base and
    // prefix together may take 92 of the 108.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::string base = runtime && *runtime ? runtime : "/tmp";
    // A socket's path must fit its address (108 bytes): below a long folder (a long
    // TMPDIR holds the tests' runtime folders) the device listens below /tmp.
    if (base.size() + prefix.size() + sizeof "/-XXXXXX/device" > sizeof address.sun_path) base = "/tmp";
    std::string pattern = base + "/" + prefix + "-XXXXXX";
    if (!::mkdtemp(pattern.data())) return false;
    folder_ = pattern;
  }
  socketPath_ = folder_ + "/device";
  // Strictly shorter, so the zeroed address keeps a terminating zero after the copy; a PlugInto
  // folder that is too long ends here.
  if (socketPath_.size() >= sizeof address.sun_path) return false;
  ::unlink(socketPath_.c_str());
  nodeRemoved_ = false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size());
  listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listenFd_, 16) < 0)
    return false;
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  if (wakeFd_ < 0) return false;
  entry.kind = plat::dev::TableKind::Hid;
  entry.path = socketPath_;
  registration_ = plat::dev::DeviceRegistration(entry);
  receiver_ = std::move(receiver);
  inputWatch_ = std::make_unique<InputWatch>([this] {
    std::lock_guard guard(clientsLock_);
    // A connection not yet taken, or a report not yet read.
    pollfd listening{listenFd_, POLLIN, 0};
    if (listenFd_ >= 0 && ::poll(&listening, 1, 0) > 0) return true;
    return std::any_of(clients_.begin(), clients_.end(), [](int fd) {
      int queued = 0;
      return ::ioctl(fd, FIONREAD, &queued) == 0 && queued > 0;
    });
  });
  unplug_ = false;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void SeqPacketServer::Wake() {
  std::uint64_t one = 1;
  if (wakeFd_ >= 0) (void)!::write(wakeFd_, &one, sizeof one);
}

void SeqPacketServer::Stop() {
  inputWatch_.reset();
  if (thread_.joinable()) {
    running_ = false;
    Wake();
    thread_.join();
  }
  CloseAll();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  // Works only on an empty folder, hence after CloseAll has removed the node.
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  folder_.clear();
}

void SeqPacketServer::Unplug() {
  {
    // The node goes now, so a device plugged into the same place at once has its own.
    std::lock_guard guard(clientsLock_);
    RemoveNode();
  }
  unplug_ = true;
  Wake();
}

void SeqPacketServer::RemoveNode() {
  // Unlinks at most once per Start: after Unplug another device may own this path, and the later
  // CloseAll must leave its node alone.
  if (listenFd_ >= 0 && !nodeRemoved_) ::unlink(socketPath_.c_str());
  nodeRemoved_ = true;
  registration_.Unregister();
}

void SeqPacketServer::CloseAll() {
  // The node goes before the open handles break, as with a device pulled out: whoever
  // sees a read fail and opens again finds nothing.
  std::lock_guard guard(clientsLock_);
  RemoveNode();
  if (listenFd_ >= 0) ::close(listenFd_);
  listenFd_ = -1;
  for (int fd : clients_) ::close(fd);
  clients_.clear();
}

int SeqPacketServer::Readers() const {
  std::lock_guard guard(clientsLock_);
  return static_cast<int>(clients_.size());
}

void SeqPacketServer::Broadcast(const std::vector<std::uint8_t>& report) {
  std::lock_guard guard(clientsLock_);
  // MSG_NOSIGNAL turns a send to a reader already gone into an error instead of a SIGPIPE, which
  // by default ends the process.
  for (int fd : clients_) ::send(fd, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void SeqPacketServer::Run() {
  std::uint8_t buffer[1024];
  while (running_) {
    // The order matters below: wake descriptor at 0, listener at 1 while open, then clients from
    // 2, or from 1 without a listener.
    std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    {
      std::lock_guard guard(clientsLock_);
      for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
    }
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    std::uint64_t drained;
    // The read zeroes the counter, so the next one fails with EAGAIN and ends the loop, however
    // many wakes came.
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {
    }
    const DeviceBusy busy;  // from taking the client's connections and reports to the answers
    if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) {
      const int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) {
        std::lock_guard guard(clientsLock_);
        clients_.push_back(fd);
      }
    }
    const std::size_t first = listenFd_ >= 0 ? 2 : 1;
    std::vector<int> closed;
    for (std::size_t i = first; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      // One report per client each round; poll returns at once if more are queued. The receiver
      // runs without clientsLock_, so it may call Broadcast.
      const ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        if (receiver_) receiver_(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closed.push_back(fds[i].fd);
      }
    }
    {
      std::lock_guard guard(clientsLock_);
      for (int fd : closed) {
        ::close(fd);
        clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
      }
    }
    if (unplug_) CloseAll();
  }
}

}  // namespace sim
