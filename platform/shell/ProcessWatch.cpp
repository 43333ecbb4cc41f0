/*
 * Follows processes on one detached thread that sleeps in epoll on their pidfds. Watch files each
 * object under a fresh key, which is also the data of its epoll event; when the pidfd becomes
 * readable, the thread drops the entry and then calls OnEnded. The map is shared by callers and
 * the thread, so lock_ guards it.
 */
#include "platform/shell/ProcessWatch.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

#include "platform/shell/ProcessObject.h"
#include "platform/win/Lock.h"

namespace plat {
namespace {

class ProcessWatch {
 public:
  bool Watch(const std::shared_ptr<ProcessObject>& process) {
    std::lock_guard guard(lock_);
    if (!Ready()) return false;
    // Keys start at 1, since 0 marks an unwatched object, and are not reused, so a late event
    // finds no entry.
    std::uint64_t key = ++lastKey_;
    epoll_event event{};
    event.events = EPOLLIN;
    event.data.u64 = key;
    // If the process has already ended, the thread wakes at once, but Drop waits for lock_ and so
    // finds the entry added below.
    if (epoll_ctl(epoll_, EPOLL_CTL_ADD, process->pidfd(), &event) != 0) return false;
    process->watchKey = key;
    Entry& entry = entries_[key];
    entry.seen = process;
    if (process->started()) entry.held = process;
    return true;
  }

  void Unwatch(std::uint64_t key, int pidfd) {
    std::lock_guard guard(lock_);
    // Once Drop has removed the key, there is nothing left to unregister.
    if (entries_.erase(key) > 0) epoll_ctl(epoll_, EPOLL_CTL_DEL, pidfd, nullptr);
  }

 private:
  struct Entry {
    std::shared_ptr<ProcessObject> held;  // started processes, until reaped
    std::weak_ptr<ProcessObject> seen;
  };

  // With the lock held: the epoll instance and its thread, made on first use.
  bool Ready() {
    if (epoll_ >= 0) return true;
    int epoll = epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0) return false;
    try {
      std::thread([this, epoll] { Run(epoll); }).detach();
    } catch (const std::system_error&) {
      close(epoll);
      return false;
    }
    epoll_ = epoll;
    return true;
  }

  // With the lock held: forgets an entry and stops polling its pidfd.
  std::shared_ptr<ProcessObject> Drop(std::uint64_t key) {
    auto it = entries_.find(key);
    if (it == entries_.end()) return nullptr;
    std::shared_ptr<ProcessObject> process = it->second.held ? it->second.held : it->second.seen.lock();
    if (process) epoll_ctl(epoll_, EPOLL_CTL_DEL, process->pidfd(), nullptr);
    entries_.erase(it);
    return process;
  }

  void Run(int epoll) {
    epoll_event events[16];
    for (;;) {
      int n = epoll_wait(epoll, events, 16, -1);
      if (n < 0 && errno != EINTR) return;
      for (int i = 0; i < n; ++i) {
        std::shared_ptr<ProcessObject> process;
        {
          std::lock_guard guard(lock_);
          process = Drop(events[i].data.u64);
        }
        // Runs without lock_, as does the release of a last reference after it: the destructor
        // calls UnwatchProcess, which takes lock_ itself.
        if (process) process->OnEnded();
      }
    }
  }

  plat::Lock lock_;
  int epoll_ = -1;
  std::uint64_t lastKey_ = 0;
  std::unordered_map<std::uint64_t, Entry> entries_;
};

// Never destroyed: its thread runs until the process ends.
ProcessWatch& Watch() {
  static auto* watch = new ProcessWatch;
  return *watch;
}

}  // namespace

bool WatchProcess(const std::shared_ptr<ProcessObject>& process) { return Watch().Watch(process); }
void UnwatchProcess(std::uint64_t key, int pidfd) { Watch().Unwatch(key, pidfd); }

}  // namespace plat
