#include "platform/ui/x11/X11Presenter.h"

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <bitset>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/shell/Tray.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/DesktopServices.h"
#include "platform/ui/x11/ForeignWindows.h"
#include "platform/ui/x11/MapRecord.h"
#include "platform/ui/x11/ScreenArea.h"
#include "platform/ui/x11/Selections.h"
#include "platform/ui/x11/TimeKeeper.h"
#include "platform/ui/x11/TrayDock.h"
#include "platform/ui/x11/WindowIcon.h"
#include "platform/ui/x11/XAtoms.h"
#include "platform/win/CodePage.h"
#include "platform/win/Lock.h"

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat::ui::x11 {
namespace {

// What the window model says of a top-level window.
struct Facts {
  RECT rect{};
  bool visible = false;
  bool iconic = false;
  bool toolWindow = false;
  // A colour key, a region or per-pixel alpha: parts of it show what lies beneath.
  bool seeThrough = false;
  BYTE alpha = 255;  // the constant alpha of a layered window
  // Open for a moment over other windows (a menu, a dropped list, a tip): shown as X
  // toolkits show theirs, override-redirect, so no window manager places, frames or
  // focuses it.
  bool transientPopup = false;
  HWND owner = nullptr;
  // Owned and never activated (the progress box and the button over the client's main
  // window): a part of its owner, shown within the owner's own X window, so it stands in
  // the owner's layer beneath every other window of the program, and nothing lists it.
  bool part = false;
  // Owned by a window other than its program's frame (an unowned tool window behind the
  // program's main window, which it owns): a dialog or notice, which stays with its
  // owner and has no task-bar entry of its own. The main window is the frame's own.
  bool dialog = false;
  std::wstring title;
  std::vector<HICON> icons;  // what a desktop shows it by (WindowIcon.h)
  bool layered = false;
  // What of its picture changed since the last reading: all of it, or `drawn`.
  bool whole = false;
  std::vector<RECT> drawn;  // window coordinates
};

enum class XState { Withdrawn, Normal, Iconic };

struct Shown {
  Facts facts;
  std::uint64_t read = 0;             // when the facts were read (Ticket)
  // The last composed picture (premultiplied ARGB32), kept as composed; none while hidden.
  std::unique_ptr<cairo_surface_t, void (*)(cairo_surface_t*)> picture{nullptr, cairo_surface_destroy};
  int width = 0, height = 0;
  bool plain = false;  // the pixels are the window's own picture, so a changed part can mend them
  // The X side; a new X window starts it over.
  ::Window xid = 0;
  GC gc = nullptr;
  XIC ic = nullptr;
  bool argb = false;           // shown with the 32-bit visual
  RECT rect{};                 // as last told to X
  std::deque<RECT> requested;  // our moves whose ConfigureNotify is still to come
  unsigned long moved = 0;      // the request number of our last move
  XState state = XState::Withdrawn;
  unsigned long stateSerial = 0;  // our last change of state; older events are stale
  // A map of ours that nothing has answered yet (neither the server's map nor a manager's
  // frame since stateSerial), when it was last asked and how long until it is asked again.
  bool unanswered = false;
  std::chrono::steady_clock::time_point asked{};
  std::chrono::milliseconds askAgainIn{0};
  bool iconicSeen = false;        // taken off the screen since we asked for iconic
  bool skipping = false;          // skip-taskbar/pager as last set
  BYTE opacity = 255;             // _NET_WM_WINDOW_OPACITY as last set (255: none)
  bool framed = false;            // a window manager reparented it into a frame of its own
  ::Window parent = 0;            // the root, or the owner's X window for a part
  ::Window transientFor = 0;
  Atom type = 0;                  // _NET_WM_WINDOW_TYPE as last set
  std::wstring title;
  std::vector<HICON> icons;       // _NET_WM_ICON as last set
};

// How long a changed window waits for the rest of its thread's painting at most. A window
// coming on the screen waits only for the windows of its thread that were never painted,
// and for those far longer: its first picture is whole (a start that decodes and lays out
// for a while must not map an empty frame), while an animation that paints again and
// again does not keep it back; the bound only keeps a window whose first paint never
// comes from staying off the screen.
constexpr std::chrono::milliseconds kLongestHold{100};
constexpr std::chrono::milliseconds kLongestFirstHold{5000};
// The event thread looks at the display at least this often, whatever comes.
constexpr int kLongestLookMs = 1000;
// How long a thread waits for what it asked of the event thread at most (real time).
constexpr std::chrono::seconds kLongestAsk{5};
// How long a map goes unanswered before it is asked again, at first; each time again
// twice as long, up to the last.
constexpr std::chrono::milliseconds kFirstMapAgain{1000};
constexpr std::chrono::milliseconds kLastMapAgain{16000};

bool ReadFacts(HWND hwnd, Facts& f) {
  auto w = Lookup(hwnd);
  if (!w) return false;
  GetWindowRect(hwnd, &f.rect);
  f.visible = IsWindowVisible(hwnd);
  f.iconic = IsIconic(hwnd);
  f.owner = GetWindow(hwnd, GW_OWNER);
  Guard g(UiLock());
  f.title = w->text;
  f.icons = ShownIcons(*w);
  f.toolWindow = (w->exStyle & WS_EX_TOOLWINDOW) != 0;
  const bool layered = (w->exStyle & WS_EX_LAYERED) != 0;
  const bool perPixel = layered && w->layeredImage && !(w->layeredFlags & ULW_OPAQUE);
  const bool keyed = layered && (w->layeredFlags & LWA_COLORKEY) && w->colourKey != CLR_INVALID;
  f.seeThrough = perPixel || keyed || w->shape;
  f.alpha = layered && (w->layeredImage || (w->layeredFlags & LWA_ALPHA)) ? w->alpha : 255;
  // Shaped to nothing: there is nothing of it to show, nor to click.
  if (w->shape && cairo_region_is_empty(w->shape)) f.visible = false;
  const std::wstring cls = w->cls ? w->cls->name : std::wstring();
  f.transientPopup = cls == L"#32768" || cls == L"ComboLBox" || cls == L"tooltips_class32";
  if (f.owner && !f.transientPopup) {
    auto owner = Lookup(f.owner);
    const bool frame = owner && (owner->exStyle & WS_EX_TOOLWINDOW) && !owner->owner;
    f.part = (w->exStyle & WS_EX_NOACTIVATE) != 0;
    f.dialog = !f.part && !frame;
  }
  f.layered = layered;
  f.whole = TakeDrawn(*w, f.drawn);
  return true;
}

// A reading's picture: the window whole, or the parts of it that changed.
struct Picture {
  cairo_surface_t* whole = nullptr;
  bool plain = false;  // the window's own picture, not composed over those beneath
  std::vector<std::pair<RECT, cairo_surface_t*>> parts;
  Picture() = default;
  Picture(const Picture&) = delete;
  Picture& operator=(const Picture&) = delete;
  ~Picture() {
    if (whole) cairo_surface_destroy(whole);
    for (auto& [r, s] : parts) cairo_surface_destroy(s);
  }
};

class X11Presenter : public Presenter {
 public:
  explicit X11Presenter(Display* d)
      : display_(d),
        screen_(DefaultScreen(d)),
        root_(RootWindow(d, screen_)),
        atoms_(d, screen_),
        services_(d, root_, atoms_),
        area_(d, root_, atoms_),
        dock_(d, root_, atoms_),
        foreign_(d, root_, atoms_) {
    XVisualInfo vi{};
    if (XMatchVisualInfo(d, screen_, 32, TrueColor, &vi)) {
      argbVisual_ = vi.visual;
      argbColormap_ = XCreateColormap(d, root_, argbVisual_, AllocNone);
    }
    dock_.SetManager(services_.Owner(DesktopServices::kTray));
    // A display that goes away ends the presenting, and the program as the program chose
    // (one run as an application ends as at the end of its session). Only the event
    // thread uses the connection from now on: when the handler returns, it leaves Xlib,
    // and no other thread is inside it.
    XSetIOErrorExitHandler(
        d,
        [](Display*, void* self) {
          if (!static_cast<X11Presenter*>(self)->lost_.exchange(true)) DisplayLost();
        },
        this);
    std::thread([this] { EventLoop(); }).detach();
  }

  // The program's threads hand their changes to the event thread and go on: none of them
  // waits for the display, so none can be caught in Xlib when the display goes.
  void WindowChanged(HWND hwnd) override {
    if (lost_) return;
    if (!hwnd) {
      Queue({}, nullptr);
      return;
    }
    // Children paint one after another: show a window once its thread has painted
    // everything that was due (that last paint tells again), but hold it back no longer
    // than a moment: on a slow machine a window that repaints without pause (an
    // animation) would otherwise never be shown anew. A window leaving the screen goes
    // at once: nothing of it is left to paint.
    using Clock = std::chrono::steady_clock;
    thread_local std::map<HWND, Clock::time_point> pending;  // since when each waits
    thread_local std::set<HWND> handed;  // handed over since each last came on the screen
    const Clock::time_point at = Clock::now();
    std::set<HWND> now;
    HWND leaving = nullptr;
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) {
      pending.erase(hwnd);
      handed.erase(hwnd);
      leaving = hwnd;
    } else {
      pending.emplace(hwnd, at);
    }
    const bool due = !pending.empty() && FindWindowToPaint(GetCurrentThreadId());
    const bool firstDue = due && FirstPaintDue(GetCurrentThreadId());
    for (auto it = pending.begin(); it != pending.end();) {
      const bool held = handed.count(it->first) ? due && at - it->second < kLongestHold
                                                : firstDue && at - it->second < kLongestFirstHold;
      if (!held) {
        now.insert(it->first);
        handed.insert(it->first);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    Queue(now, leaving);
  }

  // In front and with the keyboard, unless X already gave it the focus. Raising is a
  // request a window manager grants; focus is the program's to set on its own window.
  // Until the event thread has asked X for it, X's word on the focus is older than the
  // program's choice.
  void ActivationComing() override { ++activationsComing_; }
  void Activate(HWND hwnd) override {
    if (lost_ || !hwnd) {
      --activationsComing_;
      return;
    }
    Post([this, hwnd] {
      --activationsComing_;
      ActivateNow(hwnd);
    });
  }

  bool TrayAvailable() override { return services_.Runs(DesktopServices::kTray); }
  bool CompositorRunning() override { return services_.Runs(DesktopServices::kCompositor); }
  RECT ScreenRect() override { return area_.Screen(); }
  RECT WorkArea() override { return area_.WorkArea(); }

  std::uint64_t FindForeignWindow(const std::wstring& title) override {
    return Ask<std::uint64_t>(0, [this, title] {
      return foreign_.Find(title, [this](::Window w) {
        std::lock_guard g(lock_);
        return byXid_.count(w) != 0;
      });
    });
  }
  bool ForeignWindowRect(std::uint64_t id, RECT* rect) override {
    const std::optional<RECT> r = Ask<std::optional<RECT>>(std::nullopt, [this, id]() -> std::optional<RECT> {
      RECT found{};
      if (!foreign_.Rect(id, &found)) return std::nullopt;
      return found;
    });
    if (r && rect) *rect = *r;
    return r.has_value();
  }
  bool CloseForeignWindow(std::uint64_t id) override {
    return Ask<bool>(false, [this, id] { return foreign_.Close(id); });
  }
  bool ActivateForeignWindow(std::uint64_t id) override {
    return Ask<bool>(false, [this, id] { return foreign_.Activate(id); });
  }

  // The icons of the tray model, copied now (their handles may go meanwhile); the event
  // thread shows the latest copy.
  void TrayChanged() {
    if (lost_) return;
    std::lock_guard g(trayLock_);
    std::vector<TrayDock::Icon> icons;
    for (auto& i : plat::TrayIcons())
      icons.push_back(TrayDock::Icon{i.owner, i.id, i.callbackMessage, CopyIconPicture(i.icon), i.tip});
    {
      std::lock_guard w(workLock_);
      trayIcons_ = std::move(icons);
    }
    Wake();
  }

  // Once the event thread has done what was handed to it before.
  unsigned long XidOf(HWND hwnd) {
    return Ask<unsigned long>(0, [this, hwnd] {
      std::lock_guard g(lock_);
      auto it = shown_.find(hwnd);
      return it == shown_.end() ? 0 : it->second.xid;
    });
  }
  bool Alpha() const { return argbVisual_ != nullptr; }
  std::string Record() const { return record_.Text(); }

 private:
  // Windows to present anew (and a sweep of those gone), for the event thread.
  void Queue(const std::set<HWND>& windows, HWND leaving) {
    {
      std::lock_guard g(workLock_);
      if (ended_) return;
      sweepDue_ = true;
      auto entry = [this](HWND h) -> Due& {
        auto it = std::find_if(dirty_.begin(), dirty_.end(), [h](const Due& d) { return d.hwnd == h; });
        return it != dirty_.end() ? *it : dirty_.emplace_back(Due{h, false});
      };
      for (HWND h : windows) entry(h).leaving = false;
      if (leaving) entry(leaving).leaving = true;
    }
    Wake();
  }

  // A step for the event thread, in order. Steps left when the display goes run then too:
  // a step looks at lost_ before it uses the display.
  void Post(std::function<void()> step) {
    {
      std::lock_guard g(workLock_);
      if (ended_) return;
      steps_.push_back(std::move(step));
    }
    Wake();
  }

  // Runs `find` on the event thread and waits for what it found, serving the messages
  // sent to this thread meanwhile; `fallback` once the display is gone or the event
  // thread has not answered in time.
  template <class T, class F>
  T Ask(T fallback, F&& find) {
    if (lost_) return fallback;
    if (std::this_thread::get_id() == eventThread_) return find();
    auto answer = std::make_shared<OneAnswer<T>>();
    OneAnswer<T>::Bound(answer, keeper_, TimeKeeper::Clock::now() + kLongestAsk, fallback);
    Post([this, answer, fallback, find = std::forward<F>(find)] { answer->Give(lost_ ? fallback : find()); });
    {
      std::lock_guard g(workLock_);
      if (ended_) answer->Give(fallback);
    }
    return answer->Take();
  }

  void Wake() {
    const std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
      // Already woken: the count is at its limit.
    }
  }

  void ActivateNow(HWND hwnd) {
    if (lost_) return;
    const std::vector<HWND> order = TopLevelWindows();
    std::lock_guard g(lock_);
    auto it = shown_.find(hwnd);
    if (it == shown_.end() || !it->second.xid || it->second.state != XState::Normal) return;
    if (it->second.facts.transientPopup || it->second.facts.part) return;
    if (focused_ == it->second.xid) {
      // The focus may have gone to another program with its FocusOut still on the way
      // (that program hands the activation back to us at once): ask X.
      ::Window now = 0;
      int revert = 0;
      XGetInputFocus(display_, &now, &revert);
      if (now == it->second.xid) return;
    }
    record_.Note("0x%lx raised and given the focus", it->second.xid);
    XRaiseWindow(display_, it->second.xid);
    focusAsked_ = NextRequest(display_);
    XSetInputFocus(display_, it->second.xid, RevertToParent, CurrentTime);
    // The program's other windows keep their places around it (its frame beneath it,
    // its dialogs above): the whole order is told again.
    stacked_.clear();
    Settle(order);
    XFlush(display_);
  }

  // What the program's threads handed over, done on the event thread; false when there
  // was nothing.
  bool DoWork() {
    std::vector<Due> due;
    bool sweep;
    std::optional<std::vector<TrayDock::Icon>> icons;
    std::deque<std::function<void()>> steps;
    {
      std::lock_guard g(workLock_);
      due.swap(dirty_);
      sweep = std::exchange(sweepDue_, false);
      icons.swap(trayIcons_);
      steps.swap(steps_);
    }
    if (!sweep && due.empty() && !icons && steps.empty()) return false;
    if (sweep) Sweep();
    // A window that left the screen and has come back since is its thread's to hand over
    // again once it has painted it.
    std::vector<HWND> dirty;
    for (const Due& d : due)
      if (!d.leaving || !IsWindowVisible(d.hwnd) || IsIconic(d.hwnd)) dirty.push_back(d.hwnd);
    // Bottom first in the program's z-order: a window manager that stacks each window it
    // maps over the others (a dialog over its owner) then stacks them as the program does.
    if (dirty.size() > 1) {
      const std::vector<HWND> order = TopLevelWindows();  // top first
      auto depth = [&](HWND h) { return std::find(order.begin(), order.end(), h) - order.begin(); };
      std::stable_sort(dirty.begin(), dirty.end(), [&](HWND a, HWND b) { return depth(a) > depth(b); });
    }
    for (HWND h : dirty) Present(h);
    const std::set<HWND> changed(dirty.begin(), dirty.end());
    // A part shows its owner's picture beneath it: it follows the owner's changes.
    for (HWND h : PartsOf(changed)) Present(h);
    // Without a compositor a see-through window shows the windows beneath it as they
    // were: it follows them when they change.
    if (!changed.empty() && !services_.Runs(DesktopServices::kCompositor))
      for (HWND h : SeeThroughAbove(changed)) Present(h);
    if (icons) dock_.Update(std::move(*icons));
    for (auto& step : steps) step();
    return true;
  }

  // The model is read before our lock is taken, and a reading may be older than a
  // sweep or a reading that overtook it: the later reading wins.
  void Present(HWND hwnd) {
    bool whole = false;
    while (!PresentOnce(hwnd, whole)) {}
  }

  // False when the reading must be taken again: it may be older than a sweep that dropped
  // the window, or it took changes of the picture that a later reading overtook (they go
  // back to the model), or its parts cannot mend what is shown (then `whole` is set).
  bool PresentOnce(HWND hwnd, bool& whole) {
    std::uint64_t ticket = Ticket();
    Facts f;
    if (!ReadFacts(hwnd, f)) return true;
    Picture picture;
    Compose(hwnd, f, whole, picture);
    std::vector<HWND> order = TopLevelWindows();
    bool done = true, giveBack = false;
    {
      std::lock_guard g(lock_);
      auto it = shown_.find(hwnd);
      if (it == shown_.end() && f.visible) {
        if (ticket < swept_) done = false;
        else it = shown_.try_emplace(hwnd).first;
      }
      if (done && it != shown_.end()) {
        Shown& s = it->second;
        if (ticket <= s.read) {
          giveBack = f.whole || !f.drawn.empty();
          done = !giveBack;
        } else if (!picture.parts.empty() && !Mendable(s, f)) {
          whole = true;
          done = false;
        } else {
          s.facts = std::move(f);
          s.read = ticket;
          if (picture.whole) Keep(s, picture.whole, picture.plain);
          for (auto& [r, part] : picture.parts) Mend(s, r, part);
          if (!s.facts.visible || s.facts.iconic) Forget(s);
          std::vector<RECT> mended;
          for (auto& [r, part] : picture.parts) mended.push_back(r);
          Apply(hwnd, s, picture.whole ? nullptr : &mended);
          Settle(order);
          XFlush(display_);
        }
      }
    }
    if (giveBack) GiveBackDrawn(hwnd, f.whole, f.drawn);
    return done;
  }

  // The picture a reading shows. A window that shows what lies beneath it is composed
  // whole, as is one whose picture changed whole or that cannot be mended in part.
  void Compose(HWND hwnd, const Facts& f, bool whole, Picture& picture) {
    if (!f.visible || f.iconic) return;
    if (f.part) {
      picture.whole = ComposeOverOwner(hwnd);
      return;
    }
    if (f.seeThrough && !WantsAlpha(f)) {
      picture.whole = ComposeOverWindowsBelow(hwnd);
      return;
    }
    picture.plain = !f.seeThrough;
    if (whole || f.whole || f.seeThrough) {
      picture.whole = ComposeWindow(hwnd, false);
      return;
    }
    for (const RECT& r : f.drawn)
      if (cairo_surface_t* part = ComposeWindowPart(hwnd, r, false))
        picture.parts.push_back({RECT{std::max(0, r.left), std::max(0, r.top), 0, 0}, part});
    for (auto& [r, part] : picture.parts) {
      r.right = r.left + cairo_image_surface_get_width(part);
      r.bottom = r.top + cairo_image_surface_get_height(part);
    }
  }

  // Whether parts composed for these facts can mend the picture kept (our lock held).
  static bool Mendable(const Shown& s, const Facts& f) {
    return s.plain && s.picture && s.width == Width(f.rect) && s.height == Height(f.rect) &&
           s.facts.layered == f.layered;
  }

  // Orders readings of the model: one taken later sees every change made before it.
  std::uint64_t Ticket() { return ++tickets_; }

  // The shown window an X event is about; null once that X window is gone (our lock held).
  Shown* ShownFor(HWND hwnd, ::Window xid) {
    auto it = shown_.find(hwnd);
    return it != shown_.end() && it->second.xid == xid ? &it->second : nullptr;
  }

  // An input context ends with its X window, on whichever thread drops it: it is used
  // under our lock. False when there is none.
  template <typename F>
  bool WithIc(HWND hwnd, ::Window xid, F&& use) {
    std::lock_guard g(lock_);
    Shown* s = ShownFor(hwnd, xid);
    if (!s || !s->ic) return false;
    use(s->ic);
    return true;
  }

  // The shown see-through windows above any of `changed` in the z-order, not among them.
  std::vector<HWND> SeeThroughAbove(const std::set<HWND>& changed) {
    std::set<HWND> seeThrough;
    {
      std::lock_guard g(lock_);
      for (auto& [h, s] : shown_)
        if (s.xid && s.facts.seeThrough && !s.facts.part && !changed.count(h)) seeThrough.insert(h);
    }
    std::vector<HWND> above;
    if (seeThrough.empty()) return above;
    std::vector<HWND> order = TopLevelWindows();  // top first
    auto lowest = std::find_if(order.rbegin(), order.rend(), [&](HWND h) { return changed.count(h) != 0; });
    for (auto it = order.begin(); lowest != order.rend() && it != lowest.base() - 1; ++it)
      if (seeThrough.count(*it)) above.push_back(*it);
    // Bottom first, so each is composed over those beneath it already shown anew.
    std::reverse(above.begin(), above.end());
    return above;
  }

  // The shown parts of any of `owners`, not among them.
  std::vector<HWND> PartsOf(const std::set<HWND>& owners) {
    std::vector<HWND> parts;
    std::lock_guard g(lock_);
    for (auto& [h, s] : shown_)
      if (s.xid && s.state == XState::Normal && s.facts.part && owners.count(s.facts.owner) && !owners.count(h))
        parts.push_back(h);
    return parts;
  }

  static int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
  static int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }
  // A rectangle as the X server keeps it and reports it back: at least a pixel each way,
  // so the echo of a move to nothing is known as ours.
  static RECT AsX(const RECT& r) { return RECT{r.left, r.top, r.left + Width(r), r.top + Height(r)}; }

  // Alpha reaches the screen only through a compositor; without one a 32-bit window
  // shows whatever its transparent pixels happen to hold.
  bool WantsAlpha(const Facts& f) const {
    return argbVisual_ && f.seeThrough && !f.part && services_.Runs(DesktopServices::kCompositor);
  }

  // The X window a shown window's X window is made in: the root, or for a part its
  // owner's, 0 while the owner has none (our lock held).
  ::Window ParentFor(const Shown& s) {
    if (!s.facts.part) return root_;
    auto owner = shown_.find(s.facts.owner);
    return owner != shown_.end() ? owner->second.xid : 0;
  }

  // Where X keeps the window: on the screen, or a part within its owner's X window, by
  // where that stands (our lock held).
  RECT Placed(const Shown& s) {
    RECT r = s.facts.rect;
    if (!s.facts.part) return r;
    auto owner = shown_.find(s.facts.owner);
    if (owner != shown_.end()) OffsetRect(&r, -owner->second.rect.left, -owner->second.rect.top);
    return r;
  }

  // Brings the X window in line with the model's facts (our lock held); of the picture
  // only `changed` (window coordinates) is put again when given, unless the window comes
  // on the screen now.
  void Apply(HWND hwnd, Shown& s, const std::vector<RECT>* changed = nullptr) {
    bool argb = WantsAlpha(s.facts);
    const ::Window parent = ParentFor(s);
    // The visual of a window is fixed, and a part moves with the X window it is made in: a new one.
    if (s.xid && (s.argb != argb || s.parent != parent)) DropX(s);
    const bool made = !s.xid;
    if (!s.xid) {
      if (!s.facts.visible || !parent) return;  // a part waits for its owner's X window
      Create(hwnd, s, argb, parent);
    }
    const bool showing = s.state == XState::Normal;
    const RECT r = Placed(s);
    const bool moved = !EqualRect(&s.rect, &r);
    if (moved) {
      s.rect = r;
      if (!s.facts.part) {
        s.requested.push_back(AsX(r));
        if (s.requested.size() > 64) s.requested.pop_front();
      }
      s.moved = XNextRequest(display_);
      XMoveResizeWindow(display_, s.xid, r.left, r.top, Width(r), Height(r));
    }
    if (!s.facts.part) {
      if (s.facts.title != s.title) {
        s.title = s.facts.title;
        SetWindowName(display_, atoms_, s.xid, s.title);
      }
      if (s.facts.icons != s.icons) {
        s.icons = s.facts.icons;
        SetWindowIcon(display_, atoms_, s.xid, s.icons);
      }
      Opacity(s);
      // Before the map, which a window manager and a task bar read them at.
      Relate(s);
      TaskbarEntry(hwnd, s);
    }
    MapState(s);
    if (s.state == XState::Normal) Put(s, showing ? changed : nullptr);
    // Its parts come in its new X window, or stand where they were within the window
    // that moved.
    if (made || moved)
      for (auto& [h, other] : shown_)
        if (other.facts.part && other.facts.owner == hwnd && &other != &s) Apply(h, other);
  }

  // The constant alpha as the property compositors apply, set before the window is
  // mapped so its first frame has it. Also the record of a fade: none once the window
  // stands at full strength. Without a compositor nothing applies it: opaque at once.
  void Opacity(Shown& s) {
    if (s.facts.alpha == s.opacity) return;
    s.opacity = s.facts.alpha;
    if (s.opacity == 255) {
      XDeleteProperty(display_, s.xid, atoms_.netWmWindowOpacity);
      return;
    }
    unsigned long value = 0x01010101ul * s.opacity;
    XChangeProperty(display_, s.xid, atoms_.netWmWindowOpacity, XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&value), 1);
  }

  void Create(HWND hwnd, Shown& s, bool argb, ::Window parent) {
    s.argb = argb;
    s.parent = parent;
    s.rect = Placed(s);
    const RECT& r = s.rect;
    XSetWindowAttributes a{};
    a.colormap = argb ? argbColormap_ : DefaultColormap(display_, screen_);
    a.border_pixel = 0;
    // No background: until its picture is put (a window manager maps a window after our
    // first put, and the exposure comes later) the screen keeps what was beneath it
    // instead of a black box.
    a.background_pixmap = None;
    a.override_redirect = s.facts.transientPopup ? True : False;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
    // A part never has the keyboard.
    if (!s.facts.part) a.event_mask |= KeyPressMask | KeyReleaseMask | FocusChangeMask | KeymapStateMask;
    s.xid = XCreateWindow(display_, parent, r.left, r.top, Width(r), Height(r), 0,
                          argb ? 32 : DefaultDepth(display_, screen_), InputOutput,
                          argb ? argbVisual_ : DefaultVisual(display_, screen_),
                          CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWOverrideRedirect, &a);
    s.gc = XCreateGC(display_, s.xid, 0, nullptr);
    byXid_[s.xid] = hwnd;
    record_.Note("0x%lx made for %p at %ld,%ld %dx%d%s", s.xid, static_cast<void*>(hwnd), static_cast<long>(r.left),
                 static_cast<long>(r.top), Width(r),
                 Height(r), s.facts.part ? " (a part)" : "");
    // Nothing but the program sees a part: what tells a desktop of a window is for the others.
    if (s.facts.part) return;
    // A window manager answers the map with where the window was made (by then the
    // window may have moved on): an echo too.
    if (services_.Runs(DesktopServices::kWindowManager)) s.requested.push_back(AsX(r));
    XSetWMProtocols(display_, s.xid, &atoms_.wmDeleteWindow, 1);
    SetWindowClass(display_, s.xid);
    SetWindowProcess(display_, atoms_, s.xid);
    // Where the program put it, not where a window manager would like it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = r.left;
    hints.y = r.top;
    hints.width = Width(r);
    hints.height = Height(r);
    XSetWMNormalHints(display_, s.xid, &hints);
    // The windows draw their own frames: ask for none.
    long motif[5] = {2, 0, 0, 0, 0};
    XChangeProperty(display_, s.xid, atoms_.motifWmHints, atoms_.motifWmHints, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(motif), 5);
    if (im_)
      s.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.xid, XNFocusWindow,
                       s.xid, nullptr);
  }

  // Ends the X side of a shown window, and of the parts made in it; the model's side
  // (facts, picture) stays.
  void DropX(Shown& s) {
    for (auto& [h, other] : shown_)
      if (&other != &s && other.xid && other.parent == s.xid) DropX(other);
    if (s.ic) XDestroyIC(s.ic);
    XFreeGC(display_, s.gc);
    XDestroyWindow(display_, s.xid);
    record_.Note("0x%lx destroyed", s.xid);
    byXid_.erase(s.xid);
    Shown fresh;
    fresh.facts = std::move(s.facts);
    fresh.read = s.read;
    fresh.picture = std::move(s.picture);
    fresh.width = s.width;
    fresh.height = s.height;
    fresh.plain = s.plain;
    s = std::move(fresh);
  }

  // One entry for the program. A dialog has none (task bars list transient windows
  // too), as an owned window has none on the program's home platform. A tool window
  // leaves the task bar while a tray runs, where its program can still be reached, and
  // while it owns a window that has an entry of its own (the program's frame behind its
  // main window).
  void TaskbarEntry(HWND hwnd, Shown& s) {
    bool owns = false;
    for (auto& [h, other] : shown_)
      if (other.facts.owner == hwnd && !other.facts.toolWindow && !other.facts.transientPopup && !other.facts.part &&
          !other.facts.dialog)
        owns = true;
    bool skip = s.facts.dialog || (s.facts.toolWindow && (owns || services_.Runs(DesktopServices::kTray)));
    if (skip == s.skipping) return;
    s.skipping = skip;
    if (services_.Runs(DesktopServices::kWindowManager) && s.state != XState::Withdrawn) {
      // A managed window's state belongs to the window manager: ask it.
      XEvent e{};
      e.xclient.type = ClientMessage;
      e.xclient.window = s.xid;
      e.xclient.message_type = atoms_.netWmState;
      e.xclient.format = 32;
      e.xclient.data.l[0] = skip ? 1 : 0;  // add, remove
      e.xclient.data.l[1] = static_cast<long>(atoms_.netWmStateSkipTaskbar);
      e.xclient.data.l[2] = static_cast<long>(atoms_.netWmStateSkipPager);
      e.xclient.data.l[3] = 1;  // from a program
      XSendEvent(display_, root_, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
      return;
    }
    WriteSkipStates(s, skip);
  }

  // The skip states as the window's own property, read by a window manager when the
  // window is mapped (our lock held).
  void WriteSkipStates(Shown& s, bool skip) {
    std::vector<Atom> states;
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display_, s.xid, atoms_.netWmState, 0, 64, False, XA_ATOM, &type, &format, &count, &after,
                           &data) == Success &&
        data && format == 32) {
      auto* atoms = reinterpret_cast<Atom*>(data);
      for (unsigned long i = 0; i < count; ++i)
        if (atoms[i] != atoms_.netWmStateSkipTaskbar && atoms[i] != atoms_.netWmStateSkipPager)
          states.push_back(atoms[i]);
    }
    if (data) XFree(data);
    if (skip) {
      states.push_back(atoms_.netWmStateSkipTaskbar);
      states.push_back(atoms_.netWmStateSkipPager);
    }
    XChangeProperty(display_, s.xid, atoms_.netWmState, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(states.data()), static_cast<int>(states.size()));
  }

  void InitialState(Shown& s, int state) {
    XWMHints hints{};
    hints.flags = StateHint | InputHint;
    hints.input = True;
    hints.initial_state = state;
    XSetWMHints(display_, s.xid, &hints);
  }

  // Hidden, shown or minimised. Iconifying is the window manager's; where none runs
  // nothing could show the window iconified, so it only leaves the screen.
  void MapState(Shown& s) {
    XState want = !s.facts.visible ? XState::Withdrawn : s.facts.iconic ? XState::Iconic : XState::Normal;
    if (s.facts.part) {
      // Within its owner: shown or not, nothing else.
      if (want == XState::Iconic) want = XState::Withdrawn;
      if (want == s.state) return;
      s.stateSerial = NextRequest(display_);
      if (want == XState::Normal) XMapRaised(display_, s.xid);
      else XUnmapWindow(display_, s.xid);
      s.state = want;
      return;
    }
    if (want == s.state) return;
    // Asked now: a window manager that has just started may not have been seen yet.
    const ::Window manager = XGetSelectionOwner(display_, atoms_.wmSelection);
    bool managed = manager != 0;
    s.stateSerial = NextRequest(display_);
    static const char* const kStates[] = {"withdrawn", "normal", "iconic"};
    record_.Note("0x%lx asked %s -> %s at serial %lu, manager 0x%lx", s.xid, kStates[static_cast<int>(s.state)],
                 kStates[static_cast<int>(want)], s.stateSerial, manager);
    // A window manager drops a withdrawn window's states: they go with each new map.
    if (s.state == XState::Withdrawn && managed) WriteSkipStates(s, s.skipping);
    s.unanswered = false;
    switch (want) {
      case XState::Withdrawn: XWithdrawWindow(display_, s.xid, screen_); break;
      case XState::Normal:
        if (s.state == XState::Withdrawn) InitialState(s, NormalState);
        XMapRaised(display_, s.xid);
        Asked(s);
        break;
      case XState::Iconic:
        s.iconicSeen = s.state == XState::Withdrawn;
        if (s.state == XState::Normal) {
          if (managed) XIconifyWindow(display_, s.xid, screen_);
          else XUnmapWindow(display_, s.xid);
        } else if (managed) {
          InitialState(s, IconicState);
          XMapWindow(display_, s.xid);
          Asked(s);
        }
        break;
    }
    s.state = want;
  }

  // A map goes to the window manager where one runs, and one may leave it unanswered: a
  // manager still starting keeps it unseen in its own queue until another event wakes
  // it, one that is ending or being replaced never takes it up. Asked once only, the
  // window would stay off the screen for good; so it is asked again while nothing has
  // answered it (our lock held).
  void Asked(Shown& s) {
    s.unanswered = true;
    s.asked = std::chrono::steady_clock::now();
    s.askAgainIn = kFirstMapAgain;
  }

  // The map or the frame that answers a map of ours, as X tells it to the window.
  void Answered(HWND hwnd, const XEvent& e) {
    std::lock_guard g(lock_);
    Shown* s = ShownFor(hwnd, e.xany.window);
    if (!s || !s->unanswered || e.xany.serial < s->stateSerial) return;
    if (e.type == MapNotify || (e.type == ReparentNotify && e.xreparent.parent != root_)) s->unanswered = false;
  }

  // Asks again for the maps nothing has answered: all of them once the window manager
  // changed (it started, was replaced or went), else those whose time has come.
  void AskAgain(bool managerChanged) {
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard g(lock_);
    bool any = false;
    std::optional<::Window> manager;  // asked once there is a map to ask again
    for (auto& [h, s] : shown_) {
      if (!s.unanswered || !s.xid || (!managerChanged && now - s.asked < s.askAgainIn)) continue;
      if (!manager) manager = XGetSelectionOwner(display_, atoms_.wmSelection);
      // Where no manager runs, nothing could show a window iconified: it stays off the screen.
      if (s.state == XState::Iconic && !*manager) {
        s.unanswered = false;
        continue;
      }
      record_.Note("0x%lx asked again for the map asked at serial %lu, manager 0x%lx", s.xid, s.stateSerial, *manager);
      if (s.state == XState::Normal) XMapRaised(display_, s.xid);
      else XMapWindow(display_, s.xid);
      s.asked = now;
      if (!managerChanged) s.askAgainIn = std::min(s.askAgainIn * 2, kLastMapAgain);
      any = true;
    }
    if (any) XFlush(display_);
  }

  // A dialog stays with its owner: transient for it (in front of it, without an entry
  // of its own) and said to be a dialog; the program's own windows are normal ones. Set
  // before the window is mapped, where a window manager and a task bar read them, and
  // again once an owner shown later has its X window (our lock held).
  void Relate(Shown& s) {
    if (s.facts.transientPopup || s.facts.part) return;
    ::Window want = 0;
    if (s.facts.dialog)
      if (auto owner = shown_.find(s.facts.owner); owner != shown_.end())
        want = owner->second.facts.part ? owner->second.parent : owner->second.xid;
    if (want != s.transientFor) {
      s.transientFor = want;
      if (want) XSetTransientForHint(display_, s.xid, want);
      else XDeleteProperty(display_, s.xid, atoms_.wmTransientFor);
    }
    const Atom type = s.facts.dialog ? atoms_.netWmWindowTypeDialog : atoms_.netWmWindowTypeNormal;
    if (type != s.type) {
      s.type = type;
      XChangeProperty(display_, s.xid, atoms_.netWmWindowType, XA_ATOM, 32, PropModeReplace,
                      reinterpret_cast<const unsigned char*>(&s.type), 1);
    }
  }

  // Dialogs stay with their owners; the stacking follows the model's z-order (our lock held).
  void Settle(const std::vector<HWND>& order) {
    for (auto& [h, s] : shown_) {
      if (!s.xid || s.facts.part) continue;
      TaskbarEntry(h, s);
      Relate(s);
    }
    std::vector<::Window> stack;  // top first
    for (HWND h : order)
      if (auto it = shown_.find(h); it != shown_.end() && it->second.xid && it->second.state == XState::Normal &&
                                    !it->second.facts.transientPopup && !it->second.facts.part)
        stack.push_back(it->second.xid);
    if (stack == stacked_) return;
    stacked_ = stack;
    record_.Note("stacked as the program's order (top first): %s", Listed(stack).c_str());
    // Each above the one beneath it, bottom up. Where a window manager frames the windows
    // they are no siblings: Xlib then asks the manager (ICCCM's synthetic request).
    for (size_t i = stack.size(); i-- > 1;) {
      XWindowChanges changes{};
      changes.sibling = stack[i];
      changes.stack_mode = Above;
      XReconfigureWMWindow(display_, stack[i - 1], screen_, CWSibling | CWStackMode, &changes);
    }
  }

  static std::string Listed(const std::vector<::Window>& windows) {
    std::string out;
    char one[24];
    for (::Window w : windows) {
      std::snprintf(one, sizeof one, "%s0x%lx", out.empty() ? "" : " ", w);
      out += one;
    }
    return out;
  }

  // Every shown window again, after the desktop's services changed.
  void Reapply() {
    // Composed again: what a translucent window shows depends on the compositor.
    std::vector<HWND> known;
    {
      std::lock_guard g(lock_);
      for (auto& [h, s] : shown_) known.push_back(h);
    }
    for (HWND h : known) Present(h);
  }

  // The composed picture itself, not a copy of it: nothing draws on it once composed.
  void Keep(Shown& s, cairo_surface_t* picture, bool plain) {
    s.plain = plain;
    cairo_surface_flush(picture);
    s.width = cairo_image_surface_get_width(picture);
    s.height = cairo_image_surface_get_height(picture);
    s.picture.reset(cairo_surface_reference(picture));
  }

  // A changed part of the picture into the picture kept (clipped to it).
  static void Mend(Shown& s, const RECT& r, cairo_surface_t* part) {
    cairo_surface_flush(part);
    const int stride = cairo_image_surface_get_stride(part);
    const unsigned char* data = cairo_image_surface_get_data(part);
    unsigned char* kept = cairo_image_surface_get_data(s.picture.get());
    const int keptStride = cairo_image_surface_get_stride(s.picture.get());
    const int right = std::min(r.right, s.width), bottom = std::min(r.bottom, s.height);
    if (r.left >= right) return;
    for (int y = r.top; y < bottom; ++y)
      std::memcpy(kept + static_cast<size_t>(y) * keptStride + static_cast<size_t>(r.left) * 4,
                  data + static_cast<size_t>(y - r.top) * stride, static_cast<size_t>(right - r.left) * 4);
  }

  // A window off the screen keeps no picture: it is composed whole when it comes back.
  static void Forget(Shown& s) {
    s.picture.reset();
    s.width = s.height = 0;
    s.plain = false;
  }

  // Premultiplied ARGB is what a 32-bit TrueColor visual takes. The screen's own visual
  // ignores the alpha byte: a translucent picture shows opaque, over black. Only `area`
  // (window coordinates) when given, else the whole picture.
  void Put(Shown& s, const std::vector<RECT>* area = nullptr) {
    if (!s.picture || !s.xid || (area && area->empty())) return;
    XImage* image = XCreateImage(display_, s.argb ? argbVisual_ : DefaultVisual(display_, screen_),
                                 s.argb ? 32 : DefaultDepth(display_, screen_), ZPixmap, 0,
                                 reinterpret_cast<char*>(cairo_image_surface_get_data(s.picture.get())), s.width,
                                 s.height, 32, cairo_image_surface_get_stride(s.picture.get()));
    if (!image) return;
    if (!area) {
      XPutImage(display_, s.xid, s.gc, image, 0, 0, 0, 0, s.width, s.height);
    } else {
      const RECT bounds{0, 0, s.width, s.height};
      for (const RECT& r : *area) {
        RECT part;
        if (IntersectRect(&part, &r, &bounds))
          XPutImage(display_, s.xid, s.gc, image, part.left, part.top, part.left, part.top,
                    static_cast<unsigned>(part.right - part.left), static_cast<unsigned>(part.bottom - part.top));
      }
    }
    image->data = nullptr;  // ours
    XDestroyImage(image);
  }

  void Drop(std::map<HWND, Shown>::iterator it) {
    if (it->second.xid) DropX(it->second);
    shown_.erase(it);
  }

  // X windows of windows that are gone.
  // The model's lock is never taken while ours is held.
  void Sweep() {
    if (lost_) return;
    std::vector<HWND> known;
    {
      std::lock_guard g(lock_);
      for (auto& [h, s] : shown_) known.push_back(h);
    }
    std::vector<HWND> gone;
    for (HWND h : known)
      if (!Lookup(h)) gone.push_back(h);
    if (gone.empty()) return;
    // Taken once they are seen gone: a reading with an earlier ticket may still show one
    // of them, a later one cannot (a handle is never used again).
    std::uint64_t ticket = Ticket();
    std::lock_guard g(lock_);
    swept_ = std::max(swept_, ticket);
    for (HWND h : gone)
      if (auto it = shown_.find(h); it != shown_.end()) Drop(it);
    XFlush(display_);
  }

  static void Inject(HWND hwnd, const InputEvent& ev) { QueueInput(hwnd, ev); }

  void KeyEvent(HWND hwnd, XKeyEvent& e) {
    // Pressed before the keyboard came to us: its repeats press nothing here, and its
    // release ends that.
    if (e.keycode < heldElsewhere_.size() && heldElsewhere_.test(e.keycode)) {
      if (e.type == KeyRelease) heldElsewhere_.reset(e.keycode);
      return;
    }
    POINT pt{e.x_root, e.y_root};
    // Alt let go while another window had the keyboard (Alt+Tab): the state of this key
    // tells, or every key from now on would read as a system key.
    if (!(e.state & Mod1Mask) && GetKeyState(VK_MENU) < 0) Inject(hwnd, InputEvent{WM_KEYUP, pt, VK_MENU, 0, nullptr});
    char text[64] = {};
    KeySym ks = 0;
    int n = 0;
    bool viaIc = e.type == KeyPress && WithIc(hwnd, e.window, [&](XIC ic) {
                   Status st;
                   n = Xutf8LookupString(ic, &e, text, sizeof text - 1, &ks, &st);
                   if (st == XBufferOverflow) n = 0;
                 });
    if (!viaIc) n = XLookupString(&e, text, sizeof text - 1, &ks, nullptr);
    std::wstring chars = n > 0 ? plat::Utf8ToWide(std::string(text, static_cast<size_t>(n))) : std::wstring();
    UINT vk = VirtualKeyOf(ks);
    if (e.type == KeyRelease) {
      if (vk) Inject(hwnd, InputEvent{WM_KEYUP, pt, vk, 0, nullptr});
      return;
    }
    size_t first = 0;
    if (vk) {
      // TranslateMessage makes the WM_CHAR of the key's character.
      wchar_t ch = chars.size() == 1 && chars[0] >= 0x20 && chars[0] != 0x7F ? chars[0] : 0;
      if (vk == VK_RETURN) ch = L'\r';
      if (vk == VK_BACK) ch = L'\b';
      if (vk == VK_TAB) ch = L'\t';
      if (vk == VK_ESCAPE) ch = 0x1B;
      Inject(hwnd, InputEvent{WM_KEYDOWN, pt, vk, ch, nullptr});
      first = chars.size() == 1 ? 1 : 0;
    }
    // Text without a key of its own (an input method's commit, other scripts).
    for (size_t i = first; i < chars.size(); ++i)
      if (chars[i] >= 0x20) Inject(hwnd, InputEvent{WM_CHAR, pt, static_cast<WPARAM>(chars[i]), chars[i], nullptr});
  }

  void Handle(XEvent& e) {
    // Keys follow the display, as toolkits keep them: a new keymap, or the keyboard gone
    // from a window of ours, ends every key held; the keys down when the keyboard comes
    // to one (the state that follows its FocusIn) were pressed elsewhere.
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      heldElsewhere_.reset();
      ReleaseHeldKeys();
      return;
    }
    if (e.type == KeymapNotify) {
      ReleaseHeldKeys();
      heldElsewhere_.reset();
      for (std::size_t key = 0; key < heldElsewhere_.size(); ++key)
        if (e.xkeymap.key_vector[key / 8] & (1 << (key % 8))) heldElsewhere_.set(key);
      return;
    }
    if (e.type == FocusOut && e.xfocus.mode != NotifyGrab && e.xfocus.detail != NotifyPointer &&
        e.xfocus.detail != NotifyInferior)
      ReleaseHeldKeys();
    unsigned changed = 0;
    if (services_.Handle(e, changed)) {
      if (changed)
        record_.Note("window manager 0x%lx, tray 0x%lx, compositor 0x%lx now (%s, at serial %lu)",
                     services_.Owner(DesktopServices::kWindowManager), services_.Owner(DesktopServices::kTray),
                     services_.Owner(DesktopServices::kCompositor), services_.Told(), e.xany.serial);
      if (changed & (1u << DesktopServices::kTray)) dock_.SetManager(services_.Owner(DesktopServices::kTray));
      if (changed) Reapply();
      if (changed & (1u << DesktopServices::kWindowManager)) AskAgain(true);
      return;
    }
    if (e.type == PropertyNotify && e.xproperty.window == root_ && e.xproperty.atom == atoms_.netClientListStacking) {
      FollowStacking();
      return;
    }
    if (area_.Handle(e)) return;
    if (dock_.Handle(e)) return;
    HWND hwnd;
    bool hasIc = false;
    const ::Window xid = e.xany.window;
    {
      std::lock_guard g(lock_);
      auto it = byXid_.find(xid);
      if (it == byXid_.end()) return;
      hwnd = it->second;
      Shown* s = ShownFor(hwnd, xid);
      hasIc = s && s->ic;
    }
    if (hasIc && XFilterEvent(&e, xid)) return;
    if (e.type == MapNotify || e.type == UnmapNotify || e.type == ReparentNotify)
      record_.Note("0x%lx %s%s at serial %lu%s", xid,
                   e.type == MapNotify ? "mapped" : e.type == UnmapNotify ? "unmapped" : "reparented",
                   e.xany.send_event ? " (sent)" : "", e.xany.serial,
                   e.type == ReparentNotify ? (e.xreparent.parent == root_ ? " to the root" : " into a frame") : "");
    switch (e.type) {
      case Expose: {
        const std::vector<RECT> area{RECT{e.xexpose.x, e.xexpose.y, e.xexpose.x + e.xexpose.width,
                                          e.xexpose.y + e.xexpose.height}};
        std::lock_guard g(lock_);
        if (Shown* s = ShownFor(hwnd, xid); s && s->state == XState::Normal) Put(*s, &area);
        XFlush(display_);
        break;
      }
      case ReparentNotify: {
        Answered(hwnd, e);
        std::lock_guard g(lock_);
        if (Shown* s = ShownFor(hwnd, xid)) s->framed = e.xreparent.parent != root_;
        break;
      }
      case ConfigureNotify: {
        // Moved or resized by the window manager or the user: the window follows.
        // A synthetic event's place is on the screen, and so is a real one's while the
        // window has no frame (asked of X later, the place could be a frame's on its way).
        int x = e.xconfigure.x, y = e.xconfigure.y;
        bool sizeOnly = false;  // the place is not the event's: an echo is known by its size
        {
          // In a frame, a real event's place is within the frame, which the manager may
          // not have put where it belongs yet (a new window's frame starts at the
          // screen's corner): the place comes from the manager's own (synthetic) events,
          // as ICCCM has it, and only the size from this one.
          std::lock_guard g(lock_);
          Shown* s = ShownFor(hwnd, xid);
          // Nothing but the program moves a part.
          if (!s || s->facts.part) break;
          if (!e.xconfigure.send_event && s->framed) {
            x = s->rect.left;
            y = s->rect.top;
            sizeOnly = true;
          }
        }
        RECT now{x, y, x + e.xconfigure.width, y + e.xconfigure.height};
        {
          // The echo of a move of ours (perhaps overtaken by later ones) changes nothing.
          std::lock_guard g(lock_);
          Shown* s = ShownFor(hwnd, xid);
          if (!s) break;
          // The echo of a move that later ones have overtaken must not take the window
          // back to that size (or that place).
          auto echo = std::find_if(s->requested.begin(), s->requested.end(), [&](const RECT& r) {
            return sizeOnly ? r.right - r.left == now.right - now.left && r.bottom - r.top == now.bottom - now.top
                            : EqualRect(&r, &now) != FALSE;
          });
          if (echo != s->requested.end()) {
            s->requested.erase(s->requested.begin(), echo + 1);
            break;
          }
          // Made before the server had our last move (a manager telling where it put the
          // window before it saw that move): the move's own answer is still to come.
          if (static_cast<long>(e.xconfigure.serial - s->moved) < 0) break;
          if (EqualRect(&s->rect, &now)) break;
          s->rect = now;
        }
        RECT model;
        GetWindowRect(hwnd, &model);
        if (!EqualRect(&model, &now))
          SetWindowPos(hwnd, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        break;
      }
      case ButtonPress:
      case ButtonRelease: {
        bool down = e.type == ButtonPress;
        POINT pt{e.xbutton.x_root, e.xbutton.y_root};
        UINT msg = 0;
        WPARAM key = 0;
        switch (e.xbutton.button) {
          case Button1: msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
          case Button2: msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
          case Button3: msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
          case Button4: if (down) { msg = WM_MOUSEWHEEL; key = 120; } break;
          case Button5: if (down) { msg = WM_MOUSEWHEEL; key = static_cast<WPARAM>(-120); } break;
          default: break;
        }
        if (msg) Inject(hwnd, InputEvent{msg, pt, key, 0, nullptr});
        break;
      }
      case MotionNotify:
        Inject(hwnd, InputEvent{WM_MOUSEMOVE, POINT{e.xmotion.x_root, e.xmotion.y_root}, 0, 0, nullptr});
        break;
      case KeyPress:
      case KeyRelease: KeyEvent(hwnd, e.xkey); break;
      case FocusIn: {
        WithIc(hwnd, xid, [](XIC ic) { XSetICFocus(ic); });
        if (e.xfocus.mode == NotifyGrab || e.xfocus.detail == NotifyPointer) break;
        bool fromElsewhere;
        {
          std::lock_guard g(lock_);
          fromElsewhere = focused_ == 0;  // none of ours had it: back from another program
          focused_ = e.xany.window;
        }
        // A window a modal dialog disabled hands the activation on to that dialog; one
        // coming back from another program is activated again even where the model still
        // held it active (WM_ACTIVATE, as after Alt+Tab).
        HWND target = ActivationTarget(hwnd);
        const HWND foreground = GetForegroundWindow();
        // Made before the server had the program's last focus request, or while one the
        // program began is still to be asked: the answer to an earlier request of ours (or
        // a manager's word the request overrides), and the program's later choice stands.
        // Taken as news, two activations in a row would hand the activation back and forth.
        const bool older = activationsComing_ > 0 || static_cast<long>(e.xany.serial - focusAsked_) < 0;
        const bool news = !older && (foreground != target || fromElsewhere);
        record_.Note("0x%lx focus in (detail %d) at serial %lu, ours asked at %lu%s, foreground %p%s: %s", xid,
                     e.xfocus.detail, e.xany.serial, focusAsked_, activationsComing_ > 0 ? " and more coming" : "",
                     static_cast<void*>(foreground), fromElsewhere ? ", back from elsewhere" : "",
                     news ? "news" : "no news");
        if (!news) break;
        if (fromElsewhere && foreground == target) SetActive(nullptr, false);
        if (GetForegroundWindow() != target) SetForegroundWindow(target);
        break;
      }
      case FocusOut: {
        WithIc(hwnd, xid, [](XIC ic) { XUnsetICFocus(ic); });
        if (e.xfocus.mode == NotifyGrab || e.xfocus.detail == NotifyPointer || e.xfocus.detail == NotifyInferior) break;
        // Gone to another program's window: the program is in the background, and the
        // next click on its window activates it again (WM_ACTIVATE).
        ::Window now = 0;
        int revert = 0;
        XGetInputFocus(display_, &now, &revert);
        bool left = false;
        {
          std::lock_guard g(lock_);
          left = !byXid_.count(now);
          // Gone to another window of ours: no return from elsewhere when it comes.
          if (left && focused_ == e.xany.window) focused_ = 0;
        }
        record_.Note("0x%lx focus out (detail %d) at serial %lu to 0x%lx, ours asked at %lu%s", xid, e.xfocus.detail,
                     e.xany.serial, now, focusAsked_, left ? ": left" : "");
        if (left && GetForegroundWindow() == hwnd) SetActive(nullptr, false);
        break;
      }
      case ClientMessage:
        // The window manager's close: the program decides what it means.
        if (e.xclient.message_type == atoms_.wmProtocols &&
            static_cast<Atom>(e.xclient.data.l[0]) == atoms_.wmDeleteWindow)
          PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      case MapNotify:
      case UnmapNotify:
        Answered(hwnd, e);
        if (Restored(hwnd, e)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
      default: break;
    }
  }

  // The window manager restacked what it manages (a click raised a window, a new one
  // went on top): where the program's windows no longer stand in the program's order
  // (the frame beneath the main window, a dialog above it), they are put back.
  void FollowStacking() {
    std::vector<::Window> managed;  // bottom first
    {
      Atom type;
      int format;
      unsigned long count, after;
      unsigned char* data = nullptr;
      if (XGetWindowProperty(display_, root_, atoms_.netClientListStacking, 0, 4096, False, XA_WINDOW, &type, &format,
                             &count, &after, &data) == Success &&
          data && format == 32)
        managed.assign(reinterpret_cast<::Window*>(data), reinterpret_cast<::Window*>(data) + count);
      if (data) XFree(data);
    }
    const std::vector<HWND> order = TopLevelWindows();
    std::lock_guard g(lock_);
    std::vector<::Window> seen, meant;  // top first
    for (auto it = managed.rbegin(); it != managed.rend(); ++it)
      if (std::find(stacked_.begin(), stacked_.end(), *it) != stacked_.end()) seen.push_back(*it);
    for (::Window w : stacked_)
      if (std::find(managed.begin(), managed.end(), w) != managed.end()) meant.push_back(w);
    if (seen == meant) {
      restacked_.clear();
      return;
    }
    // Once for each order the manager makes: one that keeps its own (it may announce
    // the same stacking again after our request) is left to it.
    if (seen == restacked_) return;
    restacked_ = seen;
    record_.Note("the manager stacked ours (top first) %s: put back", Listed(seen).c_str());
    stacked_.clear();
    Settle(order);
    XFlush(display_);
  }

  // Whether a map or unmap tells that the window manager brought an iconified window
  // back (from its task bar, say): the window restores itself then, as after a click
  // on its task-bar button.
  bool Restored(HWND hwnd, const XEvent& e) {
    std::lock_guard g(lock_);
    Shown* s = ShownFor(hwnd, e.xany.window);
    if (!s || s->state != XState::Iconic || e.xany.serial < s->stateSerial) return false;
    if (e.type == UnmapNotify) {
      s->iconicSeen = true;
      return false;
    }
    if (!s->iconicSeen) return false;  // the map of an earlier show, before the window manager iconified it
    s->state = XState::Normal;
    return true;
  }

  // The one thread that uses the connection: events, and what the program's threads
  // handed over. It waits for the server only when Xlib holds no event and has sent
  // everything asked of it (an event that a reply or a flush read into Xlib's queue would
  // otherwise wait there unseen), and never longer than a look's time.
  void EventLoop() {
    pthread_setname_np(pthread_self(), "trelm-x11");
    eventThread_ = std::this_thread::get_id();
    // The input method reads the locale's compose table: here, beside the program's start
    // rather than in its way. A window's input context is made here too, after it.
    im_ = XOpenIM(display_, nullptr, nullptr, nullptr);
    const int fd = ConnectionNumber(display_);
    while (!lost_) {
      while (!lost_ && XEventsQueued(display_, QueuedAfterFlush) > 0) {
        XEvent e;
        XNextEvent(display_, &e);
        // What the program asked before this event was read goes to the server first:
        // an event made before the server had it (a manager's word on a window the
        // program has moved since) is then known as older by its number.
        DoWork();
        Handle(e);
      }
      if (lost_) break;
      AskAgain(false);
      if (DoWork()) continue;  // its requests go out, and what they brought is read, first
      pollfd p[2] = {{fd, POLLIN, 0}, {wake_, POLLIN, 0}};
      if (::poll(p, 2, kLongestLookMs) > 0 && (p[1].revents & POLLIN)) {
        std::uint64_t count = 0;
        if (::read(wake_, &count, sizeof count) < 0) {
          // Taken by nobody else; nothing lost.
        }
      }
    }
    // The display is gone: nothing more is done on it, and whoever asks is answered.
    std::deque<std::function<void()>> steps;
    {
      std::lock_guard g(workLock_);
      ended_ = true;
      steps.swap(steps_);
      dirty_.clear();
      trayIcons_.reset();
    }
    for (auto& step : steps) step();
  }

  Display* display_;
  int screen_;
  ::Window root_;
  Atoms atoms_;
  DesktopServices services_;
  ScreenArea area_;  // after services_: it adds to the root window's events they chose
  TrayDock dock_;
  ForeignWindows foreign_;
  Visual* argbVisual_ = nullptr;  // null when the screen has no 32-bit visual
  Colormap argbColormap_ = 0;
  XIM im_ = nullptr;
  std::atomic<bool> lost_{false};
  std::atomic<std::uint64_t> tickets_{0};
  plat::Lock lock_;
  std::uint64_t swept_ = 0;  // the ticket of the last sweep that dropped a window
  std::map<HWND, Shown> shown_;
  std::map<::Window, HWND> byXid_;
  std::vector<::Window> stacked_;  // the stacking last told to X, top first
  std::vector<::Window> restacked_;  // the manager's stacking of ours last put back, top first
  ::Window focused_ = 0;           // our window that has the X focus, 0 when none
  unsigned long focusAsked_ = 0;   // the request number of our last focus request (event thread)
  std::atomic<int> activationsComing_{0};  // activations the program began, not yet asked of X
  std::bitset<256> heldElsewhere_;  // event thread: keycodes down since before the keyboard came
  plat::Lock trayLock_;            // one tray update at a time, in order
  // What the program's threads hand the event thread.
  plat::Lock workLock_;
  struct Due {
    HWND hwnd;
    bool leaving;  // handed over as it left the screen
  };
  std::vector<Due> dirty_;                                 // under workLock_: to present anew
  bool sweepDue_ = false;                                  // under workLock_
  std::optional<std::vector<TrayDock::Icon>> trayIcons_;   // under workLock_: the latest
  std::deque<std::function<void()>> steps_;                // under workLock_: in order
  bool ended_ = false;                                     // under workLock_: the event thread has ended
  const int wake_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);  // the event thread's
  TimeKeeper keeper_;                                      // ends an asking thread's wait in time
  MapRecord record_;
  std::atomic<std::thread::id> eventThread_{};
};

