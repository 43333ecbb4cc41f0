// One message queue per thread that owns windows: posted messages, input, messages
// sent from other threads, timers, and the idle-time WM_PAINT and WM_TIMER.
//
// A thread blocked in SendMessage to another thread keeps serving what others send
// it, and so does a thread blocked in one of our waits (the wait hook), so a worker
// that sends to a UI thread which waits for that worker does not deadlock.
#include <algorithm>
#include <unordered_map>

#include "platform/ui/Desktop.h"
#include "platform/ui/Window.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/win/Clock.h"
#include "platform/win/UiThreadRule.h"

namespace plat::ui {

struct SentMessage {
  HWND hwnd;
  UINT msg;
  WPARAM wp;
  LPARAM lp;
  std::weak_ptr<Queue> sender;
  LRESULT result = 0;
  bool done = false;
  bool notifyOnly = false;  // SendNotifyMessage: nobody waits
};

// CallProc for a message another thread sent: its handler may reply to that sender.
LRESULT CallProcServing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, SentMessage* sent);

namespace {

std::unordered_map<DWORD, std::shared_ptr<Queue>>& queues() {
  static auto* m = new std::unordered_map<DWORD, std::shared_ptr<Queue>>;
  return *m;
}

void Complete(SentMessage& sm, LRESULT result) {
  sm.result = result;
  sm.done = true;
  if (auto s = sm.sender.lock()) s->cv.notify_all();
}

// Set once the thread's queue is being torn down (thread end, or exit() on the main
// thread) and never cleared; trivially destructible, so it stays readable whatever
// order thread-local objects go in.
thread_local bool tearingDown = false;
thread_local bool queueGone = false;  // `owner` is destroyed
// The message whose handler runs now on this thread, and the ones it interrupted. A
// frame names the message another thread sent and waits for, or none: a posted message,
// or a call from this thread. ReplyMessage answers only the sender of the message being
// handled, never one further out. Frames live on the stack, so the thread-local stays
// trivial.
struct ServingFrame {
  SentMessage* message;
  ServingFrame* outer;
};
thread_local ServingFrame* serving = nullptr;

class ServingScope {
 public:
  explicit ServingScope(SentMessage* message) : frame_{message, serving} { serving = &frame_; }
  ~ServingScope() { serving = frame_.outer; }
  ServingScope(const ServingScope&) = delete;
  ServingScope& operator=(const ServingScope&) = delete;

 private:
  ServingFrame frame_;
};

// Ends the thread's windows and answers what others still wait for.
//
// It runs among the thread's thread-local destructors, whose order no one controls:
// state a window procedure or hook relies on (the CWnd message stack, core's wait and
// code-page state, the program's own) may already be gone. So from here on no window
// procedure or hook runs on this thread (CallProc), sends to other threads do not wait
// (they may never answer while the process ends), and the windows are only taken out
// of the shared, never-freed tables, as when a process ends without running its code.
struct QueueOwner {
  std::shared_ptr<Queue> queue;
  ~QueueOwner() {
    tearingDown = true;
    if (!queue) {
      queueGone = true;
      return;
    }
    for (HWND h : TopLevelWindows()) {
      auto w = Lookup(h);
      if (w && w->threadId == queue->threadId) DestroyWindow(h);
    }
    Guard g(UiLock());
    queue->dead = true;
    for (auto& sm : queue->sent) Complete(*sm, 0);
    queue->sent.clear();
    queues().erase(queue->threadId);
    queueGone = true;
  }
};
thread_local QueueOwner owner;

struct Hook {
  HHOOK handle;
  int kind;
  HOOKPROC proc;
  DWORD threadId;
};
std::vector<Hook>& hooks() {
  static auto* v = new std::vector<Hook>;
  return *v;
}
std::uintptr_t nextHook = 0x1000;

// Hooks of a kind for a thread, most recent first.
std::vector<Hook> HooksFor(int kind, DWORD tid) {
  Guard g(UiLock());
  std::vector<Hook> out;
  for (auto it = hooks().rbegin(); it != hooks().rend(); ++it)
    if (it->kind == kind && (it->threadId == tid || it->threadId == 0)) out.push_back(*it);
  return out;
}

}  // namespace

