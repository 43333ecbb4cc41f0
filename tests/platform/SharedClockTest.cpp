// One program clock for two processes: a program that follows a published clock stands
// still while the publisher holds it, moves by exactly the publisher's steps, and runs
// free once the publisher is gone; a file that holds no published clock is not followed.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "tests/support/CommandProcess.h"
#include "platform/win/Clock.h"
#include "platform/win/SharedClock.h"

namespace {

// The number after the word of one of the follower's lines; -1 for another line.
long long Value(const std::string& line, const std::string& word) {
  if (line.rfind(word + " ", 0) != 0) return -1;
  return std::stoll(line.substr(word.size() + 1));
}

std::string TempPath(const char* name) { return "/tmp/trelm-shared-clock-" + std::to_string(::getpid()) + "-" + name; }

TEST(SharedClock, FollowerMovesOnlyByThePublishersStepsAndRunsFreeOnceItIsGone) {
  const std::string path = TempPath("clock");
  std::optional<plat::ClockHold> held(std::in_place);
  auto publisher = std::make_unique<plat::ClockPublisher>(path);
  ASSERT_TRUE(publisher->Ok()) << publisher->Error();
  ::setenv("TRELM_CLOCK_FILE", path.c_str(), 1);
  testing_support::CommandProcess follower({CLOCK_FOLLOWER});
  ::unsetenv("TRELM_CLOCK_FILE");
  ASSERT_TRUE(follower.Started());
  const long long start = Value(follower.ReadLine(), "start");
  ASSERT_GE(start, 0);

  // Held: its 100 ms sleep does not end however long the publisher takes.
  EXPECT_EQ(follower.ReadLine(500), "");
  plat::StepClock(60);
  EXPECT_EQ(follower.ReadLine(300), "") << "ended after 60 ms of steps";
  plat::StepClock(40);
  EXPECT_EQ(Value(follower.ReadLine(), "slept"), start + 100);
  EXPECT_EQ(follower.ReadLine(300), "") << "its clock moved without a step";

  plat::StepClock(25);
  EXPECT_EQ(Value(follower.ReadLine(), "now"), start + 125);

  publisher.reset();
  held.reset();
  const long long free1 = Value(follower.ReadLine(), "now");
  const long long free2 = Value(follower.ReadLine(), "now");
  EXPECT_GT(free1, start + 125);
  EXPECT_GT(free2, free1);
  ::unlink(path.c_str());
}

TEST(SharedClock, AFileWithoutAPublishedClockIsNotFollowed) {
  struct Case {
    const char* name;
    std::string contents;  // none: no file
    bool make;
  } const cases[] = {
      {"missing", "", false},
      {"empty", "", true},
      {"zeros", std::string(64, '\0'), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = TempPath(c.name);
    if (c.make) std::ofstream(path, std::ios::binary) << c.contents;
    ::setenv("TRELM_CLOCK_FILE", path.c_str(), 1);
    EXPECT_FALSE(plat::FollowClockFromEnvironment());
    ::unsetenv("TRELM_CLOCK_FILE");
    EXPECT_EQ(plat::ClockHolds(), 0) << "the clock was left held";
    ::unlink(path.c_str());
  }
  EXPECT_TRUE(plat::FollowClockFromEnvironment()) << "without TRELM_CLOCK_FILE there is nothing to follow";
  EXPECT_EQ(plat::ClockHolds(), 0);
}

}  // namespace
