#include "platform/win/SharedClock.h"

#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/win/Clock.h"
#include "platform/win/ClockFile.h"
#include "platform/win/Lock.h"

namespace plat {
namespace {

// How long a follower waits before it looks at the file again without being woken, and
// asks whether its publisher is still there.
constexpr long kFollowerLookNs = 100'000'000;
// After a look that found no record: the first pause before the next, doubled up to a look.
constexpr long kUnreadablePauseNs = 1'000'000;

// The word followers wait on, in a read-only mapping of the file's first page that no
// code reads through: only the futex calls touch it, and a page the file no longer
// reaches makes them fail, not fault.
class FutexWord {
 public:
  explicit FutexWord(int fd) {
    void* map = ::mmap(nullptr, clock_file::kRecordSize, PROT_READ, MAP_SHARED, fd, 0);
    if (map != MAP_FAILED) map_ = static_cast<unsigned char*>(map);
  }
  ~FutexWord() {
    if (map_) ::munmap(map_, clock_file::kRecordSize);
  }
  FutexWord(const FutexWord&) = delete;
  FutexWord& operator=(const FutexWord&) = delete;

  bool Ok() const { return map_ != nullptr; }
  void Wake() {
    if (map_) ::syscall(SYS_futex, Word(), FUTEX_WAKE, INT_MAX, nullptr, nullptr, 0);
  }
  // Until the word is no longer `seen`, a wake, or `ns` of real time.
  void Wait(std::uint32_t seen, long ns) {
    const timespec look{0, ns};
    ::syscall(SYS_futex, Word(), FUTEX_WAIT, seen, &look, nullptr, 0);
  }

 private:
  std::uint32_t* Word() { return reinterpret_cast<std::uint32_t*>(map_ + clock_file::kSequenceOffset); }
  unsigned char* map_ = nullptr;
};

// The publisher holds a lock on its file for as long as it lives; the kernel lets go of
// it when the process ends, however it ends.
bool PublisherThere(int fd) {
  if (::flock(fd, LOCK_SH | LOCK_NB) != 0) return true;
  ::flock(fd, LOCK_UN);
  return false;
}

void Pause(long ns) {
  timespec left{0, ns};
  while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
  }
}

// A follower's hold on the file, for as long as it follows.
class Following {
 public:
  explicit Following(int fd) : fd_(fd), reader_(fd), word_(fd) {}
  ~Following() { ::close(fd_); }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;

  // Whether the file holds a clock published by a publisher that is there now; counts
  // from its time.
  bool Start() {
    return word_.Ok() && reader_.LookAgain() == clock_file::Reader::Look::kPublished && PublisherThere(fd_);
  }

  // Moves the clock with the file until the publisher has ended or is gone.
  void Run() {
    long pause = kUnreadablePauseNs;
    for (;;) {
      const std::uint32_t before = reader_.Sequence();
      const auto look = reader_.LookAgain();
      if (look == clock_file::Reader::Look::kEnded) return;
      if (look == clock_file::Reader::Look::kUnreadable) {
        // Cut short or written over, perhaps only while a publication is under way.
        if (!PublisherThere(fd_)) return;
        Pause(pause);
        pause = std::min(pause * 2, kFollowerLookNs);
        continue;
      }
      pause = kUnreadablePauseNs;
      if (reader_.Sequence() == before && !PublisherThere(fd_)) return;
      word_.Wait(reader_.Sequence(), kFollowerLookNs);
    }
  }

 private:
  const int fd_;
  clock_file::Reader reader_;
  FutexWord word_;
};

}  // namespace

struct ClockPublisher::Page {
  // Takes `fd`, locked.
  explicit Page(int fd) : fd(fd), word(fd) {}
  // Closing lets go of the lock: followers run free.
  ~Page() { ::close(fd); }
  Page(const Page&) = delete;
  Page& operator=(const Page&) = delete;

  // Writes the clock as it stands, whole, and wakes the followers; false when the write failed.
  bool Publish(bool end) {
    std::lock_guard g(lock);
    if (ended) return true;
    ended = end;
    const auto bytes = clock_file::Encode({++sequence, end, ProgramMilliseconds()});
    const bool written = ::pwrite(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size());
    word.Wake();
    return written;
  }

  const int fd;
  FutexWord word;
  plat::Lock lock;
  std::uint32_t sequence = 0;  // under lock
  bool ended = false;          // under lock
};

ClockPublisher::ClockPublisher(const std::string& path) {
  // Made beside the path and put there whole: a follower of an earlier publisher there
  // keeps that one's file, and sees it end when it does.
  std::string made = path + ".XXXXXX";
  const int fd = ::mkostemp(made.data(), O_CLOEXEC);
  if (fd < 0) {
    error_ = path + ": " + std::strerror(errno);
    return;
  }
  if (::flock(fd, LOCK_EX) != 0) {
    error_ = path + ": " + std::strerror(errno);
    ::close(fd);
    ::unlink(made.c_str());
    return;
  }
  auto page = std::make_shared<Page>(fd);
  if (!page->Publish(false) || !page->word.Ok() || ::rename(made.c_str(), path.c_str()) != 0) {
    error_ = path + ": " + std::strerror(errno);
    ::unlink(made.c_str());
    return;
  }
  page_ = std::move(page);
  // The listener keeps the page: a change under way may call it once more after this
  // publisher is gone.
  listener_ = OnEveryClockStep([page = page_] { page->Publish(false); });
}

ClockPublisher::~ClockPublisher() {
  if (!page_) return;
  RemoveClockListener(listener_);
  page_->Publish(true);
}

bool FollowClockFromEnvironment() {
  const char* path = std::getenv("TRELM_CLOCK_FILE");
  if (!path || !*path) return true;
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  // Held before the first look, so no step published after it is lost.
  HoldClock();
  auto following = fd >= 0 ? std::make_unique<Following>(fd) : nullptr;
  if (!following || !following->Start()) {
    std::fprintf(stderr, "the clock at TRELM_CLOCK_FILE=%s cannot be followed; the clock runs free\n", path);
    ReleaseClock();
    return false;
  }
  // For the rest of the process or until the publisher is gone: it touches only the file
  // and the clock, which outlive every thread.
  std::thread([following = std::move(following)] {
    following->Run();
    ReleaseClock();
  }).detach();
  return true;
}

}  // namespace plat
