/*
 * Gives a Linux tty the behaviour of a Windows COM handle: exclusive opening, DCB settings, read
 * and write time-outs, and waiting for line events. Open puts the tty in raw, non-blocking mode
 * and resets what was remembered of the port before it. Read and Write try the descriptor first
 * and poll only when it would block. WaitEvent compares the input queue and modem lines with what
 * it last saw, and consumes the txPending_ mark that Write leaves. The wake descriptor belongs to
 * the object, not to one open port.
 */
#include "platform/dev/SerialLine.h"

#include <fcntl.h>
#include <grp.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <optional>

#include "platform/win/Clock.h"

namespace plat::dev {
namespace {

// 0 stands for an unsupported rate, which ApplyLine refuses. It must not reach the termios calls,
// where speed 0 is B0 and means hang up.
speed_t BaudConstant(std::uint32_t baud) {
  switch (baud) {
    case 110: return B110;
    case 300: return B300;
    case 600: return B600;
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    case 230400: return B230400;
    case 460800: return B460800;
    case 921600: return B921600;
    default: return 0;
  }
}

// Searches BaudConstant in reverse, so both lists have to stay in step: a rate missing here could
// be set but would read back as 0.
std::uint32_t BaudValue(speed_t speed) {
  static constexpr std::uint32_t kRates[] = {110, 300, 600, 1200, 2400, 4800, 9600, 19200,
                                             38400, 57600, 115200, 230400, 460800, 921600};
  for (std::uint32_t rate : kRates)
    if (BaudConstant(rate) == speed) return rate;
  return 0;
}

int TickMs(int remaining) {
  // Rounded up, so a scaled tick of 0.4 ms becomes 1 ms and the polling loop does not spin. A
  // negative remaining means no deadline; otherwise the shorter wins, so 3 ms left against a tick
  // of 5 gives 3.
  int tick = static_cast<int>(
      std::chrono::ceil<std::chrono::milliseconds>(ScaledDuration(kPollTickMs)).count());
  tick = std::max(tick, 1);
  return remaining < 0 ? tick : std::min(tick, remaining);
}

void DefaultSink(const std::string& line) { std::fprintf(stderr, "trelm: %s\n", line.c_str()); }
DiagnosticSink g_sink = DefaultSink;

}  // namespace

void SetDiagnosticSink(DiagnosticSink sink) { g_sink = sink ? sink : DefaultSink; }
void Diagnose(const std::string& line) { g_sink(line); }

std::string AccessHint(const std::string& devicePath) {
  std::string group = "dialout";
  struct stat st{};
  if (::stat(devicePath.c_str(), &st) == 0) {
    if (const struct group* g = ::getgrgid(st.st_gid)) group = g->gr_name;
  }
  return "cannot open " + devicePath + ": permission denied; the port belongs to group '" + group +
         "': add the user to it (usermod -aG " + group +
         " <user>, then log in again) or install the udev rule 60-trelm-serial.rules, which "
         "grants the logged-in user the USB serial bridges of the cables (the driver helper installs it)";
}

SerialLine::SerialLine() { wakeFd_ = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC); }

SerialLine::~SerialLine() {
  Close();
  if (wakeFd_ >= 0) ::close(wakeFd_);
}

OpenResult SerialLine::Open(const std::string& devicePath) {
  Close();
  int fd = ::open(devicePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    switch (errno) {
      case ENOENT:
      case ENXIO:
      case ENODEV: return OpenResult::NotFound;
      case EACCES:
      case EPERM: Diagnose(AccessHint(devicePath)); return OpenResult::AccessDenied;
      case EBUSY: return OpenResult::Busy;
      default: return OpenResult::Failed;
    }
  }
  // Exclusive like a Windows COM handle; flock rather than TIOCEXCL, which would
  // also lock out a simulator or a test harness on the same tty.
  if (!::isatty(fd) || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // errno is read before close can overwrite it. A lock held elsewhere gives EWOULDBLOCK and so
    // Busy; a path that is no tty gives ENOTTY and so Failed.
    bool busy = errno == EWOULDBLOCK;
    ::close(fd);
    return busy ? OpenResult::Busy : OpenResult::Failed;
  }
  termios tio{};
  if (::tcgetattr(fd, &tio) != 0) {
    ::close(fd);
    return OpenResult::Failed;
  }
  // Raw always: frames carry 0x03 (INTR), 0x11/0x13 (XON/XOFF) and must not echo.
  ::cfmakeraw(&tio);
  tio.c_cflag |= CLOCAL | CREAD;
  tio.c_cflag &= ~CRTSCTS;
  tio.c_iflag &= ~(IXON | IXOFF | IXANY);
  // With VMIN 0 a read of an empty queue returns 0 even on a non-blocking descriptor,
  // which cannot be told from a hang-up; with 1 it fails with EAGAIN, and Read waits.
  tio.c_cc[VMIN] = 1;
  tio.c_cc[VTIME] = 0;
  if (::tcsetattr(fd, TCSANOW, &tio) != 0) {
    ::close(fd);
    return OpenResult::Failed;
  }
  // Assigned only after every step has succeeded, so a failed Open leaves the object closed.
  fd_ = fd;
  lastQueued_ = 0;
  // -1 here and the false countsKnown_ mean no baseline yet: the first look at the modem lines or
  // error counters only records them, and nothing from before the opening is reported.
  lastModem_ = -1;
  hungUp_ = false;
  txPending_ = false;
  countsKnown_ = false;
  return OpenResult::Ok;
}

