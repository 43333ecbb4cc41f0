// A program asked to end (a signal, twice, or its display gone) that does not end by
// itself: its handler runs once with the cause, and the process ends all the same with
// status 0 after its last steps, a group of device orders under way finished however long
// it takes (one that outlasts the forced end's start by 4 s among them) and none begun
// after it, even where a last step never returns. The forced end says why it came: its
// grace over, or a second signal; the display's loss beside a signal (a logout) is no
// second request.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/CommandProcess.h"

namespace {

struct Ending {
  const char* name;
  std::vector<std::string> options;
  std::vector<int> signals;  // sent once the probe is ready, one after another
  const char* asked;         // the handler's line; null: either of two requests sent at once may come first
  const char* forced;        // why the forced end came
};

const Ending kEndings[] = {
    {"a SIGTERM", {}, {SIGTERM}, "asked signal 15", "grace"},
    {"a SIGHUP, then a SIGINT", {}, {SIGHUP, SIGINT}, "asked signal 1", "second"},
    {"its display gone", {"--display-gone"}, {}, "asked display 1", "grace"},
    {"its display gone beside a SIGTERM", {"--display-gone"}, {SIGTERM}, nullptr, "grace"},
    {"a SIGTERM, then its display gone", {"--display-gone-after"}, {SIGTERM}, "asked signal 15", "grace"},
    {"a SIGTERM, with a last step that never returns", {"--stuck-step"}, {SIGTERM}, "asked signal 15", "grace"},
    {"a SIGTERM, with a group 4 s past the forced end", {"--long-group"}, {SIGTERM}, "asked signal 15", "grace"},
    {"a SIGTERM and a SIGINT, with a group 4 s past the forced end", {"--long-group"}, {SIGTERM, SIGINT}, nullptr,
     "second"},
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
    // A group that outlasts the forced end is under way before the end is asked for.
    const bool longGroup = e.options == std::vector<std::string>{"--long-group"};
    while (longGroup && std::find(said.begin(), said.end(), "group begins") == said.end()) {
      const std::string line = probe.ReadLine();
      ASSERT_FALSE(line.empty()) << "no group began";
      said.push_back(line);
    }
    for (int s : e.signals) probe.Signal(s);
    // Everything it says until it ends (the harness's limit: a probe that never ends).
    for (std::string line; !(line = probe.ReadLine(60000)).empty();) said.push_back(line);
    probe.Signal(SIGKILL);  // one still running after that long silence has hung
    EXPECT_EQ(probe.Wait(), 0);
    int asked = 0, open = 0, lastStep = -1, forced = -1, openAtForced = 0;
    bool beganAfterEnd = false;
    for (size_t i = 0; i < said.size(); ++i) {
      if (said[i].rfind("asked", 0) == 0) {
        ++asked;
        if (e.asked) {
          EXPECT_EQ(said[i], e.asked);
        }
      }
      if (said[i].rfind("forced ", 0) == 0) {
        forced = static_cast<int>(i);
        openAtForced = open;
        EXPECT_EQ(said[i].substr(0, said[i].rfind(' ')), std::string("forced ") + e.forced) << "why the forced end came";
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
    EXPECT_GE(forced, 0) << "the forced end did not say so";
    EXPECT_LT(forced, lastStep) << "the forced end spoke after its last steps";
    if (forced >= 0 && longGroup) {
      EXPECT_EQ(openAtForced, 1) << "no group was under way at the forced end";
      EXPECT_EQ(said[static_cast<size_t>(forced)].back(), '1') << "the forced end did not say a group was under way";
    }
    EXPECT_FALSE(beganAfterEnd) << "a group began once the end had come";
  }
}

}  // namespace
