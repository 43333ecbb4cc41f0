#pragma once
// One thread follows every process object: it waits on their pidfds with epoll and
// tells an object when its process has ended.
#include <cstdint>
#include <memory>

namespace plat {

class ProcessObject;

// Follows a process until it ends. A started process is kept alive by the watch until
// it has been reaped; an opened one must be dropped with UnwatchProcess before it
// goes. False when the watch cannot be set up (no thread or epoll instance).
bool WatchProcess(const std::shared_ptr<ProcessObject>& process);
void UnwatchProcess(std::uint64_t key, int pidfd);

}  // namespace plat
