// Linked into every test program: the program's threading rules are checked in every
// test, and a breach fails the test that was running when it happened (or, between
// tests, the program), with the stacks the check took.
#include <gtest/gtest.h>

#include "platform/win/RuleBreach.h"

namespace {

const bool g_installed = [] {
  plat::rules::ForceChecks(true);
  plat::rules::SetBreachHandler([](const plat::rules::Breach& breach) {
    std::string text = "rule broken: " + breach.rule + ": " + breach.what + "\n" + breach.stack;
    if (!breach.otherStack.empty()) text += "the other party:\n" + breach.otherStack;
    ADD_FAILURE() << text;
  });
  return true;
}();

}  // namespace
