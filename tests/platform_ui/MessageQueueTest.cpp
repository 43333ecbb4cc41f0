// The window model's threading and message rules: cross-thread sends that keep
// both sides serving, modal loops on worker threads, message priorities, hooks and
// subclassing, and window lifetime during dispatch.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Menu.h"
#include "platform/ui/WinUser.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

using namespace uitest;
namespace at = plat::ui::automation;

namespace {

LRESULT Default(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); }

}  // namespace

TEST(CrossThreadSend, ReceiverWaitingForTheSenderStillServesInOrder) {
  std::vector<WPARAM> seen;
  std::atomic<HWND> workerWindow{nullptr};
  HWND main = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_APP) return Default(h, msg, wp, lp);
    seen.push_back(wp);
    // Asks the worker back while the worker is blocked in its own send to us.
    LRESULT back = SendMessageW(workerWindow.load(), WM_APP + 1, wp, 0);
    return static_cast<LRESULT>(wp * 10) + back;
  });
  ASSERT_TRUE(main);
  std::vector<LRESULT> results;
  HANDLE worker = Spawn([&] {
    HWND mine = MakeWindow([](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      return msg == WM_APP + 1 ? static_cast<LRESULT>(wp + 1) : Default(h, msg, wp, lp);
    }, WS_POPUP);
    workerWindow = mine;
    for (WPARAM i = 1; i <= 3; ++i) results.push_back(SendMessageW(main, WM_APP, i, 0));
    DestroyWindow(mine);
  });
  // The UI thread blocks in one of our waits on the worker: it must keep serving.
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(seen, (std::vector<WPARAM>{1, 2, 3}));
  EXPECT_EQ(results, (std::vector<LRESULT>{12, 23, 34}));
  DestroyWindow(main);
}

// A handler that waits for its own sender: the early reply lets the sender go on and
// end, and the handler's later result goes nowhere.
TEST(CrossThreadSend, ReplyMessageReleasesTheSenderBeforeTheHandlerEnds) {
  std::atomic<HANDLE> sender{nullptr};
  std::atomic<int> afterSend{0};
  BOOL repliedOutside = TRUE, replied = FALSE, repliedTwice = TRUE;
  HWND main = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg != WM_APP) return Default(h, msg, wp, lp);
    replied = ReplyMessage(42);
    repliedTwice = ReplyMessage(43);
    // Without the reply this wait would never end: the sender waits for this handler.
    EXPECT_EQ(WaitForSingleObject(sender.load(), 20000), WAIT_OBJECT_0);
    return 7;
  });
  ASSERT_TRUE(main);
  repliedOutside = ReplyMessage(1);
  LRESULT result = 0;
  HANDLE worker = Spawn([&] {
    result = SendMessageW(main, WM_APP, 0, 0);
    afterSend = 1;
  });
  sender = worker;
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_FALSE(repliedOutside);
  EXPECT_TRUE(replied);
  EXPECT_FALSE(repliedTwice);
  EXPECT_EQ(result, 42);
  EXPECT_EQ(afterSend, 1);
  // A send from the window's own thread is a call: there is nobody to reply to.
  BOOL sameThread = TRUE;
  HWND plain = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP + 2) sameThread = ReplyMessage(5);
    return Default(h, msg, wp, lp);
  });
  SendMessageW(plain, WM_APP + 2, 0, 0);
  EXPECT_FALSE(sameThread);
  DestroyWindow(plain);
  DestroyWindow(main);
}