void SerialLine::Close() {
  if (fd_ < 0) return;
  ::close(fd_);  // drops the flock with it
  fd_ = -1;
}

// Changes are gathered in tio and take effect in the one tcsetattr at the end, so an unsupported
// value returns false with the port's settings untouched.
bool SerialLine::ApplyLine(const DCB& dcb) {
  if (fd_ < 0) return false;
  speed_t speed = BaudConstant(dcb.BaudRate);
  if (speed == 0) return false;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  ::cfsetispeed(&tio, speed);
  ::cfsetospeed(&tio, speed);
  tio.c_cflag &= ~CSIZE;
  switch (dcb.ByteSize) {
    case 5: tio.c_cflag |= CS5; break;
    case 6: tio.c_cflag |= CS6; break;
    case 7: tio.c_cflag |= CS7; break;
    case 8: tio.c_cflag |= CS8; break;
    default: return false;
  }
  tio.c_cflag &= ~(PARENB | PARODD | CMSPAR);
  switch (dcb.Parity) {
    case NOPARITY: break;
    case ODDPARITY: tio.c_cflag |= PARENB | PARODD; break;
    case EVENPARITY: tio.c_cflag |= PARENB; break;
    // CMSPAR turns parity into a constant bit: PARODD then selects mark, its absence space.
    case MARKPARITY: tio.c_cflag |= PARENB | PARODD | CMSPAR; break;
    case SPACEPARITY: tio.c_cflag |= PARENB | CMSPAR; break;
    default: return false;
  }
  // termios knows one or two stop bits, so 1.5 is set as one and ReadLine later reports
  // ONESTOPBIT.
  if (dcb.StopBits == TWOSTOPBITS)
    tio.c_cflag |= CSTOPB;
  else if (dcb.StopBits == ONESTOPBIT || dcb.StopBits == ONE5STOPBITS)
    tio.c_cflag &= ~CSTOPB;
  else
    return false;
  return ::tcsetattr(fd_, TCSANOW, &tio) == 0;
}

bool SerialLine::ReadLine(DCB& dcb) const {
  if (fd_ < 0) return false;
  termios tio{};
  if (::tcgetattr(fd_, &tio) != 0) return false;
  dcb.BaudRate = BaudValue(::cfgetospeed(&tio));
  switch (tio.c_cflag & CSIZE) {
    case CS5: dcb.ByteSize = 5; break;
    case CS6: dcb.ByteSize = 6; break;
    case CS7: dcb.ByteSize = 7; break;
    default: dcb.ByteSize = 8; break;
  }
  if (!(tio.c_cflag & PARENB))
    dcb.Parity = NOPARITY;
  else if (tio.c_cflag & CMSPAR)
    dcb.Parity = (tio.c_cflag & PARODD) ? MARKPARITY : SPACEPARITY;
  else
    dcb.Parity = (tio.c_cflag & PARODD) ? ODDPARITY : EVENPARITY;
  dcb.StopBits = (tio.c_cflag & CSTOPB) ? TWOSTOPBITS : ONESTOPBIT;
  dcb.fBinary = 1;
  dcb.fParity = (tio.c_cflag & PARENB) ? 1 : 0;
  dcb.fOutxCtsFlow = dcb.fOutX = dcb.fInX = 0;
  return true;
}

int QueuedBytes(int fd) {
  pollfd p{fd, POLLIN, 0};
  ::poll(&p, 1, 0);
  int queued = 0;
  if (::ioctl(fd, FIONREAD, &queued) != 0) return -1;
  return queued;
}

int SerialLine::QueuedInput() const { return fd_ < 0 ? -1 : QueuedBytes(fd_); }

bool SerialLine::Gone() const {
  if (fd_ < 0) return false;
  int queued = 0;
  if (::ioctl(fd_, FIONREAD, &queued) == 0) return false;
  // A hung-up tty answers every query but a few with EIO.
  return errno == EIO || errno == ENXIO || errno == ENODEV;
}