LRESULT RunHooks(int kind, WPARAM wp, LPARAM lp) {
  auto chain = HooksFor(kind, GetCurrentThreadId());
  return chain.empty() ? 0 : chain.front().proc(HC_ACTION, wp, lp);
}

namespace {

bool MatchesFilter(const MSG& m, HWND filter, UINT first, UINT last) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (m.hwnd) return false;
  } else if (filter && m.hwnd != filter && !IsChild(filter, m.hwnd)) {
    return false;
  }
  if (first == 0 && last == 0) return true;
  return m.message >= first && m.message <= last;
}

void FillTimeAndPos(MSG& m) {
  m.time = static_cast<DWORD>(plat::ProgramMilliseconds());
  GetCursorPos(&m.pt);
}

}  // namespace

std::shared_ptr<Queue> QueueOf(DWORD tid) {
  Guard g(UiLock());
  auto it = queues().find(tid);
  return it == queues().end() ? nullptr : it->second;
}

std::shared_ptr<Queue> CurrentQueue() {
  // `owner` may already be destroyed: later thread-exit code gets a queue that
  // drops what is posted to it and is never freed.
  if (queueGone) {
    static auto* ended = new std::shared_ptr<Queue>([] {
      auto q = std::make_shared<Queue>();
      q->dead = true;
      return q;
    }());
    return *ended;
  }
  if (owner.queue) return owner.queue;
  static const bool listening = [] {
    // Timers and time-outs of waiting queues look at a stepped or released clock again.
    plat::OnClockChange([] {
      Guard g(UiLock());
      for (auto& [tid, q] : queues()) q->cv.notify_all();
    });
    return true;
  }();
  (void)listening;
  auto q = std::make_shared<Queue>();
  q->threadId = GetCurrentThreadId();
  {
    Guard g(UiLock());
    queues()[q->threadId] = q;
  }
  owner.queue = q;
  plat::SetWaitHook([] {
    if (!tearingDown) ServeSentMessages();
  });
  return q;
}

void WakeThread(Queue& q) {
  q.cv.notify_all();
  plat::WakeWaitingThread(q.threadId);
}

void ServeSentMessages() {
  auto q = CurrentQueue();
  for (;;) {
    std::shared_ptr<SentMessage> sm;
    {
      Guard g(UiLock());
      if (q->sent.empty()) return;
      sm = q->sent.front();
      q->sent.pop_front();
    }
    LRESULT r = Lookup(sm->hwnd) ? CallProcServing(sm->hwnd, sm->msg, sm->wp, sm->lp, sm.get()) : 0;
    Guard g(UiLock());
    if (!sm->done) Complete(*sm, r);
  }
}

void AnswerSentTo(HWND hwnd) {
  Guard g(UiLock());
  for (auto& [tid, q] : queues()) {
    auto& inbox = q->sent;
    for (auto it = inbox.begin(); it != inbox.end();) {
      if ((*it)->hwnd == hwnd) {
        Complete(**it, 0);
        it = inbox.erase(it);
      } else {
        ++it;
      }
    }
    q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
                    q->posted.end());
  }
}

LRESULT CallProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return CallProcServing(hwnd, msg, wp, lp, nullptr); }