// A reply answers the message being handled, never one further out: inside a sent
// message's handler, a posted message handled by a nested loop, a timer procedure and a
// call from the window's own thread have no sender to answer (nor are they "in a send"),
// and the outer sender keeps waiting for its own handler's result.
TEST(CrossThreadSend, ReplyMessageAnswersOnlyTheMessageBeingHandled) {
  std::vector<BOOL> nested;
  static std::vector<BOOL>* fromTimer = nullptr;
  fromTimer = &nested;
  std::atomic<bool> answered{false};
  BOOL sentFromAnother = FALSE, nestedInSend = FALSE;
  HWND main = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP + 1 || msg == WM_APP + 2) {
      nestedInSend = nestedInSend || InSendMessage();
      nested.push_back(ReplyMessage(5));
      return 0;
    }
    if (msg != WM_APP) return Default(h, msg, wp, lp);
    sentFromAnother = InSendMessage();
    PostMessageW(h, WM_APP + 1, 0, 0);
    SetTimer(h, 99, 10, [](HWND timerWindow, UINT, UINT_PTR id, DWORD) {
      KillTimer(timerWindow, id);
      fromTimer->push_back(ReplyMessage(6));
    });
    SendMessageW(h, WM_APP + 2, 0, 0);
    // A nested loop, as a modal notice runs one.
    MSG m;
    while (nested.size() < 3 && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    EXPECT_FALSE(answered.load());
    return 7;
  });
  ASSERT_TRUE(main);
  LRESULT result = 0;
  HANDLE worker = Spawn([&] {
    result = SendMessageW(main, WM_APP, 0, 0);
    answered = true;
  });
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(nested, (std::vector<BOOL>{FALSE, FALSE, FALSE}));
  EXPECT_TRUE(sentFromAnother);
  EXPECT_FALSE(nestedInSend);
  EXPECT_FALSE(InSendMessage());
  EXPECT_EQ(result, 7);
  DestroyWindow(main);
}

TEST(CrossThreadSend, SenderWaitingOnASecondWindowThreadGetsEveryResult) {
  // Two worker threads with windows send to each other at the same time.
  std::atomic<HWND> a{nullptr}, b{nullptr};
  std::atomic<int> ready{0};
  std::atomic<LRESULT> fromA{0}, fromB{0};
  auto body = [&](std::atomic<HWND>& self, std::atomic<HWND>& other, std::atomic<LRESULT>& out, LRESULT answer) {
    return [&, answer] {
      self = MakeWindow([answer](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
        return msg == WM_APP ? answer : Default(h, msg, wp, lp);
      }, WS_POPUP);
      ++ready;
      while (ready.load() < 2) std::this_thread::yield();
      out = SendMessageW(other.load(), WM_APP, 0, 0);
      ++ready;
      // Keeps serving until the other side got its answer too.
      while (ready.load() < 4) {
        Pump();
        std::this_thread::yield();
      }
      DestroyWindow(self.load());
    };
  };
  HANDLE ta = Spawn(body(a, b, fromA, 111));
  HANDLE tb = Spawn(body(b, a, fromB, 222));
  ASSERT_EQ(WaitForSingleObject(ta, 20000), WAIT_OBJECT_0);
  ASSERT_EQ(WaitForSingleObject(tb, 20000), WAIT_OBJECT_0);
  CloseHandle(ta);
  CloseHandle(tb);
  EXPECT_EQ(fromA.load(), 222);
  EXPECT_EQ(fromB.load(), 111);
}

