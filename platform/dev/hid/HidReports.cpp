/*
 * Moves whole HID reports to and from a hidraw node or a simulated device's Unix socket. Opening
 * decides which of the two it has and, for hidraw, reads the report descriptor to learn whether
 * the device numbers its reports. If it does not, each report read gets a zero ID byte in front,
 * so hidraw callers find an ID byte first either way. Reads return at once and callers wait for
 * input separately, while a write itself waits, up to a limit, when the queue is full.
 */
#include "platform/dev/hid/HidReports.h"

#include <fcntl.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"
#include "platform/dev/hid/HidPaths.h"

namespace plat::dev {
namespace {

bool HasNumberedReports(int fd) {
  int size = 0;
  // A device that cannot give its descriptor counts as unnumbered, so its reads get the added zero
  // ID byte.
  if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) return false;
  hidraw_report_descriptor desc{};
  desc.size = static_cast<std::uint32_t>(size);
  if (::ioctl(fd, HIDIOCGRDESC, &desc) < 0) return false;
  return DescriptorHasReportIds(desc.value, desc.size);
}

// How long a full device queue may hold up one report (program time).
constexpr std::int64_t kWriteWaitMs = 1000;

int ConnectSocket(const std::string& node) {
  sockaddr_un address{};
  if (node.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path, node.data(), node.size());
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // The connection is made while the socket still blocks; only then is it switched to
  // non-blocking, which Read relies on to report that nothing is waiting.
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
      ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK) < 0) {
    int saved = errno;
    ::close(fd);
    errno = saved == ECONNREFUSED ? ENOENT : saved;  // a stale socket file: the device is gone
    return -1;
  }
  return fd;
}

}  // namespace

bool DescriptorHasReportIds(const std::uint8_t* descriptor, std::size_t size) {
  for (std::size_t i = 0; i < size;) {
    const std::uint8_t prefix = descriptor[i];
    if (prefix == 0xFE) {  // long item: data size, tag, data
      if (i + 1 >= size) break;
      // Three header bytes plus the data size from the second byte lead to the next item.
      i += 3 + descriptor[i + 1];
      continue;
    }
    if ((prefix & 0xFC) == 0x84) return true;  // global item Report ID, any data size
    // The low two bits give the data size, with 3 meaning four bytes. Take 05 01 85 02: the prefix
    // 0x05 has one data byte, so i moves from 0 to 2, where 0x85 masked with 0xFC is 0x84 and a
    // Report ID is found.
    const std::size_t dataSize = (prefix & 3) == 3 ? 4 : (prefix & 3);
    i += 1 + dataSize;
  }
  return false;
}

HidReportChannel::~HidReportChannel() { Close(); }

HidOpenResult HidReportChannel::Open(const std::string& path) {
  Close();
  const std::string node = HidNodeFromPath(path);
  struct stat st{};
  if (node.empty() || ::stat(node.c_str(), &st) < 0) return errno == EACCES ? HidOpenResult::AccessDenied : HidOpenResult::NotFound;
  isSocket_ = S_ISSOCK(st.st_mode);
  int fd = isSocket_ ? ConnectSocket(node) : ::open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == EACCES || errno == EPERM) {
      Diagnose("cannot open " + node + ": permission denied; hidraw nodes belong to root unless a udev rule "
               "grants access: install 60-trelm-hid.rules (TAG+=\"uaccess\" for the maker's vendor id) and "
               "plug the device in again");
      return HidOpenResult::AccessDenied;
    }
    return errno == ENOENT || errno == ENODEV || errno == ENXIO ? HidOpenResult::NotFound : HidOpenResult::Failed;
  }
  fd_ = fd;
  prependReportId_ = !isSocket_ && S_ISCHR(st.st_mode) && !HasNumberedReports(fd);
  return HidOpenResult::Ok;
}

void HidReportChannel::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

HidReadResult HidReportChannel::Read(std::uint8_t* report, std::size_t capacity, std::size_t& received) {
  received = 0;
  if (fd_ < 0) return HidReadResult::Gone;
  std::uint8_t buffer[1024];
  ssize_t n = ::read(fd_, buffer, sizeof buffer);
  if (n < 0) {
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return HidReadResult::Empty;
    return HidReadResult::Gone;
  }
  if (n == 0) return HidReadResult::Gone;  // the peer closed its end
  std::size_t at = 0;
  if (prependReportId_ && capacity > 0) report[at++] = 0;
  // With an added ID byte, an 8-byte report fills a capacity of 9 exactly; with a capacity of 8
  // only its first 7 bytes fit and the last is dropped.
  const std::size_t room = capacity > at ? capacity - at : 0;
  const std::size_t take = std::min<std::size_t>(static_cast<std::size_t>(n), room);
  std::memcpy(report + at, buffer, take);
  received = at + take;
  return HidReadResult::Report;
}

bool HidReportChannel::WaitReadable(int timeoutMs) const {
  if (fd_ < 0) return false;
  pollfd p{fd_, POLLIN, 0};
  // A hang-up also counts as readable here; the next Read then reports the device gone.
  return ::poll(&p, 1, timeoutMs) > 0;
}

bool HidReportChannel::Write(const std::uint8_t* report, std::size_t length) {
  if (fd_ < 0 || length == 0) return false;
  // A report goes out whole or not at all; the ID byte stays in front for hidraw too.
  auto put = [&] { return isSocket_ ? ::send(fd_, report, length, MSG_NOSIGNAL) : ::write(fd_, report, length); };
  ssize_t n = put();
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
    const auto deadline = plat::ProgramDeadline::After(kWriteWaitMs);
    while (!deadline.Passed()) {
      pollfd p{fd_, POLLOUT, 0};
      const int r = ::poll(&p, 1, deadline.PollMs());
      if (r < 0 && errno != EINTR) break;
      // Neither a poll that timed out nor a signal ends the wait by itself; the loop goes back to
      // the deadline check.
      if (r <= 0) continue;
      n = put();
      if (!(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))) break;
    }
  }
  return n == static_cast<ssize_t>(length);
}

}  // namespace plat::dev