LRESULT CallProcServing(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, SentMessage* sent) {
  if (tearingDown) return 0;  // see QueueOwner
  ServingScope scope(sent);
  WindowPtr w = LookupAny(hwnd);  // holds the window while its procedure runs
  if (!w || w->destroyed) return 0;
  if (msg == kInternalDestroy) {
    DestroyWindow(hwnd);
    return 0;
  }
  CWPSTRUCT cwp{lp, wp, msg, hwnd};
  RunHooks(WH_CALLWNDPROC, 0, reinterpret_cast<LPARAM>(&cwp));
  if (w->destroyed) return 0;
  WNDPROC proc;
  {
    Guard g(UiLock());
    proc = w->proc;
  }
  LRESULT r = proc ? proc(hwnd, msg, wp, lp) : 0;
  CWPRETSTRUCT ret{r, lp, wp, msg, hwnd};
  RunHooks(WH_CALLWNDPROCRET, 0, reinterpret_cast<LPARAM>(&ret));
  return r;
}

}  // namespace plat::ui

using namespace plat::ui;

LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!proc || !Lookup(hwnd)) return 0;
  return proc(hwnd, msg, wp, lp);
}

namespace {

LRESULT SendAcross(const WindowPtr& w, UINT msg, WPARAM wp, LPARAM lp, std::int64_t timeoutMs, bool* timedOut) {
  if (tearingDown) return 0;  // see QueueOwner
  auto target = QueueOf(w->threadId);
  if (!target || target->dead) return 0;
  // The answer is the other thread's to give.
  if (plat::rules::WaitBreaksRule(timeoutMs))
    plat::rules::ReportUiThreadWait("a send of message " + std::to_string(msg) + " to a window of another thread");
  auto self = CurrentQueue();
  auto sm = std::make_shared<SentMessage>();
  *sm = SentMessage{w->handle, msg, wp, lp, self};
  std::unique_lock lock(UiLock());
  target->sent.push_back(sm);
  WakeThread(*target);
  const auto deadline = plat::ProgramDeadline::After(timeoutMs);
  ++self->sendDepth;
  while (!sm->done) {
    if (!self->sent.empty()) {
      lock.unlock();
      ServeSentMessages();
      lock.lock();
      continue;
    }
    if (deadline.Passed()) {
      auto& inbox = target->sent;
      inbox.erase(std::remove(inbox.begin(), inbox.end(), sm), inbox.end());
      if (timedOut) *timedOut = true;
      break;
    }
    plat::WaitFor(self->cv, lock, deadline);
  }
  --self->sendDepth;
  return sm->result;
}

}  // namespace

LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) SendMessageW(h, msg, wp, lp);
    return 0;
  }
  if (xproc::IsRemote(hwnd)) return xproc::Send(hwnd, msg, wp, lp, -1, nullptr);
  auto w = Lookup(hwnd);
  if (!w) return 0;
  if (w->threadId == GetCurrentThreadId()) return CallProc(hwnd, msg, wp, lp);
  return SendAcross(w, msg, wp, lp, -1, nullptr);
}

LRESULT SendMessageTimeoutW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp, UINT, UINT timeout, DWORD_PTR* result) {
  if (xproc::IsRemote(hwnd)) {
    bool delivered = false;
    LRESULT r = xproc::Send(hwnd, msg, wp, lp, static_cast<int>(timeout), &delivered);
    if (delivered && result) *result = static_cast<DWORD_PTR>(r);
    return delivered ? 1 : 0;
  }
  auto w = Lookup(hwnd);
  if (!w) return 0;
  LRESULT r;
  if (w->threadId == GetCurrentThreadId()) {
    r = CallProc(hwnd, msg, wp, lp);
  } else {
    bool timedOut = false;
    r = SendAcross(w, msg, wp, lp, timeout, &timedOut);
    if (timedOut) {
      SetLastError(1460);  // ERROR_TIMEOUT
      return 0;
    }
  }
  if (result) *result = static_cast<DWORD_PTR>(r);
  return 1;
}

// A queued message must not point to a text that its sender may free meanwhile.
static BOOL RefuseTextPointer() {
  SetLastError(ERROR_MESSAGE_SYNC_ONLY);
  return FALSE;
}

