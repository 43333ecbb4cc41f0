// The errand thread: one per process, made at the first errand, which runs the calls to
// other programs' windows in the order they were handed over. It shares only its queue
// (under its lock) and the event that tells when the queue has run dry.
#include <deque>
#include <functional>
#include <string>
#include <thread>

#include "platform/ui/OtherPrograms.h"
#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/win/Lock.h"
#include "platform/win/Sync.h"
#include "platform/win/Wait.h"

namespace plat::ui {
namespace {

struct Errands {
  plat::Lock lock;
  plat::Condition handed;
  std::deque<std::function<void()>> waiting;  // under lock
  bool running = false;                       // under lock: the thread is made
  int undone = 0;                             // under lock: handed over and not yet done
  HANDLE dry = CreateEventW(nullptr, TRUE, TRUE, nullptr);  // set while undone is 0
};

Errands& All() {
  static auto* errands = new Errands;  // the thread may outlive the statics' teardown
  return *errands;
}

void Run() {
  Errands& all = All();
  for (;;) {
    std::function<void()> errand;
    {
      std::unique_lock guard(all.lock);
      all.handed.wait(guard, [&] { return !all.waiting.empty(); });
      errand = std::move(all.waiting.front());
      all.waiting.pop_front();
    }
    errand();
    std::lock_guard guard(all.lock);
    if (--all.undone == 0) SetEvent(all.dry);
  }
}

}  // namespace

HWND FindOtherProgramsWindow(LPCWSTR title) { return title ? xproc::FindRemote(title) : nullptr; }

void PostToOtherProgram(LPCWSTR title, UINT message, WPARAM wp, LPARAM lp) {
  RunErrand([title = std::wstring(title ? title : L""), message, wp, lp] {
    if (HWND window = FindOtherProgramsWindow(title.c_str())) PostMessageW(window, message, wp, lp);
  });
}

void RunErrand(std::function<void()> errand) {
  Errands& all = All();
  std::lock_guard guard(all.lock);
  all.waiting.push_back(std::move(errand));
  if (all.undone++ == 0) ResetEvent(all.dry);
  if (!all.running) {
    all.running = true;
    std::thread(Run).detach();
  }
  all.handed.notify_one();
}

bool FinishErrands(DWORD programMs) { return WaitForSingleObject(All().dry, programMs) == WAIT_OBJECT_0; }

}  // namespace plat::ui
