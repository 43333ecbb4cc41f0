// One program clock for two processes: a program that follows a published clock stands
// still while the publisher holds it, moves by exactly the publisher's steps, and runs
// free once the publisher is gone, however it went; a file that holds no published clock
// is not followed; one cut short, grown or written over while followed neither ends the
// follower nor moves its clock, and no time read there takes the clock back or past its
// range. The follower's lines are read as they come, each checked: nothing waits for
// the wall clock to pass in silence.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/Clock.h"
#include "platform/win/ClockFile.h"
#include "platform/win/SharedClock.h"
#include "tests/support/CommandProcess.h"

namespace {

using testing_support::CommandProcess;
// A line of the follower's: its word and its number.
using Line = std::pair<std::string, std::uint64_t>;

// How long a test waits for a line that must come: the follower's pace is the machine's.
constexpr int kLineWaitMs = 60000;
constexpr std::uint64_t kHalfRange = std::uint64_t{1} << 63;

std::string TempPath(const char* name) { return "/tmp/trelm-shared-clock-" + std::to_string(::getpid()) + "-" + name; }

Line Next(CommandProcess& program) {
  const std::string text = program.ReadLine(kLineWaitMs);
  const auto space = text.find(' ');
  if (space == std::string::npos) return {text, 0};
  return {text.substr(0, space), std::strtoull(text.c_str() + space + 1, nullptr, 10)};
}

// The follower program on the clock at `path`; `sleep`: the length of its sleep.
std::unique_ptr<CommandProcess> StartFollower(const std::string& path, const char* sleep = nullptr) {
  ::setenv("TRELM_CLOCK_FILE", path.c_str(), 1);
  std::vector<std::string> arguments{CLOCK_FOLLOWER};
  if (sleep) arguments.push_back(sleep);
  auto follower = std::make_unique<CommandProcess>(arguments);
  ::unsetenv("TRELM_CLOCK_FILE");
  return follower;
}

// A publisher in a process of its own (that a test may kill) and a follower of it.
struct SteppedAndFollowed {
  explicit SteppedAndFollowed(const std::string& path) : stepper({CLOCK_STEPPER, path}, true) {
    if (Next(stepper).first != "published") return;
    follower = StartFollower(path);
    const Line line = Next(*follower);
    started = line.first == "start";
    start = line.second;
  }
  CommandProcess stepper;
  std::unique_ptr<CommandProcess> follower;
  bool started = false;
  std::uint64_t start = 0;  // the follower's time at its start
};

// Reads the follower's lines until its clock is no longer held, then until it has moved
// on by itself: no line shows time going back or standing before `from`.
void ExpectRunsFree(CommandProcess& follower, std::uint64_t from) {
  std::uint64_t last = from;
  for (Line line = Next(follower);; line = Next(follower)) {
    ASSERT_TRUE(line.first == "now" || line.first == "free") << "'" << line.first << "' after " << last;
    ASSERT_GE(line.second, last) << line.first;
    last = line.second;
    if (line.first == "free") break;
  }
  const Line moved = Next(follower);
  EXPECT_EQ(moved.first, "now");
  EXPECT_GT(moved.second, last);
}

// How many reads the program has made (the kernel's count): a follower reads the file at
// each look and reads nothing else.
std::uint64_t ReadsOf(pid_t pid) {
  std::ifstream io("/proc/" + std::to_string(pid) + "/io");
  std::string key;
  std::uint64_t value = 0;
  while (io >> key >> value)
    if (key == "syscr:") return value;
  return 0;
}

// Until the follower has looked at the file as it is now: two reads, as the first may
// have begun before.
void AfterTwoLooks(const CommandProcess& follower) {
  const std::uint64_t before = ReadsOf(follower.Pid());
  for (int waited = 0; ReadsOf(follower.Pid()) < before + 2 && waited < kLineWaitMs; ++waited) ::usleep(1000);
}

// A file of this test's that a follower takes for a publisher's: the test holds the lock
// a publisher holds for its life, and writes the records.
class FakePublisher {
 public:
  explicit FakePublisher(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
  }
  ~FakePublisher() { Gone(); }
  FakePublisher(const FakePublisher&) = delete;
  FakePublisher& operator=(const FakePublisher&) = delete;