TEST(ModalLoop, WorkerThreadRunsItsOwnModalDialog) {
  UseTestResources();
  std::atomic<INT_PTR> result{-5};
  std::atomic<DWORD> dialogThread{0};
  static DLGPROC proc = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
    if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
      EndDialog(h, LOWORD(wp));
      return TRUE;
    }
    return msg == WM_INITDIALOG;
  };
  HANDLE worker = Spawn([&] {
    dialogThread = GetCurrentThreadId();
    result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(301), nullptr, proc, 0);
  });
  HWND dlg = at::WaitForWindow(L"确认", 20000);
  ASSERT_TRUE(dlg);
  EXPECT_EQ(GetWindowThreadProcessId(dlg, nullptr), dialogThread.load());
  EXPECT_NE(dialogThread.load(), GetCurrentThreadId());
  ASSERT_TRUE(at::WaitIdle(dlg));
  EXPECT_EQ(at::Text(at::FindControl(dlg, 1000)), L"继续吗？");
  at::Click(GetDlgItem(dlg, IDOK));
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(result.load(), IDOK);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST(ModalLoop, EscapeAndEnterReachTheDialogButtons) {
  UseTestResources();
  struct Case {
    UINT key;
    INT_PTR expected;
  };
  for (Case c : {Case{VK_RETURN, IDOK}, Case{VK_ESCAPE, IDCANCEL}}) {
    std::atomic<INT_PTR> result{-5};
    static DLGPROC proc = [](HWND h, UINT msg, WPARAM wp, LPARAM) -> INT_PTR {
      if (msg == WM_COMMAND && (LOWORD(wp) == IDOK || LOWORD(wp) == IDCANCEL)) {
        EndDialog(h, LOWORD(wp));
        return TRUE;
      }
      return msg == WM_INITDIALOG;
    };
    HANDLE worker = Spawn([&] { result = DialogBoxParamW(nullptr, MAKEINTRESOURCEW(301), nullptr, proc, 0); });
    HWND dlg = at::WaitForWindow(L"确认", 20000);
    ASSERT_TRUE(dlg);
    ASSERT_TRUE(at::WaitIdle(dlg));
    at::Key(GetDlgItem(dlg, IDOK), c.key);
    ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
    CloseHandle(worker);
    EXPECT_EQ(result.load(), c.expected) << "key " << c.key;
  }
}

TEST(Priorities, PostedMessagesComeBeforePaintAndPaintBeforeTimers) {
  plat::ClockHold hold;
  std::vector<UINT> order;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP || msg == WM_TIMER) order.push_back(msg);
    if (msg == WM_PAINT) order.push_back(msg);
    return Default(h, msg, wp, lp);
  });
  Pump();
  order.clear();
  SetTimer(w, 7, 20, nullptr);
  plat::StepClock(60);  // the timer is due before anything is posted
  InvalidateRect(w, nullptr, TRUE);
  PostMessageW(w, WM_APP, 1, 0);
  PostMessageW(w, WM_APP, 2, 0);
  MSG m;
  while (order.size() < 4 && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
  EXPECT_EQ(order, (std::vector<UINT>{WM_APP, WM_APP, WM_PAINT, WM_TIMER}));
  KillTimer(w, 7);
  DestroyWindow(w);
}

// A window that repaints without pause (an animation on a slow machine) holds a due
// timer back only so long: then the timer comes first, once.
TEST(Priorities, ATimerWaitsBehindPaintingOnlyAWhile) {
  plat::ClockHold hold;
  int ticks = 0, paints = 0;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_TIMER && wp == 5) ++ticks;
    if (msg == WM_PAINT) {
      PAINTSTRUCT ps;
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      ++paints;
      InvalidateRect(h, nullptr, FALSE);
      return 0;
    }
    return Default(h, msg, wp, lp);
  });
  SetTimer(w, 5, 10, nullptr);
  auto handle = [](int count) {
    MSG m;
    for (int i = 0; i < count && PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE); ++i) DispatchMessageW(&m);
  };
  const struct {
    std::int64_t step;
    int ticks;
  } steps[] = {{10, 0}, {50, 0}, {50, 1}, {10, 1}, {100, 2}};
  for (const auto& s : steps) {
    plat::StepClock(s.step);
    handle(50);
    EXPECT_EQ(ticks, s.ticks) << "after a step of " << s.step;
  }
  EXPECT_GT(paints, 200);
  DestroyWindow(w);
}

// On a held clock each step fires what it makes due and nothing more.
TEST(Priorities, TimersRepeatOnTheProgramClockAndStopWhenKilled) {
  plat::ClockHold hold;
  int ticks = 0;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_TIMER && wp == 3 && ++ticks == 3) KillTimer(h, 3);
    return Default(h, msg, wp, lp);
  }, WS_POPUP);
  SetTimer(w, 3, 15, nullptr);
  const struct {
    std::int64_t step;
    int ticks;
  } steps[] = {{0, 0}, {14, 0}, {1, 1}, {14, 1}, {1, 2}, {15, 3}, {15, 3}, {1000, 3}};
  for (const auto& s : steps) {
    plat::StepClock(s.step);
    Pump();
    EXPECT_EQ(ticks, s.ticks) << "after a step of " << s.step;
  }
  DestroyWindow(w);
}

