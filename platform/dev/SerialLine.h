#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dev/CommTypes.h"

namespace plat::dev {

// The tick of every "poll again shortly" loop around a COM port, in program time.
// A Windows Sleep(1) lasts one timer tick (about 15.6 ms), and the reply windows of
// the device protocols were tuned against that; a 1 ms Linux sleep would shrink them.
constexpr int kPollTickMs = 16;

enum class OpenResult { Ok, NotFound, Busy, AccessDenied, Failed };

// Counters of line errors as ClearCommError reports them; ttys without the
// counter ioctl (pseudo-terminals) report none.
struct LineErrors {
  std::uint32_t errors = 0;  // CE_* bits since the last call
};

// The bytes a tty descriptor has to read, -1 when it cannot say (a hung-up tty). Bytes the
// driver has received wait in the tty's flip buffer until a kernel worker hands them to the
// line discipline, which a busy machine can put off; FIONREAD does not count them, so a
// zero-time poll hands them over first.
int QueuedBytes(int fd);

// One open tty in raw mode: the Linux side of a COM port. Not thread-safe except
// WaitEvent/Wake, which the reader thread uses while the owner reads and writes.
class SerialLine {
 public:
  SerialLine();
  ~SerialLine();
  SerialLine(const SerialLine&) = delete;
  SerialLine& operator=(const SerialLine&) = delete;

  // Opens the tty exclusively (flock) in raw mode. A refusal for lack of rights is
  // logged with what grants access.
  OpenResult Open(const std::string& devicePath);
  void Close();
  bool IsOpen() const { return fd_ >= 0; }
  int Fd() const { return fd_; }

  // Baud rate, data bits (5..8), parity (NOPARITY..), stop bits (ONESTOPBIT, TWOSTOPBITS).
  bool ApplyLine(const DCB& dcb);
  bool ReadLine(DCB& dcb) const;
  void SetTimeouts(const COMMTIMEOUTS& timeouts) { timeouts_ = timeouts; }
  const COMMTIMEOUTS& Timeouts() const { return timeouts_; }

  // Bytes waiting in the input queue, -1 when the tty cannot be asked.
  int QueuedInput() const;
  // True once the tty has been hung up (its device unplugged, a pseudo-terminal's master
  // closed): nothing will ever arrive on it again, and reads find end of file at once.
  bool Gone() const;
  bool ReadErrors(LineErrors& out);

  // Reads up to count bytes, waiting at most the read time-outs allow
  // (constant + multiplier * count; interval time-out between bytes when set).
  std::size_t Read(void* buffer, std::size_t count);
  // Writes count bytes within the write time-outs; returns what was written.
  std::size_t Write(const void* buffer, std::size_t count);

  bool Purge(std::uint32_t purgeFlags);
  bool SetDtr(bool on);
  bool SetRts(bool on);
  bool SetBreak(bool on);

  // Waits up to timeoutMs (program time) for one of the masked events: EV_RXCHAR when
  // the input queue has grown (bytes are never consumed here), EV_TXEMPTY when written
  // output has drained, EV_CTS/EV_DSR/EV_RLSD/EV_RING on modem-line changes, EV_ERR on a
  // hang-up. Returns 0 on time-out or Wake().
  std::uint32_t WaitEvent(std::uint32_t mask, int timeoutMs);
  void Wake();

 private:
  bool SetModemBit(int bit, bool on);

  int fd_ = -1;
  int wakeFd_ = -1;
  COMMTIMEOUTS timeouts_{};
  // Reader-thread state (WaitEvent); txPending_ is also set by Write.
  int lastQueued_ = 0;
  int lastModem_ = -1;
  bool hungUp_ = false;
  std::atomic<bool> txPending_{false};
  std::uint32_t lastCounts_[4] = {};
  bool countsKnown_ = false;
};

// The log line for a tty that cannot be opened for lack of rights: names the group
// that owns it (usually dialout) and the udev rule that grants access.
std::string AccessHint(const std::string& devicePath);

// Where platform/dev writes its diagnostic lines (standard error unless replaced).
using DiagnosticSink = void (*)(const std::string& line);
void SetDiagnosticSink(DiagnosticSink sink);
void Diagnose(const std::string& line);

}  // namespace plat::dev
