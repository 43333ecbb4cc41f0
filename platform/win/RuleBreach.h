#pragma once
// The threading rules of the program, kept by checks the code runs rather than by reviews:
// a place that finds its rule broken (the UI thread about to wait on another program, two
// threads inside one device's orders at once, ...) reports the breach here, with the stack
// of the thread that broke it and, where it knows one, the stack of the other party.
//
// Checks are on in test builds (the TRELM_TEST environment variable, which every test
// and the demo's run under test set) and off for a user, where a check costs nothing but
// one relaxed load. A test program installs a handler that fails the running test
// (tests/support links it into every test program); without a handler a breach is
// written to standard error, and the count of breaches is kept for the process.
#include <functional>
#include <string>

namespace plat::rules {

struct Breach {
  std::string rule;        // a short name of the rule ("ui-thread-blocking", ...)
  std::string what;        // what was about to happen, in the checker's words
  std::string stack;       // the breaking thread's stack, one frame a line
  std::string otherStack;  // the other party's, where the rule names one (else empty)
};

// True in test builds (TRELM_TEST set when the process started, or ForceChecks(true)).
bool ChecksOn();

// For tests of the checks themselves.
void ForceChecks(bool on);

// The calling thread's stack as text, one frame a line, skipping `skip` frames of the
// caller's own (0 starts at the caller).
std::string CurrentStack(int skip = 0);

// A stack kept for a breach that may come later (the other party's, taken when it began
// what the breaking thread then cuts into): its frames are taken at once, cheaply, and
// put into words only when asked.
class SavedStack {
 public:
  // The calling thread's stack now, skipping `skip` frames of the caller's own.
  static SavedStack Here(int skip = 0);
  bool Empty() const { return count_ == 0; }
  // As CurrentStack writes it.
  std::string Text() const;

 private:
  static constexpr int kMaxFrames = 48;
  void* frames_[kMaxFrames] = {};
  int count_ = 0;
};

// Reports a breach of `rule`; the calling thread's stack is taken here. Does nothing
// when checks are off.
void Report(const char* rule, std::string what, std::string otherStack = {});

using BreachHandler = std::function<void(const Breach&)>;

// Installs the process's handler (an empty one restores the default: standard error).
// The handler runs on the breaking thread; it must not itself wait on another thread.
void SetBreachHandler(BreachHandler handler);

// How many breaches were reported in this process so far.
int BreachCount();

// Runs `body` with every breach it (or any thread meanwhile) reports handed to
// `handler` instead of the installed one; for tests that show a check firing.
void WithBreachHandler(const BreachHandler& handler, const std::function<void()>& body);

}  // namespace plat::rules
