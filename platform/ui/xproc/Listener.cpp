// The receiving side: one thread per process answers the requests of other programs, on
// the socket of the runtime folder the process's windows are published in now. A window
// another program disabled (the driver helper disables the client's while it runs) is
// enabled again when that program ends, however it ends, unless its enabled state changed
// since: the thread follows each such program through a pidfd.
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/Pidfd.h"
#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/ui/xproc/Wire.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"
#include "platform/win/Termination.h"

namespace plat::ui::xproc {
namespace {

std::string& SocketPath() {
  static auto* p = new std::string;
  return *p;
}

// The publishing, and the listening socket of the thread that answers.
plat::Lock& PublishLock() {
  static auto* m = new plat::Lock;
  return *m;
}
int g_listening = -1;

// A window of ours another program disabled, until that program ends.
struct Disabled {
  int pidfd;
  HWND window;
  std::uint64_t enableChanges;  // the window's, just after the disabling
};
plat::Lock& DisabledLock() {
  static auto* m = new plat::Lock;
  return *m;
}
std::vector<Disabled>& DisabledWindows() {  // under DisabledLock; any listening thread follows them
  static auto* v = new std::vector<Disabled>;
  return *v;
}

std::uint64_t EnableChanges(HWND h) {
  auto w = Lookup(h);
  Guard g(UiLock());
  return w ? w->enableChanges : 0;
}

// Enables the window unless something enabled or disabled it after `enableChanges`.
void EnableIfLeftSo(HWND h, std::uint64_t enableChanges) {
  if (IsWindow(h) && EnableChanges(h) == enableChanges) EnableWindow(h, TRUE);
}

// The peer's request to enable or disable `h` has been done: a disabling is followed
// until the peer ends, and any earlier one is no longer.
void NoteEnable(HWND h, bool enable, pid_t peer) {
  const std::uint64_t changes = EnableChanges(h);
  std::vector<int> dropped;
  bool gone = false;
  {
    std::lock_guard g(DisabledLock());
    std::erase_if(DisabledWindows(), [&](const Disabled& d) {
      if (d.window != h) return false;
      dropped.push_back(d.pidfd);
      return true;
    });
    if (!enable) {
      const int pidfd = pidfd_open(peer, 0);
      if (pidfd >= 0) DisabledWindows().push_back({pidfd, h, changes});
      gone = pidfd < 0;
    }
  }
  for (int fd : dropped) close(fd);
  // Ended already: nobody is left to enable it again.
  if (gone) EnableIfLeftSo(h, changes);
}

// The programs that disabled a window of ours and have ended since: their windows back.
void EnableForEnded(const std::vector<int>& ended) {
  std::vector<Disabled> due;
  {
    std::lock_guard g(DisabledLock());
    std::erase_if(DisabledWindows(), [&](const Disabled& d) {
      if (std::find(ended.begin(), ended.end(), d.pidfd) == ended.end()) return false;
      due.push_back(d);
      return true;
    });
  }
  for (const Disabled& d : due) {
    close(d.pidfd);
    EnableIfLeftSo(d.window, d.enableChanges);
  }
}

void RemoveSocket() {
  if (!SocketPath().empty()) unlink(SocketPath().c_str());
}

// Only this process's own titled top-level windows are reachable, and the search
// never asks other processes in turn.
HWND FindLocal(const std::wstring& title) {
  if (title.empty()) return nullptr;
  for (HWND h : TopLevelWindows()) {
    auto w = Lookup(h);
    Guard g(UiLock());
    if (w && !w->destroying && w->text == title) return h;
  }
  return nullptr;
}

HWND LocalTopLevel(std::uint64_t value) {
  HWND h = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(value));
  auto w = Lookup(h);
  Guard g(UiLock());
  if (!w || (w->style & WS_CHILD) || w->destroying) return nullptr;
  return h;
}

wire::Reply Answer(const wire::Request& rq, const ucred& cred) {
  const uid_t peer = cred.uid;
  wire::Reply r{wire::kMagic, wire::Status::Ok, 0, 0};
  if (peer != geteuid()) {
    r.status = wire::Status::Refused;
    return r;
  }
  if (rq.op == wire::Op::Find) {
    HWND h = FindLocal(plat::Utf8ToWide(std::string(rq.title, rq.titleLength)));
    if (!h) r.status = wire::Status::NoWindow;
    r.hwnd = reinterpret_cast<std::uintptr_t>(h);
    return r;
  }
  HWND h = LocalTopLevel(rq.hwnd);
  if (!h) {
    r.status = wire::Status::NoWindow;
    return r;
  }
  auto msg = static_cast<UINT>(rq.msg);
  auto wp = static_cast<WPARAM>(rq.wp);
  auto lp = static_cast<LPARAM>(rq.lp);
  switch (rq.op) {
    case wire::Op::Send:
      if (!Accepted(peer, msg, wp, lp)) r.status = wire::Status::Refused;
      else r.result = SendMessageW(h, msg, wp, lp);
      break;
    case wire::Op::Post:
      if (!Accepted(peer, msg, wp, lp)) r.status = wire::Status::Refused;
      else r.result = PostMessageW(h, msg, wp, lp);
      break;
    case wire::Op::Show:
      if (!AcceptedShow(rq.arg)) r.status = wire::Status::Refused;
      else r.result = ShowWindow(h, rq.arg);
      break;
    case wire::Op::Foreground: r.result = SetForegroundWindow(h); break;
    case wire::Op::Enable:
      r.result = EnableWindow(h, rq.arg ? TRUE : FALSE);
      NoteEnable(h, rq.arg != 0, cred.pid);
      break;
    case wire::Op::Exists: r.result = TRUE; break;
    default: r.status = wire::Status::BadRequest; break;
  }
  return r;
}

void ServeOne(int fd) {
  timeval tv{5, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ucred cred{};
  socklen_t len = sizeof cred;
  if (getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0) return;
  wire::Request rq{};
  ssize_t n = recv(fd, &rq, sizeof rq, MSG_TRUNC);
  wire::Reply r{wire::kMagic, wire::Status::BadRequest, 0, 0};
  constexpr auto head = static_cast<ssize_t>(offsetof(wire::Request, title));
  if (n >= head && n <= static_cast<ssize_t>(sizeof rq) && rq.magic == wire::kMagic &&
      rq.titleLength <= wire::kMaxTitle && n >= head + static_cast<ssize_t>(rq.titleLength))
    r = Answer(rq, cred);
  send(fd, &r, sizeof r, MSG_NOSIGNAL);
}

void Listen(int server) {
  for (;;) {
    // The socket, and the programs that disabled a window of ours.
    std::vector<pollfd> watched{{server, POLLIN, 0}};
    {
      std::lock_guard g(DisabledLock());
      for (const Disabled& d : DisabledWindows()) watched.push_back({d.pidfd, POLLIN, 0});
    }
    if (poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      close(server);
      return;
    }
    std::vector<int> ended;
    for (std::size_t i = 1; i < watched.size(); ++i)
      if (watched[i].revents != 0) ended.push_back(watched[i].fd);
    if (!ended.empty()) EnableForEnded(ended);
    if (watched[0].revents == 0) continue;
    int fd = accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EINTR || errno == ECONNABORTED) continue;
      close(server);  // shut down: a newer socket took over
      return;
    }
    ServeOne(fd);
    close(fd);
  }
}

}  // namespace

