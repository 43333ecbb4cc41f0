#include "HealthHidDouble.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/dev/hid/HidPaths.h"
#include "platform/win/CodePage.h"

namespace sim {

HealthHidDouble::HealthHidDouble(HealthKind kind) : device_(kind) {}

HealthHidDouble::~HealthHidDouble() { Stop(); }

bool HealthHidDouble::Start() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string pattern = std::string(runtime && *runtime ? runtime : "/tmp") + "/health-hid-XXXXXX";
  if (!::mkdtemp(pattern.data())) return false;
  folder_ = pattern;
  socketPath_ = folder_ + "/device";
  sockaddr_un address{};
  if (socketPath_.size() >= sizeof address.sun_path) return false;
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, socketPath_.c_str(), socketPath_.size());
  listenFd_ = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (listenFd_ < 0 || ::bind(listenFd_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::listen(listenFd_, 16) < 0)
    return false;
  wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  plat::dev::TableEntry entry;
  entry.kind = plat::dev::TableKind::Hid;
  entry.path = socketPath_;
  entry.friendlyName = device_.Kind() == HealthKind::Scale ? "Scale" : "Glucose meter";
  entry.vendorId = kVendorId;
  entry.productId = device_.Kind() == HealthKind::Scale ? kProductScale : kProductGlucose;
  registration_ = plat::dev::DeviceRegistration(entry);
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void HealthHidDouble::Stop() {
  if (thread_.joinable()) {
    running_ = false;
    std::uint64_t one = 1;
    (void)!::write(wakeFd_, &one, sizeof one);
    thread_.join();
  }
  CloseAll();
  if (wakeFd_ >= 0) ::close(wakeFd_);
  wakeFd_ = -1;
  if (!folder_.empty()) ::rmdir(folder_.c_str());
  folder_.clear();
}

void HealthHidDouble::Unplug() {
  {
    std::lock_guard guard(lock_);
    unplug_ = true;
  }
  std::uint64_t one = 1;
  (void)!::write(wakeFd_, &one, sizeof one);
}

void HealthHidDouble::CloseAll() {
  for (int fd : clients_) ::close(fd);
  clients_.clear();
  readers_ = 0;
  if (listenFd_ >= 0) {
    ::close(listenFd_);
    ::unlink(socketPath_.c_str());
  }
  listenFd_ = -1;
  registration_.Unregister();
}

std::wstring HealthHidDouble::InterfacePath() const {
  const std::uint16_t product = device_.Kind() == HealthKind::Scale ? kProductScale : kProductGlucose;
  return plat::Utf8ToWide(plat::dev::HidInterfacePath(kVendorId, product, socketPath_));
}

std::vector<Bytes> HealthHidDouble::Requests() const {
  std::lock_guard guard(lock_);
  return requests_;
}

void HealthHidDouble::ClearRequests() {
  std::lock_guard guard(lock_);
  requests_.clear();
}

void HealthHidDouble::InjectFault(HealthHidFault fault, int skip) {
  std::lock_guard guard(lock_);
  fault_ = fault;
  faultSkip_ = skip;
}

int HealthHidDouble::Readers() const { return readers_; }

void HealthHidDouble::SendRaw(const Bytes& report) {
  std::lock_guard guard(lock_);
  Broadcast(report);
}

Bytes HealthHidDouble::Report(const Bytes& bytes) {
  Bytes report(kReportSize, 0);
  report[0] = 0xA5;
  const std::size_t n = std::min(bytes.size(), kReportSize - 2);
  report[1] = static_cast<std::uint8_t>(n);
  std::copy_n(bytes.begin(), n, report.begin() + 2);
  return report;
}

void HealthHidDouble::Broadcast(const Bytes& report) {
  // A reader whose queue is full misses the report, as with hidraw.
  for (int fd : clients_) ::send(fd, report.data(), report.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void HealthHidDouble::Run() {
  std::uint8_t buffer[1024];
  while (running_) {
    std::vector<pollfd> fds = {{wakeFd_, POLLIN, 0}};
    if (listenFd_ >= 0) fds.push_back({listenFd_, POLLIN, 0});
    for (int fd : clients_) fds.push_back({fd, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    std::uint64_t drained;
    while (::read(wakeFd_, &drained, sizeof drained) > 0) {
    }
    if (listenFd_ >= 0 && (fds[1].revents & POLLIN)) {
      int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
      if (fd >= 0) clients_.push_back(fd);
    }
    const std::size_t first = listenFd_ >= 0 ? 2 : 1;
    std::vector<int> closed;
    for (std::size_t i = first; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = ::recv(fds[i].fd, buffer, sizeof buffer, MSG_DONTWAIT);
      if (n > 0) {
        Receive(buffer, static_cast<std::size_t>(n));
      } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
        closed.push_back(fds[i].fd);
      }
    }
    for (int fd : closed) {
      ::close(fd);
      clients_.erase(std::remove(clients_.begin(), clients_.end(), fd), clients_.end());
    }
    readers_ = static_cast<int>(clients_.size());
    bool unplug;
    {
      std::lock_guard guard(lock_);
      unplug = unplug_;
    }
    if (unplug) CloseAll();
  }
}

void HealthHidDouble::Receive(const std::uint8_t* report, std::size_t length) {
  if (length < 2 || report[0] != 0xA5) return;
  const std::size_t n = std::min<std::size_t>(report[1], length - 2);
  std::vector<Bytes> frames;
  {
    std::lock_guard guard(lock_);
    stream_.insert(stream_.end(), report + 2, report + 2 + n);
    for (;;) {
      auto start = std::find(stream_.begin(), stream_.end(), 0x10);
      stream_.erase(stream_.begin(), start);
      if (stream_.size() < 4 || stream_.size() < 4u + stream_[2]) break;
      frames.emplace_back(stream_.begin(), stream_.begin() + 4 + stream_[2]);
      stream_.erase(stream_.begin(), stream_.begin() + 4 + stream_[2]);
    }
  }
  for (const Bytes& frame : frames) Reply(frame);
}

void HealthHidDouble::Reply(const Bytes& frame) {
  Bytes reply = device_.Answer(frame);
  std::lock_guard guard(lock_);
  requests_.push_back(frame);
  HealthHidFault fault = HealthHidFault::None;
  if (fault_ != HealthHidFault::None && faultSkip_-- == 0) std::swap(fault, fault_);
  if (unplug_ || reply.empty() || fault == HealthHidFault::Silence) return;
  switch (fault) {
    case HealthHidFault::Gone:
      unplug_ = true;
      return;
    case HealthHidFault::ShortReport: {
      const Bytes whole = Report(reply);
      Broadcast(Bytes(whole.begin(), whole.begin() + 20));
      return;
    }
    case HealthHidFault::OversizedLength: {
      Bytes bad = Report(reply);
      bad[1] = 0xFF;
      Broadcast(bad);
      return;
    }
    case HealthHidFault::OversizedCount:
      reply[2] = 0xFF;
      break;
    default:
      break;
  }
  Broadcast(Report(reply));
}

}  // namespace sim