BOOL SendNotifyMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto w = Lookup(hwnd);
  if (!w) return FALSE;
  if (w->threadId == GetCurrentThreadId()) {
    CallProc(hwnd, msg, wp, lp);
    return TRUE;
  }
  if (CarriesTextPointer(msg)) return RefuseTextPointer();
  auto target = QueueOf(w->threadId);
  if (!target) return FALSE;
  auto sm = std::make_shared<SentMessage>();
  *sm = SentMessage{hwnd, msg, wp, lp, {}};
  sm->notifyOnly = true;
  Guard g(UiLock());
  target->sent.push_back(sm);
  WakeThread(*target);
  return TRUE;
}

static BOOL PostTo(const std::shared_ptr<Queue>& q, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (!q || q->dead) return FALSE;
  MSG m{hwnd, msg, wp, lp, 0, {}, 0};
  FillTimeAndPos(m);
  Guard g(UiLock());
  q->posted.push_back(m);
  WakeThread(*q);
  return TRUE;
}

BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (CarriesTextPointer(msg)) return RefuseTextPointer();
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : TopLevelWindows()) PostMessageW(h, msg, wp, lp);
    return TRUE;
  }
  if (!hwnd) return PostTo(CurrentQueue(), nullptr, msg, wp, lp);
  if (xproc::IsRemote(hwnd)) return xproc::Post(hwnd, msg, wp, lp);
  if (IsDesktopWindow(hwnd)) return desktop::Post(hwnd, msg);
  auto w = Lookup(hwnd);
  if (!w) {
    SetLastError(1400);  // ERROR_INVALID_WINDOW_HANDLE
    return FALSE;
  }
  return PostTo(QueueOf(w->threadId), hwnd, msg, wp, lp);
}

BOOL PostThreadMessageW(DWORD tid, UINT msg, WPARAM wp, LPARAM lp) {
  if (CarriesTextPointer(msg)) return RefuseTextPointer();
  return PostTo(QueueOf(tid), nullptr, msg, wp, lp);
}

void PostQuitMessage(int code) {
  auto q = CurrentQueue();
  Guard g(UiLock());
  q->quit = true;
  q->quitCode = code;
  q->cv.notify_all();
}

