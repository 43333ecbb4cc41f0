// The calling side: handles for windows of other processes and the forwarded calls.
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/ui/xproc/Wire.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/UiThreadRule.h"

namespace plat::ui::xproc {
namespace {

// Remote handles are odd, local ones multiples of four, so they never meet.
constexpr std::uintptr_t kRemoteBase = 0x7E5700000001u;

// A window of another process: the process that owns it and the handle value it has there. Both
// are needed, as two processes may use the same value.
struct Remote {
  pid_t pid;
  std::uint64_t handle;
};

std::mutex& RemotesLock() {
  static auto* m = new std::mutex;
  return *m;
}
// Entries are only ever appended. A remote handle encodes its index here, so removing or
// reordering entries would make handles already given out point to other windows.
std::vector<Remote>& Remotes() {
  static auto* v = new std::vector<Remote>;
  return *v;
}

// Finding the same window again gives the same handle, so handles can be compared. Index 0 becomes
// 0x7E5700000001 and index 2 becomes 0x7E5700000009: the shift keeps the low two bits at 01.
HWND HandleFor(pid_t pid, std::uint64_t handle) {
  std::lock_guard g(RemotesLock());
  auto& list = Remotes();
  size_t i = 0;
  while (i < list.size() && !(list[i].pid == pid && list[i].handle == handle)) ++i;
  if (i == list.size()) list.push_back({pid, handle});
  return reinterpret_cast<HWND>(kRemoteBase + (i << 2));
}

// The reverse of HandleFor: 0x7E5700000009 less the base is 8, a multiple of four, which gives
// index 2. The entry is copied out under the lock, because a later append may move the vector's
// storage.
bool RemoteOf(HWND hwnd, Remote& out) {
  auto v = reinterpret_cast<std::uintptr_t>(hwnd);
  if (v < kRemoteBase || ((v - kRemoteBase) & 3) != 0) return false;
  std::lock_guard g(RemotesLock());
  size_t i = (v - kRemoteBase) >> 2;
  if (i >= Remotes().size()) return false;
  out = Remotes()[i];
  return true;
}

// Unreachable means no connection could be made to the process; Failed means there was no socket
// to try with, or no valid reply came in time. Forward turns them into different error codes.
enum class Outcome { Answered, Unreachable, Failed };

// Waits for the reply; a thread that owns windows keeps serving what other threads
// send it meanwhile, as any of our waits does.
bool AwaitReply(int fd, int timeoutMs) {
  bool serve = QueueOf(GetCurrentThreadId()) != nullptr;
  // A negative time-out waits without end; the 0 stored for it is not looked at.
  std::uint64_t end = timeoutMs < 0 ? 0 : plat::ProgramMilliseconds() + static_cast<std::uint64_t>(timeoutMs);
  for (;;) {
    pollfd p{fd, POLLIN, 0};
    // The wait is cut into slices, short ones for a thread with windows so that messages sent to
    // it are not held up long. The deadline is checked after a slice, so even a time-out of 0
    // waits one slice for the reply.
    int n = poll(&p, 1, serve ? 20 : 200);
    // A closed connection ends the wait too; the recv in Call then finds no full reply and the
    // outcome is Failed.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
    if (serve) ServeSentMessages();
    if (timeoutMs >= 0 && plat::ProgramMilliseconds() >= end) return false;
  }
}

// Makes one connection per request. The socket type keeps message boundaries, so a single recv
// takes the whole reply, and only as much of the title as is used has to be sent.
Outcome Call(pid_t pid, const wire::Request& rq, int timeoutMs, wire::Reply& reply) {
  std::string folder = Folder();
  if (folder.empty()) return Outcome::Unreachable;
  std::string path = folder + "/" + std::to_string(pid) + ".sock";
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return Outcome::Unreachable;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return Outcome::Failed;
  Outcome out = Outcome::Failed;
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    // No one listens: the process ended without removing its socket.
    if (errno == ECONNREFUSED) unlink(path.c_str());
    out = Outcome::Unreachable;
  } else if (send(fd, &rq, offsetof(wire::Request, title) + rq.titleLength, MSG_NOSIGNAL) > 0 &&
             AwaitReply(fd, timeoutMs) && recv(fd, &reply, sizeof reply, 0) == static_cast<ssize_t>(sizeof reply) &&
             reply.magic == wire::kMagic) {
    out = Outcome::Answered;
  }
  close(fd);
  return out;
}

wire::Request NewRequest(wire::Op op, const Remote& r) {
  wire::Request rq{};
  rq.magic = wire::kMagic;
  rq.op = op;
  rq.hwnd = r.handle;
  return rq;
}

// Runs a request for a remote handle; false (with the error set) when it was not done.
bool Forward(HWND hwnd, wire::Request rq, int timeoutMs, LRESULT& result) {
  Remote r{};
  if (!RemoteOf(hwnd, r)) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return false;
  }
  // Callers build their request with an empty Remote; the window's handle in its own process is
  // filled in here.
  rq.hwnd = r.handle;
  wire::Reply reply{};
  Outcome o = Call(r.pid, rq, timeoutMs, reply);
  if (o != Outcome::Answered) {
    SetLastError(o == Outcome::Unreachable ? 1400 : 1460);  // gone, or no answer in time
    return false;
  }
  switch (reply.status) {
    case wire::Status::Ok: result = static_cast<LRESULT>(reply.result); return true;
    case wire::Status::Refused: SetLastError(5); return false;  // ERROR_ACCESS_DENIED
    case wire::Status::NoWindow: SetLastError(1400); return false;
    default: SetLastError(87); return false;  // ERROR_INVALID_PARAMETER
  }
}

