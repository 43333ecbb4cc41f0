#include "platform/win/Sync.h"

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/CodePage.h"
#include "platform/win/Error.h"
#include "platform/win/Thread.h"
#include "platform/win/Wait.h"

namespace plat {
namespace {

class EventObject : public KernelObject {
 public:
  EventObject(bool manualReset, bool signaled) : manualReset_(manualReset), signaled_(signaled) {}
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD) const override { return signaled_; }
  bool Acquire(DWORD) override {
    if (!manualReset_) signaled_ = false;
    return false;
  }
  void Set(bool signaled) {
    std::lock_guard guard(KernelLock());
    signaled_ = signaled;
    if (signaled) NotifyWaitersLocked();
  }

 private:
  const bool manualReset_;
  bool signaled_;  // under KernelLock
};

class MutexObject;

// Mutexes a thread owns, so they are marked abandoned when the thread ends.
struct OwnedMutexes {
  std::vector<std::weak_ptr<MutexObject>> mutexes;
  ~OwnedMutexes();
};
thread_local OwnedMutexes t_owned;

class MutexObject : public KernelObject, public std::enable_shared_from_this<MutexObject> {
 public:
  ~MutexObject() override {
    if (announce_ >= 0) close(announce_);
  }
  bool IsWaitable() const override { return true; }
  bool IsSignaled(DWORD thread) const override { return owner_ == 0 || owner_ == thread; }
  bool Acquire(DWORD thread) override {
    if (owner_ == thread) {
      ++recursion_;
      return false;
    }
    owner_ = thread;
    recursion_ = 1;
    t_owned.mutexes.push_back(weak_from_this());
    bool abandoned = abandoned_;
    abandoned_ = false;
    return abandoned;
  }
  BOOL Release(DWORD thread) {
    std::lock_guard guard(KernelLock());
    if (owner_ != thread) {
      SetLastError(ERROR_NOT_OWNER);
      return FALSE;
    }
    if (--recursion_ == 0) {
      owner_ = 0;
      // Released on its owner's thread: that thread's list no longer needs it.
      auto& owned = t_owned.mutexes;
      std::erase_if(owned, [this](const std::weak_ptr<MutexObject>& weak) {
        auto mutex = weak.lock();
        return !mutex || mutex.get() == this;
      });
      NotifyWaitersLocked();
    }
    return TRUE;
  }
  // With the lock held, when the owning thread ends.
  void Abandon(DWORD thread) {
    if (owner_ != thread) return;
    owner_ = 0;
    recursion_ = 0;
    abandoned_ = true;
    NotifyWaitersLocked();
  }
  void SetAnnouncement(int fd) { announce_ = fd; }

 private:
  DWORD owner_ = 0;  // these three under KernelLock
  int recursion_ = 0;
  bool abandoned_ = false;
  int announce_ = -1;
};

OwnedMutexes::~OwnedMutexes() {
  DWORD self = GetCurrentThreadId();
  std::lock_guard guard(KernelLock());
  for (auto& weak : mutexes)
    if (auto mutex = weak.lock()) mutex->Abandon(self);
}

// The abstract socket address that announces a named mutex in this session: $XDG_RUNTIME_DIR
// (per user and login, as Windows' session namespace), else the user. Its length.
socklen_t NameAddress(const std::wstring& name, sockaddr_un& address) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  std::string session = runtime && *runtime ? runtime : "/uid-" + std::to_string(getuid());
  std::string id = "trelm" + session + "/mutex/" + WideToUtf8(name);
  address = sockaddr_un{};
  address.sun_family = AF_UNIX;
  if (id.size() > sizeof(address.sun_path) - 1) {
    std::size_t hash = std::hash<std::string>{}(id);
    id = "trelm/mutex#" + std::to_string(hash);
  }
  std::memcpy(address.sun_path + 1, id.data(), id.size());
  return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + id.size());
}

// Tells other processes of this session that a named mutex exists: the abstract socket
// name is freed by the kernel when the process ends, however it ends. It listens (and
// never accepts), so another process can tell who holds it from a connection's
// credentials; each such question stays in its queue for as long as it holds the name,
// so the queue is the longest the system allows (a full one answers no more questions). Returns the fd (>= 0) when this process is the first, -1 when another
// process holds the name, -2 when the name cannot be announced.
int AnnounceName(const std::wstring& name) {
  sockaddr_un address;
  const socklen_t length = NameAddress(name, address);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -2;
  if (bind(fd, reinterpret_cast<sockaddr*>(&address), length) == 0) {
    listen(fd, SOMAXCONN);
    return fd;
  }
  int error = errno;
  close(fd);
  return error == EADDRINUSE ? -1 : -2;
}

// Named events and mutexes of this process.
std::mutex g_namesLock;
std::map<std::wstring, std::weak_ptr<KernelObject>>& Names() {
  static auto* names = new std::map<std::wstring, std::weak_ptr<KernelObject>>;
  return *names;
}