namespace {

enum class Found { Message, Quit, Nothing };

// How long a due timer waits behind painting at most (program time).
constexpr std::uint64_t kTimerStarvedMs = 100;

// Finds the next message by Windows' priorities: sent, posted, input, quit, paint, timer.
Found NextMessage(MSG* out, HWND filter, UINT first, UINT last, bool remove, bool wait) {
  plat::rules::UiThreadTookMessage();
  auto q = CurrentQueue();
  for (;;) {
    ServeSentMessages();
    std::unique_lock lock(UiLock());
    if (!q->sent.empty()) continue;
    bool retry = false;
    for (auto it = q->posted.begin(); it != q->posted.end(); ++it) {
      if (it->message == kInternalSync && it->hwnd == nullptr) {
        q->handledSeq = std::max<std::uint64_t>(q->handledSeq, it->wParam);
        q->syncIdleBase = q->idleCount;
        q->posted.erase(it);
        q->cv.notify_all();
        retry = true;
        break;
      }
      if (it->hwnd && !Lookup(it->hwnd)) {  // its window is gone
        q->posted.erase(it);
        retry = true;
        break;
      }
      if (!MatchesFilter(*it, filter, first, last)) continue;
      *out = *it;
      if (remove) q->posted.erase(it);
      q->current = *out;
      return Found::Message;
    }
    if (retry) continue;
    if (!q->input.empty()) {
      InputEvent ev = q->input.front();
      q->input.pop_front();
      lock.unlock();
      MSG m{};
      if (TranslateInput(*q, ev, m)) {
        lock.lock();
        if (!MatchesFilter(m, filter, first, last) || !remove) {
          q->posted.push_front(m);
          continue;
        }
        *out = m;
        q->current = m;
        return Found::Message;
      }
      continue;
    }
    if (q->quit && (!filter || filter == reinterpret_cast<HWND>(-1))) {
      *out = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(q->quitCode), 0, 0, {}, 0};
      if (remove) q->quit = false;
      return Found::Quit;
    }
    std::uint64_t now = plat::ProgramMilliseconds();
    Timer* due = nullptr;
    for (auto& t : q->timers) {
      if (t.due > now) continue;
      MSG m{t.hwnd, WM_TIMER, 0, 0, 0, {}, 0};
      if (!MatchesFilter(m, filter, first, last)) continue;
      if (!due || t.due < due->due) due = &t;
    }
    // Painting goes before timers, unless a timer has waited long: windows that repaint
    // without pause (an animation on a slow machine) must not stop every timer.
    const bool starved = due && now - due->due >= kTimerStarvedMs;
    if (HWND p = starved ? nullptr : FindWindowToPaint(q->threadId)) {
      MSG m{p, WM_PAINT, 0, 0, 0, {}, 0};
      if (MatchesFilter(m, filter, first, last)) {
        FillTimeAndPos(m);
        *out = m;
        return Found::Message;
      }
    }
    if (due) {
      MSG m{due->hwnd, WM_TIMER, due->id, reinterpret_cast<LPARAM>(due->proc), static_cast<DWORD>(now), {}, 0};
      if (remove) due->due = now + due->interval;
      *out = m;
      q->current = m;
      return Found::Message;
    }
    lock.unlock();
    CheckHover(*q);
    lock.lock();
    if (!q->posted.empty() || !q->sent.empty() || !q->input.empty()) continue;
    if (!wait) return Found::Nothing;
    ++q->idleCount;
    q->cv.notify_all();
    std::uint64_t next = UINT64_MAX;
    for (auto& t : q->timers) next = std::min(next, t.due);
    if (q->tracking && (q->trackFlags & TME_HOVER)) next = std::min(next, now + 5);
    // The loop's own wait, for as long as the user takes: a lock held across it keeps
    // whoever wants it as long.
    plat::rules::NoteLocksHeldAcrossWait(next == UINT64_MAX ? -1 : static_cast<std::int64_t>(next - now),
                                        &UiLock().Watch());
    if (next == UINT64_MAX) q->cv.wait(lock);
    else if (next > now) plat::WaitFor(q->cv, lock, plat::ProgramDeadline::After(static_cast<std::int64_t>(next - now)));
  }
}

}  // namespace

BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last) {
  if (!msg) return -1;
  Found f = NextMessage(msg, hwnd, first, last, true, true);
  RunHooks(WH_GETMESSAGE, PM_REMOVE, reinterpret_cast<LPARAM>(msg));
  return f == Found::Quit ? FALSE : TRUE;
}

BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT first, UINT last, UINT remove) {
  MSG m{};
  Found f = NextMessage(&m, hwnd, first, last, remove & PM_REMOVE, false);
  if (f == Found::Nothing) return FALSE;
  RunHooks(WH_GETMESSAGE, remove & PM_REMOVE, reinterpret_cast<LPARAM>(&m));
  if (msg) *msg = m;
  return TRUE;
}

BOOL WaitMessage() {
  MSG m;
  NextMessage(&m, nullptr, 0, 0, false, true);
  return TRUE;
}

BOOL ReplyMessage(LRESULT result) {
  if (tearingDown || !serving || !serving->message) return FALSE;
  Guard g(UiLock());
  SentMessage& sm = *serving->message;
  if (sm.done) return FALSE;
  Complete(sm, result);
  return TRUE;
}

BOOL InSendMessage() { return !tearingDown && serving && serving->message ? TRUE : FALSE; }

DWORD GetMessageTime() { return CurrentQueue()->current.time; }

DWORD GetMessagePos() {
  POINT p = CurrentQueue()->current.pt;
  return static_cast<DWORD>(MAKELONG(p.x, p.y));
}

