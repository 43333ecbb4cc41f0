#pragma once
// The UI thread's rule, kept by a check: the thread that runs a program's main message
// loop never waits on another program or thread. The platform's calls that can wait ask
// here first: a service call (the HTTP transfer, the SOAP engine's own socket), a device's
// order or read (serial and HID port I/O), a send to a window of another thread or
// program, a wait on a thread, event, mutex or process, and Sleep. On the UI thread, with
// checks on (RuleBreach.h), such a call is reported as a breach of "ui-thread-blocking"
// with its stack, which fails the running test.
//
// A short wait is no breach: a wait or sleep of at most kShortWaitMs of program time, as
// long as the thread's short waits since it last took a message add up to no more than
// kShortWaitsMs (a loop of short waits is one long wait). Critical sections and the
// locks that guard a copy are not checked: they are held for a copy, never across a wait.
// A wait that ends on a message for the thread (MsgWaitForMultipleObjects) is the message
// loop's own, not a breach.
//
// The waits the UI thread must still make are the entries of AllowedWait below, each
// with why it keeps no one waiting; the code that makes one names it in an AllowBlocking
// scope. Nothing else exempts a wait. A modal loop is no wait: it takes the thread's
// messages as the main loop does.
#include <cstdint>
#include <string>

namespace plat::rules {

inline constexpr char kUiThreadBlocking[] = "ui-thread-blocking";

// Program time one wait or sleep of the UI thread may take, and its short waits in all
// between two messages it takes.
inline constexpr std::int64_t kShortWaitMs = 10;
inline constexpr std::int64_t kShortWaitsMs = 50;

// Every wait the UI thread may make beyond the short ones.
enum class AllowedWait {
  // The program's start, before its first window: no window of this thread exists, so
  // nothing can wait for its answer. The claim of the single instance asks the running
  // copy (the process that holds the name, no other program) to show itself: a copy that
  // answers ends this start within 1 s of program time (a copy still starting is given
  // until its window is due). One that does not answer and is writing to no device is
  // asked to end and made to: the name is this start's within 4.5 s, its window due
  // within 6 s of its start.
  ProgramStart,
  // The program's end, once the user has asked for it or its work is done (the client's
  // exit, the end of the updater, the driver helper and the crash report): its loops have
  // ended or are ending, so nothing waits for an answer of this thread any more. The
  // workers have been told to stop (they look at that between their orders) and are
  // joined, the wait serving what they send meanwhile, so they come to their end; only
  // then do the adapter's link, the ports and the windows go, as the program's rules
  // want it.
  ProgramEnd,
  // The display's answer to a question about the desktop (its windows, their places, who
  // holds a selection): the display's threads give it from the server, or its fallback once
  // the question's bound has passed, and never wait for this thread. Another program's
  // answer (a paste's text) is never waited for here: it comes as a message.
  DisplayAnswer,
  // A test's own step on the UI thread waiting for what the test drives (the harness,
  // never product code): its scope covers the harness's wait only, not the product
  // code the step calls.
  TestHarness,
};

// Marks the calling thread as its program's UI thread while the object lives (the
// application's main loop; a test's thread that stands for it).
class UiThreadMark {
 public:
  UiThreadMark();
  ~UiThreadMark();
  UiThreadMark(const UiThreadMark&) = delete;
  UiThreadMark& operator=(const UiThreadMark&) = delete;

 private:
  bool outer_;
};

// While the object lives, the calling thread's waits are allowed, for the reason named
// (when `applies`: a scope whose reason holds only sometimes says so).
class AllowBlocking {
 public:
  explicit AllowBlocking(AllowedWait why, bool applies = true);
  ~AllowBlocking();
  AllowBlocking(const AllowBlocking&) = delete;
  AllowBlocking& operator=(const AllowBlocking&) = delete;

 private:
  bool applies_;
};

// The checks the platform's waiting calls make first; `what` names the call as the report
// shows it, built only when the check fires:
//   if (plat::rules::UiThreadChecked()) plat::rules::ReportUiThreadWait("a read of " + port);
//
// Checks on, the UI thread, and no AllowBlocking scope: a call that waits on another
// program or thread however long it takes (a service call, a device order, a send to
// another thread's window) breaks the rule.
bool UiThreadChecked();
// The same for a wait or sleep of `programMs` (negative: without a bound), which breaks
// the rule unless it is short (counted among the thread's short waits).
bool UiThreadWaitBreaks(std::int64_t programMs);
void ReportUiThreadWait(std::string what);
// The thread took a message from its queue: its short waits count afresh.
void UiThreadTookMessage();

}  // namespace plat::rules