// What is left until a deadline of program time, for a call's time-out.
int LeftUntil(std::uint64_t deadlineMs) {
  // A passed deadline must give 0, since a negative time-out would wait without end. The cap of 1
  // << 30 ms, about 12 days, keeps the value within an int.
  const std::uint64_t now = plat::ProgramMilliseconds();
  return now >= deadlineMs ? 0 : static_cast<int>(std::min<std::uint64_t>(deadlineMs - now, 1 << 30));
}

wire::Request MessageRequest(wire::Op op, UINT msg, WPARAM wp, LPARAM lp) {
  wire::Request rq = NewRequest(op, {});
  rq.msg = msg;
  rq.wp = static_cast<std::uint64_t>(wp);
  rq.lp = static_cast<std::int64_t>(lp);
  return rq;
}

}  // namespace

// Looks only at the table and asks no process, so it stays true after the window is gone; Exists
// asks the owner.
bool IsRemote(HWND hwnd) {
  Remote r{};
  return RemoteOf(hwnd, r);
}

HWND FindRemote(const std::wstring& title) {
  std::string folder = Folder();
  std::string utf8 = plat::WideToUtf8(title);
  // The limit counts UTF-8 bytes, not characters.
  if (folder.empty() || utf8.empty() || utf8.size() > wire::kMaxTitle) return nullptr;
  std::vector<pid_t> pids;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      char* end = nullptr;
      long pid = std::strtol(e->d_name, &end, 10);
      // "1234.sock" parses as 1234 with ".sock" left over; "." and ".." give 0 and drop out. This
      // process is skipped, as its windows are not remote.
      if (pid > 0 && end && std::strcmp(end, ".sock") == 0 && pid != getpid()) pids.push_back(static_cast<pid_t>(pid));
    }
    closedir(d);
  }
  wire::Request rq = NewRequest(wire::Op::Find, {});
  rq.titleLength = static_cast<std::uint32_t>(utf8.size());
  std::memcpy(rq.title, utf8.data(), utf8.size());
  for (pid_t pid : pids) {
    wire::Reply reply{};
    // A process that is gone, does not answer or lacks the window is passed over; the first match
    // in folder order wins.
    if (Call(pid, rq, 5000, reply) == Outcome::Answered && reply.status == wire::Status::Ok && reply.hwnd)
      return HandleFor(pid, reply.hwnd);
  }
  return nullptr;
}