// A thread waiting in GetMessage for its timer waits for the held clock, and the step
// that makes the timer due wakes it.
TEST(Priorities, AQueueWaitingForItsTimerWakesOnTheStep) {
  plat::ClockHold hold;
  std::atomic<bool> ready{false};
  std::atomic<int> ticks{0};
  HANDLE thread = Spawn([&] {
    HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_TIMER) ++ticks;
      return Default(h, msg, wp, lp);
    }, WS_POPUP);
    SetTimer(w, 1, 5000, nullptr);
    Pump();
    ready = true;
    MSG m;
    while (ticks == 0 && GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    DestroyWindow(w);
  });
  while (!ready || plat::ClockWaiters() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_TIMEOUT);
  plat::StepClock(4999);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(ticks, 0);
  plat::StepClock(1);
  // A wait of the test's own with a time-out would stand still with the clock.
  for (int i = 0; i < 6000 && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
  EXPECT_EQ(ticks, 1);
  CloseHandle(thread);
}

namespace {
std::vector<std::string>* g_log;
HHOOK g_first, g_second;
WNDPROC g_original;

LRESULT FirstHook(int code, WPARAM wp, LPARAM lp) {
  if (reinterpret_cast<CWPSTRUCT*>(lp)->message == WM_APP + 5) g_log->push_back("hook 1");
  return CallNextHookEx(g_first, code, wp, lp);
}
LRESULT SecondHook(int code, WPARAM wp, LPARAM lp) {
  if (reinterpret_cast<CWPSTRUCT*>(lp)->message == WM_APP + 5) g_log->push_back("hook 2");
  return CallNextHookEx(g_second, code, wp, lp);
}
LRESULT Subclass(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_APP + 5) g_log->push_back("subclass");
  return CallWindowProcW(g_original, h, msg, wp, lp);
}
}  // namespace

TEST(HooksAndSubclassing, HooksRunNewestFirstThenSubclassThenOriginal) {
  std::vector<std::string> log;
  g_log = &log;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP + 5) {
      log.push_back("original");
      return 77;
    }
    return Default(h, msg, wp, lp);
  }, WS_POPUP);
  g_original = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(Subclass)));
  g_first = SetWindowsHookExW(WH_CALLWNDPROC, FirstHook, nullptr, GetCurrentThreadId());
  g_second = SetWindowsHookExW(WH_CALLWNDPROC, SecondHook, nullptr, GetCurrentThreadId());
  EXPECT_EQ(SendMessageW(w, WM_APP + 5, 0, 0), 77);
  EXPECT_EQ(log, (std::vector<std::string>{"hook 2", "hook 1", "subclass", "original"}));
  UnhookWindowsHookEx(g_second);
  UnhookWindowsHookEx(g_first);
  // Restoring the procedure ends the subclass; hooks are gone.
  SetWindowLongPtrW(w, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_original));
  log.clear();
  SendMessageW(w, WM_APP + 5, 0, 0);
  EXPECT_EQ(log, (std::vector<std::string>{"original"}));
  DestroyWindow(w);
}

TEST(HooksAndSubclassing, CallWndProcHookSeesCreationOfMenuWindows) {
  static std::vector<UINT>* seen;
  std::vector<UINT> log;
  seen = &log;
  static HHOOK hook;
  hook = SetWindowsHookExW(WH_CALLWNDPROC, [](int code, WPARAM wp, LPARAM lp) -> LRESULT {
    auto* c = reinterpret_cast<CWPSTRUCT*>(lp);
    wchar_t cls[16] = {};
    GetClassNameW(c->hwnd, cls, 16);
    if (std::wstring(cls) == L"#32768" && (c->message == WM_CREATE || c->message == MN_SIZEWINDOW)) {
      seen->push_back(c->message);
      // Closes the menu at once: the test only watches its creation.
      if (c->message == MN_SIZEWINDOW) PostMessageW(c->hwnd, WM_KEYDOWN, VK_ESCAPE, 0);
    }
    return CallNextHookEx(hook, code, wp, lp);
  }, nullptr, GetCurrentThreadId());
  HWND owner = MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return Default(h, m, w, l); });
  HMENU menu = CreatePopupMenu();
  AppendMenuW(menu, MF_STRING, 100, L"一");
  BOOL chosen = TrackPopupMenu(menu, TPM_RETURNCMD, 10, 10, 0, owner, nullptr);
  UnhookWindowsHookEx(hook);
  EXPECT_EQ(chosen, 0);
  EXPECT_EQ(log, (std::vector<UINT>{WM_CREATE, MN_SIZEWINDOW}));
  DestroyMenu(menu);
  DestroyWindow(owner);
}