X11Presenter*& Current() {
  static X11Presenter* p = nullptr;
  return p;
}

// The presenter's state lives as long as the process (its event thread reads it),
// whatever the window model does with the presenter it was given.
class Forwarder : public Presenter {
 public:
  void WindowChanged(HWND hwnd) override { Current()->WindowChanged(hwnd); }
  void Activate(HWND hwnd) override { Current()->Activate(hwnd); }
  void ActivationComing() override { Current()->ActivationComing(); }
  bool TrayAvailable() override { return Current()->TrayAvailable(); }
  bool CompositorRunning() override { return Current()->CompositorRunning(); }
  RECT ScreenRect() override { return Current()->ScreenRect(); }
  RECT WorkArea() override { return Current()->WorkArea(); }
  std::uint64_t FindForeignWindow(const std::wstring& title) override { return Current()->FindForeignWindow(title); }
  bool ForeignWindowRect(std::uint64_t id, RECT* rect) override { return Current()->ForeignWindowRect(id, rect); }
  bool CloseForeignWindow(std::uint64_t id) override { return Current()->CloseForeignWindow(id); }
  bool ActivateForeignWindow(std::uint64_t id) override { return Current()->ActivateForeignWindow(id); }
};

void TrayChanged() { Current()->TrayChanged(); }