std::string Folder() {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (!runtime || !*runtime) return {};
  std::string folder = std::string(runtime) + "/trelm-windows";
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  struct stat st{};
  if (lstat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return folder;
}

void Publish() {
  std::lock_guard lock(PublishLock());
  std::string folder = Folder();
  if (folder.empty()) return;
  std::string path = folder + "/" + std::to_string(getpid()) + ".sock";
  // Published already, unless the runtime folder has changed or the socket was removed
  // meanwhile (a session's cleanup): others would not find this process's windows.
  struct stat st{};
  if (path == SocketPath() && lstat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode)) return;
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (path.size() >= sizeof addr.sun_path) return;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  unlink(path.c_str());  // left by an earlier process with our pid
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || chmod(path.c_str(), 0600) != 0 ||
      listen(fd, 16) != 0) {
    close(fd);
    return;
  }
  if (g_listening >= 0) shutdown(g_listening, SHUT_RDWR);  // its thread ends
  if (!SocketPath().empty() && SocketPath() != path) unlink(SocketPath().c_str());
  g_listening = fd;
  static std::once_flag atExit;
  std::call_once(atExit, [] {
    std::atexit(RemoveSocket);
    plat::AtForcedEnd(RemoveSocket);
  });
  SocketPath() = path;
  std::thread(Listen, fd).detach();
}

}  // namespace plat::ui::xproc