TEST(WindowLifetime, NoProcedureRunsAfterItsWindowIsDestroyed) {
  int calls = 0;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP) {
      ++calls;
      DestroyWindow(h);  // from inside its own handler
      return 42;
    }
    if (msg == WM_APP + 1 || msg == WM_TIMER) ++calls;
    return Default(h, msg, wp, lp);
  });
  SetTimer(w, 1, 10, nullptr);
  PostMessageW(w, WM_APP + 1, 0, 0);
  EXPECT_EQ(SendMessageW(w, WM_APP, 0, 0), 42);
  EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(SendMessageW(w, WM_APP + 1, 0, 0), 0);
  EXPECT_FALSE(PostMessageW(w, WM_APP + 1, 0, 0));
  std::uint64_t end = plat::ProgramMilliseconds() + 80;
  while (plat::ProgramMilliseconds() < end) {
    Pump();
    plat::SleepProgramMs(5);
  }
  EXPECT_EQ(calls, 1);
}

TEST(WindowLifetime, DestroyingAWindowAnswersItsWaitingSender) {
  int calls = 0;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_APP + 2) ++calls;
    return Default(h, msg, wp, lp);
  }, WS_POPUP);
  std::atomic<bool> sending{false};
  std::atomic<LRESULT> result{-1};
  HANDLE worker = Spawn([&] {
    sending = true;
    result = SendMessageW(w, WM_APP + 2, 0, 0);
  });
  // The UI thread is busy (not serving) while the message waits in its queue.
  while (!sending) std::this_thread::yield();
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  DestroyWindow(w);
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(calls, 0);
}

TEST(WindowLifetime, DestroyFromAnotherThreadRunsOnTheOwner) {
  std::atomic<DWORD> destroyedOn{0};
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_DESTROY) destroyedOn = GetCurrentThreadId();
    return Default(h, msg, wp, lp);
  }, WS_POPUP);
  HANDLE worker = Spawn([&] { DestroyWindow(w); });
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(destroyedOn.load(), GetCurrentThreadId());
  EXPECT_FALSE(IsWindow(w));
}

// A worker thread makes and destroys titled windows while this one looks them up by
// title, as a worker closing its notice meets the UI thread searching for a window: a
// search finds only windows the worker made, and none once they are gone (under
// ThreadSanitizer: the flag a window being destroyed carries is read and written under
// the same lock).
TEST(WindowLifetime, FindingByTitleWhileAnotherThreadDestroysWindows) {
  const wchar_t* title = L"window searched while it goes";
  std::mutex lock;
  std::set<HWND> made;
  std::atomic<bool> done{false};
  HANDLE worker = Spawn([&] {
    for (int i = 0; i < 3000; ++i) {
      HWND w = MakeWindow(Default, WS_POPUP, {0, 0, 50, 50}, nullptr, title);
      {
        std::lock_guard guard(lock);
        made.insert(w);
      }
      DestroyWindow(w);
    }
    done = true;
  });
  std::set<HWND> found;
  while (!done) {
    if (HWND w = FindWindowW(nullptr, title)) found.insert(w);
  }
  ASSERT_EQ(WaitForSingleObject(worker, 20000), WAIT_OBJECT_0);
  CloseHandle(worker);
  EXPECT_EQ(FindWindowW(nullptr, title), nullptr);
  std::lock_guard guard(lock);
  EXPECT_EQ(made.size(), 3000u);
  for (HWND w : found) EXPECT_EQ(made.count(w), 1u);
}

