#include "platform/win/SharedClock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <thread>

#include "platform/win/Clock.h"

namespace plat {
namespace {

constexpr std::uint32_t kMagic = 0x4b4c4354;  // "TCLK"

// The file's contents, in memory both processes map.
struct SharedState {
  std::atomic<std::uint32_t> sequence;  // futex word: moves at every publication
  std::atomic<std::uint32_t> ended;
  std::atomic<std::uint64_t> programMs;
  std::atomic<std::uint32_t> magic;  // set last: the rest is there
};
static_assert(std::atomic<std::uint64_t>::is_always_lock_free && std::atomic<std::uint32_t>::is_always_lock_free,
              "shared between processes");

// How long a follower waits before it looks at the file again without being woken.
constexpr long kFollowerLookNs = 100'000'000;

std::uint32_t* FutexWord(SharedState& state) { return reinterpret_cast<std::uint32_t*>(&state.sequence); }

void WakeFollowers(SharedState& state) {
  ::syscall(SYS_futex, FutexWord(state), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
}

void WaitForPublication(SharedState& state, std::uint32_t seen) {
  const timespec look{0, kFollowerLookNs};
  ::syscall(SYS_futex, FutexWord(state), FUTEX_WAIT, seen, &look, nullptr, 0);
}

SharedState* Map(int fd) {
  void* map = ::mmap(nullptr, sizeof(SharedState), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  return map == MAP_FAILED ? nullptr : static_cast<SharedState*>(map);
}

}  // namespace

struct ClockPublisher::Page {
  explicit Page(SharedState* mapped) : state(mapped) {}
  ~Page() { ::munmap(state, sizeof(SharedState)); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;
  SharedState* const state;
};

ClockPublisher::ClockPublisher(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  SharedState* state = ::ftruncate(fd, sizeof(SharedState)) == 0 ? Map(fd) : nullptr;
  if (!state) error_ = path + ": " + std::strerror(errno);
  ::close(fd);
  if (!state) return;
  new (state) SharedState{};
  state->programMs.store(ProgramMilliseconds());
  state->magic.store(kMagic);
  page_ = std::make_shared<Page>(state);
  // The listener keeps the page mapped: a change under way may call it once more after
  // this publisher is gone.
  listener_ = OnClockChange([page = page_] {
    SharedState& s = *page->state;
    if (s.ended.load()) return;
    s.programMs.store(ProgramMilliseconds());
    s.sequence.fetch_add(1);
    WakeFollowers(s);
  });
}

ClockPublisher::~ClockPublisher() {
  if (!page_) return;
  RemoveClockListener(listener_);
  SharedState& s = *page_->state;
  s.ended.store(1);
  s.sequence.fetch_add(1);
  WakeFollowers(s);
}

bool FollowClockFromEnvironment() {
  const char* path = std::getenv("TRELM_CLOCK_FILE");
  if (!path || !*path) return true;
  const int fd = ::open(path, O_RDWR | O_CLOEXEC);
  struct stat info {};
  SharedState* state = nullptr;
  if (fd >= 0 && ::fstat(fd, &info) == 0 && info.st_size >= static_cast<off_t>(sizeof(SharedState)))
    state = Map(fd);
  if (fd >= 0) ::close(fd);
  if (!state || state->magic.load() != kMagic) {
    std::fprintf(stderr, "the clock at TRELM_CLOCK_FILE=%s cannot be followed; the clock runs free\n", path);
    if (state) ::munmap(state, sizeof(SharedState));
    return false;
  }
  HoldClock();
  // Counted from here, so no step taken before the thread runs is lost. For the rest of
  // the process: it touches only the mapping and the clock, which outlive every thread.
  std::thread([state, last = state->programMs.load()]() mutable {
    for (;;) {
      const std::uint32_t seen = state->sequence.load();
      if (state->ended.load()) {
        ReleaseClock();
        return;
      }
      const std::uint64_t now = state->programMs.load();
      if (now > last) {
        StepClock(static_cast<std::int64_t>(now - last));
        last = now;
      }
      WaitForPublication(*state, seen);
    }
  }).detach();
  return true;
}

}  // namespace plat
