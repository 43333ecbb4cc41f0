// A program asked to end (a signal, twice, or its display gone) that does not end by
// itself: its handler runs once with the cause, and the process ends all the same with
// status 0 after its last steps, a group of device orders under way finished and none
// begun after it, even where a last step never returns.
#include <gtest/gtest.h>

#include <signal.h>

#include <string>
#include <vector>

#include "tests/support/CommandProcess.h"

namespace {

struct Ending {
  const char* name;
  std::vector<std::string> options;
  std::vector<int> signals;  // sent once the probe is ready, one after another
  const char* asked;         // the handler's line
};

const Ending kEndings[] = {
    {"a SIGTERM", {}, {SIGTERM}, "asked signal 15"},
    {"a SIGHUP, then a SIGINT", {}, {SIGHUP, SIGINT}, "asked signal 1"},
    {"its display gone", {"--display-gone"}, {}, "asked display 1"},
    {"a SIGTERM, with a last step that never returns", {"--stuck-step"}, {SIGTERM}, "asked signal 15"},
};

TEST(Termination, TheProcessEndsAfterItsLastStepsWithTheGroupUnderWayWhole) {
  for (const Ending& e : kEndings) {
    SCOPED_TRACE(e.name);
    std::vector<std::string> args{TERMINATION_PROBE};
    args.insert(args.end(), e.options.begin(), e.options.end());
    testing_support::CommandProcess probe(args);
    ASSERT_TRUE(probe.Started());
    // The group thread may speak before the probe says it is ready.
    std::vector<std::string> said;
    for (std::string line; (line = probe.ReadLine()) != "ready";) {
      ASSERT_FALSE(line.empty()) << "the probe never said it was ready";
      said.push_back(line);
    }
    for (int s : e.signals) probe.Signal(s);
    // Everything it says until it ends (the harness's limit: a probe that never ends).
    for (std::string line; !(line = probe.ReadLine(60000)).empty();) said.push_back(line);
    probe.Signal(SIGKILL);  // one still running after that long silence has hung
    EXPECT_EQ(probe.Wait(), 0);
    int asked = 0, open = 0, lastStep = -1;
    bool beganAfterEnd = false;
    for (size_t i = 0; i < said.size(); ++i) {
      if (said[i].rfind("asked", 0) == 0) {
        ++asked;
        EXPECT_EQ(said[i], e.asked);
      }
      if (said[i] == "group begins") {
        ++open;
        beganAfterEnd = beganAfterEnd || lastStep >= 0;
      }
      if (said[i] == "group ends") --open;
      if (said[i] == "last step") lastStep = static_cast<int>(i);
    }
    EXPECT_EQ(asked, 1) << "the handler runs once";
    EXPECT_GE(lastStep, 0) << "the last steps did not run";
    EXPECT_EQ(open, 0) << "a group under way was cut";
    EXPECT_FALSE(beganAfterEnd) << "a group began once the end had come";
  }
}

}  // namespace