LRESULT DispatchMessageW(const MSG* msg) {
  if (!msg || !msg->hwnd) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    ServingScope posted(nullptr);
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, msg->wParam, msg->time);
    return 0;
  }
  return CallProc(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

BOOL TranslateMessage(const MSG* msg) {
  if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) || msg->lPrivate == 0) return FALSE;
  auto q = CurrentQueue();
  MSG ch = *msg;
  ch.message = msg->message == WM_KEYDOWN ? WM_CHAR : WM_SYSCHAR;
  ch.wParam = msg->lPrivate;
  ch.lPrivate = 0;
  Guard g(UiLock());
  q->posted.push_front(ch);
  return TRUE;
}

UINT RegisterWindowMessageW(LPCWSTR name) {
  static auto* names = new std::map<std::wstring, UINT>;  // threads may still ask during exit
  Guard g(UiLock());
  auto& id = (*names)[name ? name : L""];
  if (!id) id = 0xC000 + static_cast<UINT>(names->size());
  return id;
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD ms, DWORD) {
  auto q = CurrentQueue();
  {
    Guard g(UiLock());
    if (!q->posted.empty() || !q->input.empty()) return WAIT_OBJECT_0 + count;
  }
  if (FindWindowToPaint(q->threadId)) return WAIT_OBJECT_0 + count;
  return plat::WaitForObjects(count, handles, waitAll, ms, true);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT ms, TIMERPROC proc) {
  std::shared_ptr<Queue> q;
  if (hwnd) {
    auto w = Lookup(hwnd);
    if (!w) return 0;
    q = QueueOf(w->threadId);
  } else {
    q = CurrentQueue();
  }
  if (!q) return 0;
  UINT interval = std::max<UINT>(ms, 10);  // the shortest period Windows keeps
  Guard g(UiLock());
  if (!hwnd) {
    static UINT_PTR nextId = 0x7000;
    if (!id) id = ++nextId;
  }
  Timer t{hwnd, id, interval, plat::ProgramMilliseconds() + interval, proc};
  auto it = std::find_if(q->timers.begin(), q->timers.end(), [&](const Timer& x) { return x.hwnd == hwnd && x.id == id; });
  if (it != q->timers.end()) *it = t;
  else q->timers.push_back(t);
  WakeThread(*q);
  return hwnd ? (id ? id : 1) : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::shared_ptr<Queue> q;
  if (hwnd) {
    auto w = LookupAny(hwnd);
    if (!w) return FALSE;
    q = QueueOf(w->threadId);
  } else {
    q = CurrentQueue();
  }
  if (!q) return FALSE;
  Guard g(UiLock());
  auto before = q->timers.size();
  q->timers.erase(std::remove_if(q->timers.begin(), q->timers.end(), [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; }),
                  q->timers.end());
  // A WM_TIMER already waiting in the queue is dropped too.
  q->posted.erase(std::remove_if(q->posted.begin(), q->posted.end(),
                                 [&](const MSG& m) { return m.message == WM_TIMER && m.hwnd == hwnd && m.wParam == id; }),
                  q->posted.end());
  return q->timers.size() != before;
}

HHOOK SetWindowsHookExW(int kind, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (!proc) return nullptr;
  Guard g(UiLock());
  nextHook += 4;
  HHOOK h = reinterpret_cast<HHOOK>(nextHook);
  hooks().push_back(Hook{h, kind, proc, threadId ? threadId : GetCurrentThreadId()});
  return h;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Guard g(UiLock());
  auto& v = hooks();
  auto before = v.size();
  v.erase(std::remove_if(v.begin(), v.end(), [&](const Hook& h) { return h.handle == hook; }), v.end());
  return v.size() != before;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wp, LPARAM lp) {
  int kind = 0;
  {
    Guard g(UiLock());
    auto it = std::find_if(hooks().begin(), hooks().end(), [&](const Hook& h) { return h.handle == hook; });
    if (it == hooks().end()) return 0;
    kind = it->kind;
  }
  auto chain = HooksFor(kind, GetCurrentThreadId());
  for (size_t i = 0; i + 1 < chain.size(); ++i)
    if (chain[i].handle == hook) return chain[i + 1].proc(code, wp, lp);
  return 0;
}