// A request about a window that went away meanwhile is no reason to end the program
// (Xlib's default handler exits).
int IgnoreError(Display*, XErrorEvent*) { return 0; }
int QuietIOError(Display*) { return 0; }

}  // namespace

bool Install(const char* name) {
  static std::once_flag threads;
  std::call_once(threads, [] {
    XInitThreads();
    // Xlib writes to its connections without MSG_NOSIGNAL: a write to a display that went
    // fails (EPIPE) and takes Xlib's I/O error path, the display's loss, instead of ending
    // the process by the signal. Programs started from here get the default back (Spawn).
    std::signal(SIGPIPE, SIG_IGN);
  });
  static plat::Lock once;
  std::lock_guard g(once);
  if (!Current()) {
    Display* d = XOpenDisplay(name);
    if (!d) return false;
    // A key held is told by its presses alone, with no release between them, as toolkits
    // ask: a release then means the key is up.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    XSetErrorHandler(IgnoreError);
    XSetIOErrorHandler(QuietIOError);
    Current() = new X11Presenter(d);
  }
  SetPresenter(std::make_unique<Forwarder>());
  InstallSelections(name);
  plat::SetTrayObserver(TrayChanged);
  TrayChanged();
  // Windows that exist already.
  for (HWND h : TopLevelWindows()) NotifyPresenter(h);
  return true;
}

void InstallIfDisplay() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display || std::getenv("TRELM_TEST")) return;
    // The display the session named is gone already: the program ends as when it goes
    // later, not as an unseen copy that holds its single-instance name.
    if (!Install(nullptr)) DisplayLost();
  });
}

unsigned long XWindowOf(HWND hwnd) { return Current() ? Current()->XidOf(hwnd) : 0; }
std::string MappingRecord() { return Current() ? Current()->Record() : std::string(); }
bool HasAlphaVisual() { return Current() && Current()->Alpha(); }

}  // namespace plat::ui::x11