// Creates or opens a named object of type T. `make` builds a new one and reports
// whether it already existed elsewhere.
template <typename T, typename Make>
HANDLE CreateNamed(LPCWSTR name, Make make) {
  std::shared_ptr<T> object;
  bool existed = false;
  if (name && *name) {
    std::lock_guard guard(g_namesLock);
    auto& slot = Names()[name];
    if (auto existing = slot.lock()) {
      object = std::dynamic_pointer_cast<T>(existing);
      if (!object) {
        SetLastError(ERROR_INVALID_HANDLE);  // the name belongs to an object of another kind
        return nullptr;
      }
      existed = true;
    } else {
      object = make(name, &existed);
      slot = object;
    }
  } else {
    object = make(nullptr, &existed);
  }
  HANDLE handle = NewHandle(object);
  SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
  return handle;
}

std::wstring WideName(LPCSTR name) { return name ? GbkToWide(name) : std::wstring(); }

}  // namespace
}  // namespace plat

HANDLE CreateEventW(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCWSTR name) {
  return plat::CreateNamed<plat::EventObject>(name, [&](LPCWSTR, bool*) {
    return std::make_shared<plat::EventObject>(manualReset, initialState);
  });
}

HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name) {
  std::wstring wide = plat::WideName(name);
  return CreateEventW(attributes, manualReset, initialState, name ? wide.c_str() : nullptr);
}

BOOL SetEvent(HANDLE handle) {
  auto event = plat::HandleObjectOrFail<plat::EventObject>(handle);
  if (!event) return FALSE;
  event->Set(true);
  return TRUE;
}

BOOL ResetEvent(HANDLE handle) {
  auto event = plat::HandleObjectOrFail<plat::EventObject>(handle);
  if (!event) return FALSE;
  event->Set(false);
  return TRUE;
}

HANDLE CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCWSTR name) {
  bool created = false;
  HANDLE handle = plat::CreateNamed<plat::MutexObject>(name, [&](LPCWSTR newName, bool* existed) {
    auto mutex = std::make_shared<plat::MutexObject>();
    if (newName) {
      int fd = plat::AnnounceName(newName);
      *existed = fd == -1;
      mutex->SetAnnouncement(fd);
    }
    created = !*existed;
    return mutex;
  });
  // Only the creator of a mutex gets the initial ownership.
  if (handle && initialOwner && created) {
    DWORD error = GetLastError();
    WaitForSingleObject(handle, 0);
    SetLastError(error);
  }
  return handle;
}

pid_t plat::NamedMutexHolder(const std::wstring& name) {
  sockaddr_un address;
  const socklen_t length = plat::NameAddress(name, address);
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return 0;
  // The holder never accepts: the connection waits in its queue until it ends, and the
  // kernel tells whose queue it is.
  pid_t holder = 0;
  ucred cred{};
  socklen_t size = sizeof cred;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
      getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &size) == 0 && cred.uid == geteuid())
    holder = cred.pid;
  close(fd);
  return holder;
}

int plat::HoldSessionName(const std::wstring& name) { return plat::AnnounceName(name); }

bool plat::SessionNameHeld(const std::wstring& name) {
  sockaddr_un address;
  const socklen_t length = plat::NameAddress(name, address);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  // Taken into its holder's queue, which it never accepts from; a queue full of such
  // questions is held all the same.
  const bool held = connect(fd, reinterpret_cast<sockaddr*>(&address), length) == 0 || errno == EAGAIN;
  close(fd);
  return held;
}

HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name) {
  std::wstring wide = plat::WideName(name);
  return CreateMutexW(attributes, initialOwner, name ? wide.c_str() : nullptr);
}

BOOL ReleaseMutex(HANDLE handle) {
  auto mutex = plat::HandleObjectOrFail<plat::MutexObject>(handle);
  return mutex ? mutex->Release(GetCurrentThreadId()) : FALSE;
}

void InitializeCriticalSection(LPCRITICAL_SECTION section) {
  pthread_mutexattr_t attributes;
  pthread_mutexattr_init(&attributes);
  pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
  pthread_mutex_init(&section->mutex, &attributes);
  pthread_mutexattr_destroy(&attributes);
}

BOOL InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION section, DWORD) {
  InitializeCriticalSection(section);
  return TRUE;
}

void EnterCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_lock(&section->mutex); }
BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section) { return pthread_mutex_trylock(&section->mutex) == 0; }
void LeaveCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_unlock(&section->mutex); }
void DeleteCriticalSection(LPCRITICAL_SECTION section) { pthread_mutex_destroy(&section->mutex); }

LONG InterlockedIncrement(LONG volatile* value) { return __atomic_add_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedDecrement(LONG volatile* value) { return __atomic_sub_fetch(value, 1, __ATOMIC_SEQ_CST); }
LONG InterlockedExchange(LONG volatile* target, LONG value) { return __atomic_exchange_n(target, value, __ATOMIC_SEQ_CST); }
LONG InterlockedCompareExchange(LONG volatile* target, LONG exchange, LONG comparand) {
  __atomic_compare_exchange_n(target, &comparand, exchange, false, __ATOMIC_SEQ_CST, __ATOMIC_SEQ_CST);
  return comparand;
}