TEST(HitTest, CaptionAreasAndDraggingMoveTheWindow) {
  HWND w = MakeWindow(Default, WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE, {200, 150, 500, 350}, nullptr, L"拖动");
  RECT r;
  GetWindowRect(w, &r);
  struct Case {
    POINT screen;
    LRESULT hit;
  };
  const Case cases[] = {
      {{r.left + 60, r.top + 10}, HTCAPTION},
      {{r.right - 8, r.top + 10}, HTCLOSE},
      {{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, HTCLIENT},
      {{r.right + 5, r.top + 10}, HTNOWHERE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SendMessageW(w, WM_NCHITTEST, 0, MAKELPARAM(c.screen.x, c.screen.y)), c.hit) << c.screen.x << "," << c.screen.y;
  // A press on the caption and a move drag the window by the same distance.
  at::Drag(w, POINT{60, -10}, 35, 25);
  Pump();
  RECT moved;
  GetWindowRect(w, &moved);
  EXPECT_EQ(moved.left - r.left, 35);
  EXPECT_EQ(moved.top - r.top, 25);
  DestroyWindow(w);
}

TEST(HitTest, ClientAreaTurnedIntoCaptionDragsTooButButtonsStillClick) {
  int clicks = 0;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_NCHITTEST) {
      LRESULT hit = Default(h, msg, wp, lp);
      return hit == HTCLIENT ? HTCAPTION : hit;  // drag by any free point
    }
    if (msg == WM_COMMAND && LOWORD(wp) == 5 && HIWORD(wp) == BN_CLICKED) ++clicks;
    return Default(h, msg, wp, lp);
  }, WS_POPUP | WS_VISIBLE, {300, 300, 500, 400});
  HWND button = CreateWindowExW(0, WC_BUTTON, L"按钮", WS_CHILD | WS_VISIBLE, 10, 10, 60, 24, w,
                                reinterpret_cast<HMENU>(5), nullptr, nullptr);
  at::Drag(w, POINT{150, 60}, -20, 10);
  at::Click(button);
  Pump();
  RECT moved;
  GetWindowRect(w, &moved);
  EXPECT_EQ(moved.left, 280);
  EXPECT_EQ(moved.top, 310);
  EXPECT_EQ(clicks, 1);
  DestroyWindow(w);
}

TEST(MouseTracking, HoverAfterThePauseAndLeaveWhenTheMouseGoes) {
  std::vector<UINT> seen;
  bool tracking = false;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_MOUSEMOVE && !tracking) {
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE | TME_HOVER, h, 1};
      tracking = TrackMouseEvent(&tme);
    }
    if (msg == WM_MOUSEHOVER || msg == WM_MOUSELEAVE) {
      seen.push_back(msg);
      if (msg == WM_MOUSELEAVE) tracking = false;
    }
    return Default(h, msg, wp, lp);
  }, WS_POPUP | WS_VISIBLE, {600, 600, 700, 700});
  plat::ClockHold hold;
  at::MouseMove(w, POINT{10, 10});
  Pump();
  EXPECT_TRUE(seen.empty());
  plat::StepClock(1);  // the pause asked for
  Pump();
  at::MouseMove(w, POINT{-100, -100});  // off the window, onto the bare desktop
  Pump();
  EXPECT_EQ(seen, (std::vector<UINT>{WM_MOUSEHOVER, WM_MOUSELEAVE}));
  DestroyWindow(w);
}

// What a window that asks for the mouse's leave at a move (again after each leave), as the
// client's hovering controls do, has heard.
struct LeaveTracker {
  int leaves = 0, tracked = 0;
  bool tracking = false;
  void See(HWND h, UINT msg) {
    if (msg == WM_MOUSEMOVE && !tracking) {
      TRACKMOUSEEVENT tme{sizeof tme, TME_LEAVE, h, 0};
      tracking = TrackMouseEvent(&tme);
      tracked += tracking;
    }
    if (msg == WM_MOUSELEAVE) {
      ++leaves;
      tracking = false;
    }
  }
};

