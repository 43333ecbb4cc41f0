// Linked into every test program: the program's threading rules are checked in every
// test, and a breach fails the test that was running when it happened (or, between
// tests, the program), with the stacks the check took. The programs a test starts (the
// client under the demo, the updater, ...) write what they broke to a file this program
// names for them (plat::rules::kBreachLogVariable): it fails the test that started them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/win/RuleBreach.h"

namespace {

// The file the programs this one starts append their breaches to; gone at the end.
class ChildBreaches : public ::testing::EmptyTestEventListener {
 public:
  ChildBreaches() {
    char path[] = "/tmp/trelm-breaches-XXXXXX";
    const int file = ::mkstemp(path);
    if (file < 0) return;
    ::close(file);
    path_ = path;
    ::setenv(plat::rules::kBreachLogVariable, path_.c_str(), 1);
  }
  ~ChildBreaches() override {
    if (!path_.empty()) std::remove(path_.c_str());
  }
  void OnTestStart(const ::testing::TestInfo&) override { read_ = Size(); }
  // Runs before the test's result is printed: a failure added here is the test's.
  void OnTestEnd(const ::testing::TestInfo&) override {
    if (path_.empty() || Size() <= read_) return;
    std::ifstream in(path_, std::ios::binary);
    in.seekg(static_cast<std::streamoff>(read_));
    std::ostringstream text;
    text << in.rdbuf();
    read_ = Size();
    ADD_FAILURE() << "a program this test started broke a rule:\n" << text.str();
  }

 private:
  std::uintmax_t Size() const {
    std::ifstream in(path_, std::ios::binary | std::ios::ate);
    return in ? static_cast<std::uintmax_t>(in.tellg()) : 0;
  }
  std::string path_;
  std::uintmax_t read_ = 0;
};

const bool g_installed = [] {
  plat::rules::ForceChecks(true);
  plat::rules::SetBreachHandler([](const plat::rules::Breach& breach) {
    std::string text = "rule broken: " + breach.rule + ": " + breach.what + "\n" + breach.stack;
    if (!breach.otherStack.empty()) text += "the other party:\n" + breach.otherStack;
    ADD_FAILURE() << text;
  });
  // Owned by googletest's list of listeners from here on.
  ::testing::UnitTest::GetInstance()->listeners().Append(new ChildBreaches);
  return true;
}();

}  // namespace
