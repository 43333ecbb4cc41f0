#include "PtyDevice.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "platform/dev/SerialLine.h"

namespace sim {

PtyDevice::PtyDevice() = default;

PtyDevice::~PtyDevice() { Stop(); }

bool PtyDevice::OpenPty() {
  int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0) return false;
  if (::grantpt(master) != 0 || ::unlockpt(master) != 0) {
    ::close(master);
    return false;
  }
  char name[128];
  if (::ptsname_r(master, name, sizeof name) != 0) {
    ::close(master);
    return false;
  }
  // Raw from the start: termios set on the master applies to the slave, so nothing the
  // device sends is echoed or eaten before the client has set its own mode.
  termios tio{};
  if (::tcgetattr(master, &tio) == 0) {
    ::cfmakeraw(&tio);
    ::tcsetattr(master, TCSANOW, &tio);
  }
  ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
  master_ = master;
  slavePath_ = name;
  // Every open of the slave is counted, however short: the client's opens are part of
  // what a test may check. Closes are watched too, or two opens in a row that have not
  // been read yet would come as one event.
  openWatch_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (openWatch_ >= 0) ::inotify_add_watch(openWatch_, name, IN_OPEN | IN_CLOSE);
  registration_ = plat::dev::DeviceRegistration(
      {plat::dev::TableKind::Serial, slavePath_, friendlyName_, comNumber_, 0, 0});
  return registration_.Registered();
}

void PtyDevice::ClosePty() {
  CountOpens();
  if (openWatch_ >= 0) ::close(openWatch_);
  openWatch_ = -1;
  registration_.Unregister();
  if (master_ >= 0) ::close(master_);
  master_ = -1;
}

bool PtyDevice::Start(unsigned comNumber, const std::string& friendlyName, Receiver receiver) {
  Stop();
  comNumber_ = comNumber;
  friendlyName_ = friendlyName;
  receiver_ = std::move(receiver);
  if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return false;
  {
    std::lock_guard guard(lock_);
    opens_ = 0;
    if (!OpenPty()) return false;
  }
  inputWatch_ = std::make_unique<InputWatch>([this] {
    // Held: the device is reading or writing, unless it waits for the client to make room.
    std::unique_lock guard(lock_, std::try_to_lock);
    if (!guard) return !BlockedOnClient();
    return master_ >= 0 && plat::dev::QueuedBytes(master_) > 0;
  });
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PtyDevice::Stop() {
  inputWatch_.reset();
  if (running_.exchange(false)) {
    [[maybe_unused]] ssize_t n = ::write(wake_[1], "x", 1);
    thread_.join();
  }
  std::lock_guard guard(lock_);
  ClosePty();
  for (int& fd : wake_) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
}

void PtyDevice::CountOpens() {
  if (openWatch_ < 0) return;
  alignas(inotify_event) char events[4096];
  for (ssize_t n; (n = ::read(openWatch_, events, sizeof events)) > 0;) {
    for (ssize_t at = 0; at < n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(events + at);
      if (e->mask & IN_OPEN) ++opens_;
      at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
    }
  }
}

int PtyDevice::Opens() {
  std::lock_guard guard(lock_);
  CountOpens();
  return opens_;
}

bool PtyDevice::Replug() {
  std::lock_guard guard(lock_);
  ClosePty();
  return OpenPty();
}

void PtyDevice::Unplug() {
  std::lock_guard guard(lock_);
  ClosePty();
}

void PtyDevice::Unlist() {
  std::lock_guard guard(lock_);
  registration_.Unregister();
}

bool PtyDevice::LineSettings(termios& out) {
  std::lock_guard guard(lock_);
  return master_ >= 0 && ::tcgetattr(master_, &out) == 0;
}

namespace {

// Names the descriptor a Send waits on for its lifetime.
class RoomWait {
 public:
  RoomWait(std::atomic<int>& waiting, int fd) : waiting_(waiting) { waiting_ = fd; }
  ~RoomWait() { waiting_ = -1; }
  RoomWait(const RoomWait&) = delete;
  RoomWait& operator=(const RoomWait&) = delete;

 private:
  std::atomic<int>& waiting_;
};

}  // namespace

bool PtyDevice::BlockedOnClient() const {
  // The descriptor stays open while a Send waits on it (it holds lock_); a Send that ends
  // meanwhile makes this look once at a descriptor no longer waited on, which at worst
  // keeps the device busy a moment longer.
  const int fd = roomWaitFd_;
  if (fd < 0) return false;
  pollfd p{fd, POLLOUT, 0};
  return ::poll(&p, 1, 0) >= 0 && !(p.revents & POLLOUT);
}

std::size_t PtyDevice::Send(const unsigned char* data, std::size_t length) {
  std::lock_guard guard(lock_);
  // A client may pause seconds before it reads (a meter's record poll waits 3 s after its
  // request): a busy machine can fill the line's buffer meanwhile, and the reply must not be cut.
  constexpr auto kPatience = std::chrono::seconds(5);
  std::size_t done = 0;
  auto lastProgress = std::chrono::steady_clock::now();
  while (master_ >= 0 && done < length) {
    ssize_t n = ::write(master_, data + done, length - done);
    if (n > 0) {
      done += static_cast<std::size_t>(n);
      lastProgress = std::chrono::steady_clock::now();
    } else if (n < 0 && errno == EAGAIN) {
      // Waiting for the client to read: the device is not busy meanwhile.
      const DeviceTakesTime waiting;
      const RoomWait counted(roomWaitFd_, master_);
      const auto waited = std::chrono::steady_clock::now() - lastProgress;
      if (waited >= kPatience) break;
      pollfd p{master_, POLLOUT, 0};
      const int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(kPatience - waited).count());
      if (::poll(&p, 1, left) <= 0) break;
      // A full queue with the slave closed reports a hang-up at once, not room: wait for
      // a reopen without spinning.
      if (!(p.revents & POLLOUT)) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } else if (n < 0 && errno == EINTR) {
      continue;
    } else {
      break;  // nobody on the slave side: the bytes are lost, as on a pulled cable
    }
  }
  return done;
}

void PtyDevice::Run() {
  unsigned char buffer[4096];
  while (running_) {
    int master;
    {
      std::lock_guard guard(lock_);
      master = master_;
    }
    pollfd fds[2] = {{wake_[0], POLLIN, 0}, {master, POLLIN, 0}};
    int r = ::poll(fds, master >= 0 ? 2 : 1, 50);
    if (r < 0 && errno != EINTR) break;
    if (fds[0].revents & POLLIN) continue;  // Stop() clears running_
    if (master < 0 || r <= 0) continue;
    if (fds[1].revents & POLLIN) {
      const DeviceBusy busy;  // from the read to the answer
      ssize_t n = -1;
      {
        std::lock_guard guard(lock_);
        if (master_ == master) n = ::read(master_, buffer, sizeof buffer);  // else replugged meanwhile
      }
      if (n > 0) {
        receiver_(buffer, static_cast<std::size_t>(n));
        continue;
      }
    }
    if (fds[1].revents & (POLLHUP | POLLERR)) {
      // The client closed the slave. Keep listening for the next open without spinning.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
}

}  // namespace sim