// A window that draws its own caption answers the hit test with the caption where it is
// dragged: the pointer passing there from its client part has left the client part, as on
// the frame or onto a control; over the client part, or a label that lets the mouse
// through to the window, it has not. Back in the client part it is tracked anew.
TEST(MouseTracking, LeavingTheClientPartForTheCaptionTheFrameOrAControlIsALeave) {
  struct Case {
    const char* name;
    LRESULT hit;              // the window's hit test in its top band
    const wchar_t* control;  // or a control standing there
    int leaves;
  };
  const Case cases[] = {
      {"caption", HTCAPTION, nullptr, 1},
      {"frame", HTBORDER, nullptr, 1},
      {"sizing edge", HTTOP, nullptr, 1},
      {"client part", HTCLIENT, nullptr, 0},
      {"a button", HTCLIENT, WC_BUTTON, 1},
      {"a label", HTCLIENT, WC_STATIC, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LeaveTracker heard;
    HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      if (msg == WM_NCHITTEST) {
        POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        ScreenToClient(h, &p);
        return p.y < 30 ? c.hit : HTCLIENT;
      }
      heard.See(h, msg);
      return Default(h, msg, wp, lp);
    }, WS_POPUP | WS_VISIBLE, {600, 300, 800, 400});
    if (c.control) CreateWindowExW(0, c.control, L"文字", WS_CHILD | WS_VISIBLE, 0, 0, 200, 30, w, nullptr, nullptr, nullptr);
    at::MouseMove(w, POINT{50, 60});
    Pump();
    ASSERT_EQ(heard.tracked, 1);
    at::MouseMove(w, POINT{50, 10});  // the top band
    Pump();
    EXPECT_EQ(heard.leaves, c.leaves);
    at::MouseMove(w, POINT{60, 60});
    Pump();
    EXPECT_EQ(heard.tracked, 1 + c.leaves);
    EXPECT_EQ(heard.leaves, c.leaves);
    DestroyWindow(w);
  }
}

// A window asks for tracking at a move it got through a label over it (the label lets the
// mouse through): the pointer is over the window, so the leave waits until it goes.
TEST(MouseTracking, TrackingAskedThroughALabelWaitsForThePointerToGo) {
  LeaveTracker heard;
  HWND w = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    heard.See(h, msg);
    return Default(h, msg, wp, lp);
  }, WS_POPUP | WS_VISIBLE, {600, 300, 800, 400});
  HWND label = CreateWindowExW(0, WC_STATIC, L"链接", WS_CHILD | WS_VISIBLE, 10, 10, 80, 20, w, nullptr, nullptr, nullptr);
  at::MouseMove(label, POINT{5, 5});
  Pump();
  ASSERT_EQ(heard.tracked, 1);
  EXPECT_EQ(heard.leaves, 0);
  at::MouseMove(w, POINT{-500, -500});
  Pump();
  EXPECT_EQ(heard.leaves, 1);
  DestroyWindow(w);
}

// The pointer over a control when its window is hidden or minimised (the client's "−" and
// "×" do that under the pointer): the control hears that the mouse left, once, so it comes
// back without its hover face, and the next pass of the pointer tracks it anew.
TEST(MouseTracking, ControlUnderThePointerHearsTheMouseLeaveWhenItsWindowGoes) {
  for (int gone : {SW_HIDE, SW_MINIMIZE}) {
    SCOPED_TRACE(gone);
    LeaveTracker heard;
    HWND w = MakeWindow(Default, WS_POPUP | WS_VISIBLE, {600, 100, 800, 200});
    HWND control = MakeWindow([&](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
      heard.See(h, msg);
      return Default(h, msg, wp, lp);
    }, WS_CHILD | WS_VISIBLE, {10, 10, 60, 40}, w);
    at::MouseMove(control, POINT{5, 5});
    Pump();
    ASSERT_EQ(heard.tracked, 1);
    ShowWindow(w, gone);
    Pump();
    EXPECT_EQ(heard.leaves, 1);
    ShowWindow(w, SW_RESTORE);
    at::MouseMove(control, POINT{6, 6});
    Pump();
    EXPECT_EQ(heard.tracked, 2);
    EXPECT_EQ(heard.leaves, 1);
    DestroyWindow(w);
  }
}