// The steps share one deadline, each getting what the earlier ones left: with 6000 ms to go, a
// search that takes 1500 leaves 4500 for the message.
CopyAnswer AskRunningCopy(pid_t pid, const std::wstring& title, UINT msg, WPARAM wp, LPARAM lp,
                          std::uint64_t deadlineMs) {
  const std::string utf8 = plat::WideToUtf8(title);
  if (utf8.empty() || utf8.size() > wire::kMaxTitle) return CopyAnswer::kNoWindow;
  wire::Request find = NewRequest(wire::Op::Find, {});
  find.titleLength = static_cast<std::uint32_t>(utf8.size());
  std::memcpy(find.title, utf8.data(), utf8.size());
  wire::Reply reply{};
  switch (Call(pid, find, LeftUntil(deadlineMs), reply)) {
    case Outcome::Unreachable: return CopyAnswer::kNoWindow;
    case Outcome::Failed: return CopyAnswer::kNoAnswer;
    case Outcome::Answered: break;
  }
  if (reply.status != wire::Status::Ok || !reply.hwnd) return CopyAnswer::kNoWindow;
  const HWND window = HandleFor(pid, reply.hwnd);
  LRESULT result = 0;
  // A refused message, or a window that closed since the search, is reported as kNoAnswer too.
  if (!Forward(window, MessageRequest(wire::Op::Send, msg, wp, lp), LeftUntil(deadlineMs), result))
    return CopyAnswer::kNoAnswer;
  wire::Request show = NewRequest(wire::Op::Show, {});
  show.arg = SW_SHOW;
  // The message has been delivered by now, so the results of showing and raising the window do not
  // change the answer.
  Forward(window, show, LeftUntil(deadlineMs), result);
  Forward(window, NewRequest(wire::Op::Foreground, {}), LeftUntil(deadlineMs), result);
  return CopyAnswer::kAnswered;
}

// Returns 0 on failure, which may also be a window's real result; only delivered tells the two
// apart.
LRESULT Send(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, int timeoutMs, bool* delivered) {
  // The answer is the other program's window's to give.
  if (plat::rules::UiThreadWaitBreaks(timeoutMs))
    plat::rules::ReportUiThreadWait("a send of message " + std::to_string(msg) + " to a window of another program");
  LRESULT result = 0;
  bool ok = Forward(hwnd, MessageRequest(wire::Op::Send, msg, wp, lp), timeoutMs, result);
  if (delivered) *delivered = ok;
  return ok ? result : 0;
}

// Waits for the other process to confirm that it queued the message, not for the window to handle
// it.
BOOL Post(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = 0;
  return Forward(hwnd, MessageRequest(wire::Op::Post, msg, wp, lp), 5000, result) && result ? TRUE : FALSE;
}

BOOL Show(HWND hwnd, int cmd) {
  wire::Request rq = NewRequest(wire::Op::Show, {});
  rq.arg = cmd;
  LRESULT result = 0;
  return Forward(hwnd, rq, 5000, result) && result ? TRUE : FALSE;
}

BOOL Foreground(HWND hwnd) {
  LRESULT result = 0;
  return Forward(hwnd, NewRequest(wire::Op::Foreground, {}), 5000, result) && result ? TRUE : FALSE;
}

BOOL Enable(HWND hwnd, BOOL enable) {
  wire::Request rq = NewRequest(wire::Op::Enable, {});
  rq.arg = enable ? 1 : 0;
  LRESULT result = 0;
  // EnableWindow answers whether the window was disabled before.
  return Forward(hwnd, rq, 5000, result) && result ? TRUE : FALSE;
}

// Here the status alone decides, not the result. An owner that does not answer within 5 seconds
// gives FALSE as well.
BOOL Exists(HWND hwnd) {
  LRESULT result = 0;
  return Forward(hwnd, NewRequest(wire::Op::Exists, {}), 5000, result) ? TRUE : FALSE;
}

}  // namespace plat::ui::xproc
