/*
 * Queues tasks by due time under one lock and runs them one after another on a single thread,
 * which the first task starts.
 */
#include "platform/ui/x11/TimeKeeper.h"

#include <pthread.h>

namespace plat::ui::x11 {

TimeKeeper::~TimeKeeper() {
  {
    std::lock_guard g(lock_);
    stop_ = true;
  }
  due_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void TimeKeeper::At(Clock::time_point at, std::function<void()> task) {
  {
    std::lock_guard g(lock_);
    tasks_.emplace(at, std::move(task));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
  }
  due_.notify_all();
}

void TimeKeeper::Run() {
  pthread_setname_np(pthread_self(), "trelm-x11-time");
  std::unique_lock g(lock_);
  while (!stop_) {
    if (tasks_.empty()) {
      due_.wait(g);
      continue;
    }
    auto first = tasks_.begin();
    if (Clock::now() < first->first) {
      // A task due earlier may arrive during the wait, so the loop looks up the first again.
      due_.wait_until(g, first->first);
      continue;
    }
    auto task = std::move(first->second);
    tasks_.erase(first);
    // Run without the lock, so a slow task holds up no caller of At.
    g.unlock();
    task();
    g.lock();
  }
}

}  // namespace plat::ui::x11