// A window procedure that notes its tag at each left press.
Proc ClickCounter(std::vector<int>& clicks, int tag) {
  return [&clicks, tag](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
    if (msg == WM_LBUTTONDOWN) clicks.push_back(tag);
    return Default(h, msg, wp, lp);
  };
}

TEST(ZOrder, TheTopWindowUnderThePointGetsTheClick) {
  std::vector<int> clicks;
  auto proc = [&](int tag) { return ClickCounter(clicks, tag); };
  HWND below = MakeWindow(proc(1), WS_POPUP | WS_VISIBLE, {800, 100, 900, 200});
  HWND above = MakeWindow(proc(2), WS_POPUP | WS_VISIBLE, {850, 150, 950, 250});
  at::ClickAt(below, POINT{60, 60});  // inside both: the later one is on top
  at::ClickAt(below, POINT{10, 10});  // only the lower one
  Pump();
  SetWindowPos(below, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  at::ClickAt(below, POINT{60, 60});
  Pump();
  EXPECT_EQ(clicks, (std::vector<int>{2, 1, 1}));
  DestroyWindow(below);
  DestroyWindow(above);
}

// What a click at a control's centre would reach: the control, unless a window stands
// over it there or its top-level window is disabled (as under a modal dialog).
TEST(ZOrder, AControlIsReachableOnlyWhereAClickWouldLandOnIt) {
  std::vector<int> clicks;
  HWND page = MakeWindow(ClickCounter(clicks, 1), WS_POPUP | WS_VISIBLE, {800, 500, 1000, 600});
  HWND button = CreateWindowExW(0, L"BUTTON", L"更新", WS_CHILD | WS_VISIBLE, 20, 20, 80, 30, page, nullptr, nullptr, nullptr);
  ASSERT_TRUE(button);
  EXPECT_TRUE(at::Reachable(button));
  HWND over = MakeWindow(ClickCounter(clicks, 2), WS_POPUP | WS_VISIBLE, {810, 510, 900, 560});
  EXPECT_FALSE(at::Reachable(button)) << "covered at its centre";
  DestroyWindow(over);
  EXPECT_TRUE(at::Reachable(button));
  EnableWindow(page, FALSE);
  EXPECT_FALSE(at::Reachable(button)) << "its top-level window disabled";
  EnableWindow(page, TRUE);
  ShowWindow(button, SW_HIDE);
  EXPECT_FALSE(at::Reachable(button)) << "hidden";
  DestroyWindow(page);
}

TEST(ZOrder, OwnedWindowsStayAboveTheirOwner) {
  std::vector<int> clicks;
  auto proc = [&](int tag) { return ClickCounter(clicks, tag); };
  HWND owner = MakeWindow(proc(1), WS_POPUP | WS_VISIBLE, {800, 300, 900, 400});
  HWND owned = MakeWindow(proc(2), WS_POPUP | WS_VISIBLE, {850, 350, 950, 450}, owner);
  HWND other = MakeWindow(proc(3), WS_POPUP | WS_VISIBLE, {700, 200, 1000, 500});
  // The owner comes forward, its owned window with it; sent to the bottom, the owned
  // window still stays above its owner.
  SetForegroundWindow(owner);
  at::ClickAt(owner, POINT{60, 60});  // where all three overlap
  Pump();
  SetWindowPos(owned, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  at::ClickAt(owner, POINT{90, 90});  // elsewhere: not a double click
  Pump();
  EXPECT_EQ(clicks, (std::vector<int>{2, 2}));
  DestroyWindow(other);
  DestroyWindow(owner);
}