// The driver's counters are running totals, so an error shows as a difference from the last call:
// frame going from 3 to 5 sets CE_FRAME once, and the next call, still at 5, reports nothing.
bool SerialLine::ReadErrors(LineErrors& out) {
  out.errors = 0;
  if (fd_ < 0) return false;
  serial_icounter_struct counts{};
  if (::ioctl(fd_, TIOCGICOUNT, &counts) != 0) return true;  // no counters: no errors known
  std::uint32_t now[4] = {static_cast<std::uint32_t>(counts.frame),
                          static_cast<std::uint32_t>(counts.overrun),
                          static_cast<std::uint32_t>(counts.parity),
                          static_cast<std::uint32_t>(counts.brk)};
  static constexpr std::uint32_t kBits[4] = {CE_FRAME, CE_OVERRUN, CE_RXPARITY, CE_BREAK};
  if (countsKnown_) {
    for (int i = 0; i < 4; ++i)
      if (now[i] != lastCounts_[i]) out.errors |= kBits[i];
  }
  std::copy(std::begin(now), std::end(now), lastCounts_);
  countsKnown_ = true;
  return true;
}

std::size_t SerialLine::Read(void* buffer, std::size_t count) {
  if (fd_ < 0 || count == 0) return 0;
  auto* out = static_cast<unsigned char*>(buffer);
  // A multiplier of 10 and a constant of 50 give a read of 8 bytes 130 ms. Without the immediate
  // case below, a sum of 0 means no total limit, not an instant end.
  const std::uint64_t totalMs = std::uint64_t{timeouts_.ReadTotalTimeoutMultiplier} * count +
                                timeouts_.ReadTotalTimeoutConstant;
  // MAXDWORD interval with no totals: return at once with what is queued.
  const bool immediate = timeouts_.ReadIntervalTimeout == 0xFFFFFFFFu && totalMs == 0;
  const ProgramDeadline total = totalMs ? ProgramDeadline::After(static_cast<std::int64_t>(totalMs)) : ProgramDeadline::Never();
  // The interval counts from the last byte, once one has come.
  const std::uint32_t interval = timeouts_.ReadIntervalTimeout;
  const bool gapEnds = interval != 0 && interval != 0xFFFFFFFFu;
  ProgramDeadline gap = ProgramDeadline::Never();
  std::size_t got = 0;
  while (got < count) {
    // Reading comes before the time checks, so bytes already queued are delivered even when the
    // time is up.
    ssize_t n = ::read(fd_, out + got, count - got);
    if (n > 0) {
      got += static_cast<std::size_t>(n);
      if (gapEnds) gap = ProgramDeadline::After(interval);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (n < 0 && errno != EAGAIN)) break;  // hang-up or I/O error
    if (immediate || total.Passed() || gap.Passed()) break;
    // A negative wait means no limit and must not win the minimum: no total limit and 20 ms of gap
    // give 20, and so do 80 and 20.
    int wait = total.PollMs();
    if (int g = gap.PollMs(); g >= 0) wait = wait < 0 ? g : std::min(wait, g);
    pollfd p{fd_, POLLIN, 0};
    std::optional<ClockWaiter> counted;
    if (wait >= 0) counted.emplace();
    int r = ::poll(&p, 1, wait);
    counted.reset();
    if (r < 0 && errno != EINTR) break;
    if (r > 0 && !(p.revents & POLLIN)) break;  // hang-up without data
  }
  return got;
}

// The count is what the kernel accepted, not what has gone out on the wire; a time-out or error
// part-way returns the bytes put so far.
std::size_t SerialLine::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0 || count == 0) return 0;
  const auto* in = static_cast<const unsigned char*>(buffer);
  const std::uint64_t totalMs = std::uint64_t{timeouts_.WriteTotalTimeoutMultiplier} * count +
                                timeouts_.WriteTotalTimeoutConstant;
  const ProgramDeadline deadline = totalMs ? ProgramDeadline::After(static_cast<std::int64_t>(totalMs)) : ProgramDeadline::Never();
  std::size_t put = 0;
  while (put < count) {
    ssize_t n = ::write(fd_, in + put, count - put);
    if (n > 0) {
      put += static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    if (deadline.Passed()) break;
    pollfd p{fd_, POLLOUT, 0};
    if (::poll(&p, 1, deadline.PollMs()) < 0 && errno != EINTR) break;
  }
  if (put) txPending_ = true;
  return put;
}