  bool Ok() const { return fd_ >= 0; }
  void Write(const void* bytes, std::size_t size, off_t at = 0) {
    ASSERT_EQ(::pwrite(fd_, bytes, size, at), static_cast<ssize_t>(size));
  }
  void Publish(const plat::clock_file::Record& record) {
    const auto bytes = plat::clock_file::Encode(record);
    Write(bytes.data(), bytes.size());
  }
  // As a process that ends lets go of its lock.
  void Gone() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

TEST(SharedClock, FollowerMovesOnlyByThePublishersStepsAndRunsFreeOnceItIsGone) {
  const std::string path = TempPath("clock");
  std::optional<plat::ClockHold> held(std::in_place);
  auto publisher = std::make_unique<plat::ClockPublisher>(path);
  ASSERT_TRUE(publisher->Ok()) << publisher->Error();
  auto follower = StartFollower(path, "100");
  ASSERT_TRUE(follower->Started());
  const Line start = Next(*follower);
  ASSERT_EQ(start.first, "start");
  const std::uint64_t t = start.second;

  // Held: its 100 ms sleep does not end at 60 ms of steps, however long the publisher
  // takes between them, and its clock moves by the steps alone.
  plat::StepClock(60);
  EXPECT_EQ(Next(*follower), Line("now", t + 60));
  plat::StepClock(40);
  const std::set<Line> both{Next(*follower), Next(*follower)};
  EXPECT_EQ(both, (std::set<Line>{{"now", t + 100}, {"slept", t + 100}}));
  plat::StepClock(25);
  EXPECT_EQ(Next(*follower), Line("now", t + 125)) << "its clock moved without a step";

  publisher.reset();
  held.reset();
  ExpectRunsFree(*follower, t + 125);
  ::unlink(path.c_str());
}

TEST(SharedClock, AFollowerRunsFreeOnceItsPublisherIsKilled) {
  const std::string path = TempPath("killed");
  SteppedAndFollowed first(path);
  ASSERT_TRUE(first.started);
  // A publisher started later at the same path puts a file of its own there: the
  // follower keeps following the first.
  CommandProcess second({CLOCK_STEPPER, path}, true);
  ASSERT_EQ(Next(second).first, "published");
  ASSERT_TRUE(first.stepper.WriteLine("step 30"));
  EXPECT_EQ(Next(*first.follower), Line("now", first.start + 30));

  // Killed: no destructor tells the follower.
  first.stepper.Signal(SIGKILL);
  first.stepper.Wait();
  ExpectRunsFree(*first.follower, first.start + 30);
  ::unlink(path.c_str());
}

TEST(SharedClock, StepsPastTheRangeOfProgramTimeStopAtItsEnd) {
  const std::string path = TempPath("stepped");
  SteppedAndFollowed clock(path);
  ASSERT_TRUE(clock.started);
  // Each below half the range: together past what the clock counts.
  for (int step = 0; step < 2; ++step) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(clock.stepper.WriteLine("step " + std::to_string(kHalfRange - 1)));
    EXPECT_EQ(Next(clock.stepper), Line("stepped", plat::kLastProgramMs));
  }
  EXPECT_EQ(Next(*clock.follower), Line("now", plat::kLastProgramMs));
  clock.stepper.Signal(SIGKILL);
  clock.stepper.Wait();
  EXPECT_EQ(Next(*clock.follower), Line("free", plat::kLastProgramMs));
  ::unlink(path.c_str());
}

TEST(SharedClock, AFileWithoutAPublishedClockIsNotFollowed) {
  const auto record = plat::clock_file::Encode({1, false, 5});
  const std::string valid(record.begin(), record.end());
  const auto endRecord = plat::clock_file::Encode({2, true, 5});
  struct Case {
    const char* name;
    std::optional<std::string> contents;  // none: no file
    bool locked;                          // as by a publisher that is there
  } const cases[] = {
      {"missing", std::nullopt, false},
      {"empty", "", true},
      {"zeros", std::string(64, '\0'), true},
      {"cut short", valid.substr(0, 20), true},
      {"written over", "not a clock file: written over by another program", true},
      {"one bit changed", std::string(valid).replace(17, 1, 1, static_cast<char>(valid[17] ^ 4)), true},
      {"ended", std::string(endRecord.begin(), endRecord.end()), true},
      {"its publisher gone", valid, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath("file");
    ::unlink(path.c_str());
    std::optional<FakePublisher> file;
    if (c.contents) {
      file.emplace(path);
      ASSERT_TRUE(file->Ok());
      file->Write(c.contents->data(), c.contents->size());
      if (!c.locked) file->Gone();
    }
    ::setenv("TRELM_CLOCK_FILE", path.c_str(), 1);
    EXPECT_FALSE(plat::FollowClockFromEnvironment());
    ::unsetenv("TRELM_CLOCK_FILE");
    EXPECT_EQ(plat::ClockHolds(), 0) << "the clock was left held";
    ::unlink(path.c_str());
  }
  EXPECT_TRUE(plat::FollowClockFromEnvironment()) << "without TRELM_CLOCK_FILE there is nothing to follow";
  EXPECT_EQ(plat::ClockHolds(), 0);
}

TEST(SharedClock, AFileCutShortGrownOrWrittenOverWhileFollowedIsFollowedSafely) {
  const std::string path = TempPath("changed");
  std::optional<plat::ClockHold> held(std::in_place);
  auto publisher = std::make_unique<plat::ClockPublisher>(path);
  ASSERT_TRUE(publisher->Ok()) << publisher->Error();
  auto follower = StartFollower(path);
  const Line start = Next(*follower);
  ASSERT_EQ(start.first, "start");
  struct Change {
    const char* name;
    std::function<void(int fd)> make;
  } const changes[] = {
      {"cut to nothing", [](int fd) { ASSERT_EQ(::ftruncate(fd, 0), 0); }},
      {"cut inside the record", [](int fd) { ASSERT_EQ(::ftruncate(fd, 12), 0); }},
      {"grown", [](int fd) { ASSERT_EQ(::ftruncate(fd, 1 << 20), 0); }},
      {"written over", [](int fd) { ASSERT_EQ(::pwrite(fd, "written over by another program!", 32, 0), 32); }},
  };
  std::uint64_t expected = start.second;
  for (const Change& change : changes) {
    SCOPED_TRACE(change.name);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    change.make(fd);
    ::close(fd);
    AfterTwoLooks(*follower);
    plat::StepClock(10);  // written whole again
    expected += 10;
    ASSERT_EQ(Next(*follower), Line("now", expected));
  }
  publisher.reset();
  held.reset();
  ExpectRunsFree(*follower, expected);
  ::unlink(path.c_str());
}

TEST(SharedClock, NoTimeReadFromTheFileTakesTheClockBackOrPastItsRange) {
  const std::string path = TempPath("range");
  FakePublisher file(path);
  ASSERT_TRUE(file.Ok());
  file.Publish({1, false, 1});
  const char tail[] = "a file longer than its record is followed";
  file.Write(tail, sizeof tail, plat::clock_file::kRecordSize);
  auto follower = StartFollower(path);
  const Line start = Next(*follower);
  ASSERT_EQ(start.first, "start");

  file.Publish({2, false, 1001});
  EXPECT_EQ(Next(*follower), Line("now", start.second + 1000));
  file.Publish({3, false, 501});  // back: not followed, and the next counts from the furthest
  AfterTwoLooks(*follower);
  file.Publish({4, false, 1201});
  EXPECT_EQ(Next(*follower), Line("now", start.second + 1200));
  // Two steps of almost half the range each: together past what the clock counts.
  file.Publish({5, false, kHalfRange});
  EXPECT_EQ(Next(*follower), Line("now", plat::kLastProgramMs));
  file.Publish({6, false, kHalfRange + (kHalfRange - 1)});
  file.Publish({7, true, kHalfRange + (kHalfRange - 1)});
  EXPECT_EQ(Next(*follower), Line("free", plat::kLastProgramMs));
  ::unlink(path.c_str());
}

}  // namespace