bool SerialLine::Purge(std::uint32_t purgeFlags) {
  if (fd_ < 0) return false;
  bool rx = purgeFlags & PURGE_RXCLEAR;
  bool tx = purgeFlags & PURGE_TXCLEAR;
  if (rx && tx) return ::tcflush(fd_, TCIOFLUSH) == 0;
  if (rx) return ::tcflush(fd_, TCIFLUSH) == 0;
  if (tx) return ::tcflush(fd_, TCOFLUSH) == 0;
  return true;  // the abort flags alone: nothing is ever pending here
}

bool SerialLine::SetModemBit(int bit, bool on) {
  if (fd_ < 0) return false;
  return ::ioctl(fd_, on ? TIOCMBIS : TIOCMBIC, &bit) == 0;
}

bool SerialLine::SetDtr(bool on) { return SetModemBit(TIOCM_DTR, on); }
bool SerialLine::SetRts(bool on) { return SetModemBit(TIOCM_RTS, on); }

bool SerialLine::SetBreak(bool on) {
  if (fd_ < 0) return false;
  return ::ioctl(fd_, on ? TIOCSBRK : TIOCCBRK) == 0;
}

// The eventfd keeps the wake until it is read, so one sent before WaitEvent starts to poll is not
// lost. Several unread wakes end a single wait.
void SerialLine::Wake() {
  if (wakeFd_ >= 0) {
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wakeFd_, &one, sizeof one);
  }
}

// 0 covers a time-out, a wake, a closed port and a failed poll alike. Events are looked for before
// the deadline, so a time-out of 0 still checks once.
std::uint32_t SerialLine::WaitEvent(std::uint32_t mask, int timeoutMs) {
  const ProgramDeadline deadline = ProgramDeadline::After(timeoutMs);  // negative: none
  for (;;) {
    if (fd_ < 0) return 0;
    // Clearing txPending_ gives one EV_TXEMPTY per run of writes; without it an idle port would
    // report it on every call.
    if ((mask & EV_TXEMPTY) && txPending_) {
      int pending = 0;
      if (::ioctl(fd_, TIOCOUTQ, &pending) == 0 && pending == 0) {
        txPending_ = false;
        return EV_TXEMPTY;
      }
    }
    if (mask & (EV_CTS | EV_DSR | EV_RLSD | EV_RING)) {
      int lines = 0;
      if (::ioctl(fd_, TIOCMGET, &lines) == 0) {
        // XOR marks lines that moved either way, so CTS rising and falling both give EV_CTS. The
        // new state is stored before the mask is applied, so a change not asked for is not
        // reported later.
        int changed = lastModem_ < 0 ? 0 : (lines ^ lastModem_);
        lastModem_ = lines;
        std::uint32_t events = 0;
        if (changed & TIOCM_CTS) events |= EV_CTS;
        if (changed & TIOCM_DSR) events |= EV_DSR;
        if (changed & TIOCM_CAR) events |= EV_RLSD;
        if (changed & TIOCM_RNG) events |= EV_RING;
        if (events & mask) return events & mask;
      }
    }
    // Report growth of the queue only: the bytes belong to whoever polls the port.
    int queued = QueuedInput();
    // When a reader takes bytes the mark falls with the queue: after 5 are reported and read it
    // drops to 0, and 2 new bytes count as growth. Left at 5, it would hide them.
    if (queued >= 0 && queued < lastQueued_) lastQueued_ = queued;
    if ((mask & EV_RXCHAR) && queued > lastQueued_) {
      lastQueued_ = queued;
      hungUp_ = false;
      return EV_RXCHAR;
    }
    if (deadline.Passed()) return 0;
    const int remaining = deadline.PollMs();
    // Unread bytes keep the tty readable; then only sleep a tick, or the loop spins.
    pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {fd_, static_cast<short>(queued > 0 ? 0 : POLLIN), 0}};
    // poll reports a hang-up even when no events are asked for, so the tty is left out altogether
    // in these states. The tick bounds the sleep because modem lines and the output queue do not
    // wake this poll.
    int nfds = (queued > 0 || hungUp_) ? 1 : 2;
    int r = ::poll(fds, nfds, TickMs(remaining));
    if (r < 0 && errno != EINTR) return 0;
    if (fds[0].revents & POLLIN) {
      std::uint64_t drained;
      [[maybe_unused]] ssize_t n = ::read(wakeFd_, &drained, sizeof drained);
      return 0;
    }
    // A hung-up tty polls readable too, with nothing to read.
    if (nfds == 2 && (fds[1].revents & (POLLHUP | POLLERR)) && QueuedInput() <= 0) {
      // Keeps EV_ERR to one report until bytes arrive or the port is opened again. If the mask
      // lacks EV_ERR, the loop goes on by ticks until another event, the deadline or a wake.
      hungUp_ = true;
      if (mask & EV_ERR) return EV_ERR;
    }
  }
}

}  // namespace plat::dev
