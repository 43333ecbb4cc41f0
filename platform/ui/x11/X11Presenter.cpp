#include "platform/ui/x11/X11Presenter.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/shell/Tray.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/ui/x11/DesktopServices.h"
#include "platform/ui/x11/ForeignWindows.h"
#include "platform/ui/x11/ScreenArea.h"
#include "platform/ui/x11/Selections.h"
#include "platform/ui/x11/TrayDock.h"
#include "platform/ui/x11/XAtoms.h"
#include "platform/win/CodePage.h"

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
  std::wstring title;
};

enum class XState { Withdrawn, Normal, Iconic };

struct Shown {
  Facts facts;
  std::uint64_t read = 0;             // when the facts were read (Ticket)
  std::vector<std::uint32_t> pixels;  // the last composed picture
  int width = 0, height = 0;
  // The X side; a new X window starts it over.
  ::Window xid = 0;
  GC gc = nullptr;
  XIC ic = nullptr;
  bool argb = false;           // shown with the 32-bit visual
  RECT rect{};                 // as last told to X
  std::deque<RECT> requested;  // our moves whose ConfigureNotify is still to come
  XState state = XState::Withdrawn;
  unsigned long stateSerial = 0;  // our last change of state; older events are stale
  bool iconicSeen = false;        // taken off the screen since we asked for iconic
  bool skipping = false;          // skip-taskbar/pager as last set
  BYTE opacity = 255;             // _NET_WM_WINDOW_OPACITY as last set (255: none)
  bool framed = false;            // a window manager reparented it into a frame of its own
  ::Window transientFor = 0;
  std::wstring title;
};

// How long a changed window waits for the rest of its thread's painting at most.
constexpr std::chrono::milliseconds kLongestHold{100};

bool ReadFacts(HWND hwnd, Facts& f) {
  auto w = Lookup(hwnd);
  if (!w) return false;
  GetWindowRect(hwnd, &f.rect);
  f.visible = IsWindowVisible(hwnd);
  f.iconic = IsIconic(hwnd);
  f.owner = GetWindow(hwnd, GW_OWNER);
  Guard g(UiLock());
  f.title = w->text;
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
  return true;
}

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
    im_ = XOpenIM(d, nullptr, nullptr, nullptr);
    dock_.SetManager(services_.Owner(DesktopServices::kTray));
    // A display that goes away ends the presenting, not the program.
    XSetIOErrorExitHandler(d, [](Display*, void* self) { static_cast<X11Presenter*>(self)->lost_ = true; }, this);
    events_ = std::thread([this] { EventLoop(); });
    events_.detach();
  }

  void WindowChanged(HWND hwnd) override {
    if (lost_) return;
    Sweep();
    if (!hwnd) return;
    // Children paint one after another: show a window once its thread has painted
    // everything that was due (that last paint tells again), but hold it back no longer
    // than a moment: on a slow machine a window that repaints without pause (an
    // animation) would otherwise never be shown anew. A window leaving the screen goes
    // at once: nothing of it is left to paint.
    using Clock = std::chrono::steady_clock;
    thread_local std::map<HWND, Clock::time_point> pending;  // since when each waits
    const Clock::time_point at = Clock::now();
    std::set<HWND> now;
    if (!IsWindowVisible(hwnd) || IsIconic(hwnd)) {
      pending.erase(hwnd);
      now.insert(hwnd);
    } else {
      pending.emplace(hwnd, at);
    }
    const bool due = !pending.empty() && FindWindowToPaint(GetCurrentThreadId());
    for (auto it = pending.begin(); it != pending.end();) {
      if (!due || at - it->second >= kLongestHold) {
        now.insert(it->first);
        it = pending.erase(it);
      } else {
        ++it;
      }
    }
    if (now.empty()) return;
    for (HWND h : now) Present(h);
    // Without a compositor a see-through window shows the windows beneath it as they
    // were: it follows them when they change.
    if (!services_.Runs(DesktopServices::kCompositor))
      for (HWND h : SeeThroughAbove(now)) Present(h);
  }

  // In front and with the keyboard, unless X already gave it the focus. Raising is a
  // request a window manager grants; focus is the program's to set on its own window.
  void Activate(HWND hwnd) override {
    if (lost_ || !hwnd) return;
    std::lock_guard g(lock_);
    auto it = shown_.find(hwnd);
    if (it == shown_.end() || !it->second.xid || it->second.state != XState::Normal) return;
    if (focused_ == it->second.xid || it->second.facts.transientPopup) return;
    XRaiseWindow(display_, it->second.xid);
    XSetInputFocus(display_, it->second.xid, RevertToParent, CurrentTime);
    XFlush(display_);
  }

  bool TrayAvailable() override { return services_.Runs(DesktopServices::kTray); }
  bool CompositorRunning() override { return services_.Runs(DesktopServices::kCompositor); }
  RECT ScreenRect() override { return area_.Screen(); }
  RECT WorkArea() override { return area_.WorkArea(); }

  std::uint64_t FindForeignWindow(const std::wstring& title) override {
    if (lost_) return 0;
    return foreign_.Find(title, [this](::Window w) {
      std::lock_guard g(lock_);
      return byXid_.count(w) != 0;
    });
  }
  bool ForeignWindowRect(std::uint64_t id, RECT* rect) override { return !lost_ && foreign_.Rect(id, rect); }
  bool CloseForeignWindow(std::uint64_t id) override { return !lost_ && foreign_.Close(id); }
  bool ActivateForeignWindow(std::uint64_t id) override { return !lost_ && foreign_.Activate(id); }

  // The model is read before our lock is taken, so the UI thread and the event thread
  // may bring their readings in either order: the later reading wins.
  void Present(HWND hwnd) {
    while (!PresentOnce(hwnd)) {}
  }

  // False when the reading may be older than a sweep that dropped the window: read again.
  bool PresentOnce(HWND hwnd) {
    std::uint64_t ticket = Ticket();
    Facts f;
    if (!ReadFacts(hwnd, f)) return true;
    // The constant alpha is the display's to apply (_NET_WM_WINDOW_OPACITY): the picture
    // is the window whole, so a fading window is drawn complete from its first frame.
    cairo_surface_t* picture = nullptr;
    if (f.visible && !f.iconic)
      picture = f.seeThrough && !WantsAlpha(f) ? ComposeOverWindowsBelow(hwnd) : ComposeWindow(hwnd, false);
    std::vector<HWND> order = TopLevelWindows();
    bool done = true;
    {
      std::lock_guard g(lock_);
      auto it = shown_.find(hwnd);
      if (it == shown_.end() && f.visible) {
        if (ticket < swept_) done = false;
        else it = shown_.try_emplace(hwnd).first;
      }
      if (done && it != shown_.end() && ticket > it->second.read) {
        Shown& s = it->second;
        s.facts = std::move(f);
        s.read = ticket;
        if (picture) Keep(s, picture);
        Apply(hwnd, s);
        Settle(order);
        XFlush(display_);
      }
    }
    if (picture) cairo_surface_destroy(picture);
    return done;
  }

  // The icons of the tray model, copied now (their handles may go meanwhile).
  void TrayChanged() {
    if (lost_) return;
    std::lock_guard g(trayLock_);
    std::vector<TrayDock::Icon> icons;
    for (auto& i : plat::TrayIcons())
      icons.push_back(TrayDock::Icon{i.owner, i.id, i.callbackMessage, CopyIconPicture(i.icon), i.tip});
    dock_.Update(std::move(icons));
  }

  unsigned long XidOf(HWND hwnd) {
    std::lock_guard g(lock_);
    auto it = shown_.find(hwnd);
    return it == shown_.end() ? 0 : it->second.xid;
  }
  bool Alpha() const { return argbVisual_ != nullptr; }

 private:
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
        if (s.xid && s.facts.seeThrough && !changed.count(h)) seeThrough.insert(h);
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

  static int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
  static int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }
  // A rectangle as the X server keeps it and reports it back: at least a pixel each way,
  // so the echo of a move to nothing is known as ours.
  static RECT AsX(const RECT& r) { return RECT{r.left, r.top, r.left + Width(r), r.top + Height(r)}; }

  // Alpha reaches the screen only through a compositor; without one a 32-bit window
  // shows whatever its transparent pixels happen to hold.
  bool WantsAlpha(const Facts& f) const {
    return argbVisual_ && f.seeThrough && services_.Runs(DesktopServices::kCompositor);
  }

  // Brings the X window in line with the model's facts (our lock held).
  void Apply(HWND hwnd, Shown& s) {
    bool argb = WantsAlpha(s.facts);
    if (s.xid && s.argb != argb) DropX(s);  // the visual of a window is fixed: a new one
    if (!s.xid) {
      if (!s.facts.visible) return;
      Create(hwnd, s, argb);
    }
    const RECT& r = s.facts.rect;
    if (!EqualRect(&s.rect, &r)) {
      s.rect = r;
      s.requested.push_back(AsX(r));
      if (s.requested.size() > 64) s.requested.pop_front();
      XMoveResizeWindow(display_, s.xid, r.left, r.top, Width(r), Height(r));
    }
    if (s.facts.title != s.title) {
      s.title = s.facts.title;
      SetWindowName(display_, atoms_, s.xid, s.title);
    }
    Opacity(s);
    TaskbarEntry(hwnd, s);  // before the map, which a window manager reads it at
    MapState(s);
    if (s.state == XState::Normal) Put(s);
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

  void Create(HWND hwnd, Shown& s, bool argb) {
    s.argb = argb;
    s.rect = s.facts.rect;
    const RECT& r = s.rect;
    XSetWindowAttributes a{};
    a.colormap = argb ? argbColormap_ : DefaultColormap(display_, screen_);
    a.border_pixel = 0;
    // No background: until its picture is put (a window manager maps a window after our
    // first put, and the exposure comes later) the screen keeps what was beneath it
    // instead of a black box.
    a.background_pixmap = None;
    a.override_redirect = s.facts.transientPopup ? True : False;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   KeyPressMask | KeyReleaseMask | FocusChangeMask;
    s.xid = XCreateWindow(display_, root_, r.left, r.top, Width(r), Height(r), 0,
                          argb ? 32 : DefaultDepth(display_, screen_), InputOutput,
                          argb ? argbVisual_ : DefaultVisual(display_, screen_),
                          CWColormap | CWBorderPixel | CWBackPixmap | CWEventMask | CWOverrideRedirect, &a);
    // A window manager answers the map with where the window was made (by then the
    // window may have moved on): an echo too.
    if (services_.Runs(DesktopServices::kWindowManager)) s.requested.push_back(AsX(r));
    s.gc = XCreateGC(display_, s.xid, 0, nullptr);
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
    byXid_[s.xid] = hwnd;
  }

  // Ends the X side of a shown window; the model's side (facts, picture) stays.
  void DropX(Shown& s) {
    if (s.ic) XDestroyIC(s.ic);
    XFreeGC(display_, s.gc);
    XDestroyWindow(display_, s.xid);
    byXid_.erase(s.xid);
    Shown fresh;
    fresh.facts = std::move(s.facts);
    fresh.read = s.read;
    fresh.pixels = std::move(s.pixels);
    fresh.width = s.width;
    fresh.height = s.height;
    s = std::move(fresh);
  }

  // A tool window leaves the task bar while a tray runs, where its program can still be
  // reached, and while it owns a window that has an entry of its own (the program's
  // frame behind its main window): one entry for the program.
  void TaskbarEntry(HWND hwnd, Shown& s) {
    bool owns = false;
    for (auto& [h, other] : shown_)
      if (other.facts.owner == hwnd && !other.facts.toolWindow && !other.facts.transientPopup) owns = true;
    bool skip = s.facts.toolWindow && (owns || services_.Runs(DesktopServices::kTray));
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
    if (want == s.state) return;
    // Asked now: a window manager that has just started may not have been seen yet.
    bool managed = XGetSelectionOwner(display_, atoms_.wmSelection) != 0;
    s.stateSerial = NextRequest(display_);
    // A window manager drops a withdrawn window's states: they go with each new map.
    if (s.state == XState::Withdrawn && managed) WriteSkipStates(s, s.skipping);
    switch (want) {
      case XState::Withdrawn: XWithdrawWindow(display_, s.xid, screen_); break;
      case XState::Normal:
        if (s.state == XState::Withdrawn) InitialState(s, NormalState);
        XMapRaised(display_, s.xid);
        break;
      case XState::Iconic:
        s.iconicSeen = s.state == XState::Withdrawn;
        if (s.state == XState::Normal) {
          if (managed) XIconifyWindow(display_, s.xid, screen_);
          else XUnmapWindow(display_, s.xid);
        } else if (managed) {
          InitialState(s, IconicState);
          XMapWindow(display_, s.xid);
        }
        break;
    }
    s.state = want;
  }

  // Owned windows stay with their owner (transient for it); the stacking follows the
  // model's z-order (our lock held).
  void Settle(const std::vector<HWND>& order) {
    for (auto& [h, s] : shown_) {
      if (!s.xid) continue;
      TaskbarEntry(h, s);
      auto owner = shown_.find(s.facts.owner);
      ::Window want = owner != shown_.end() ? owner->second.xid : 0;
      if (want == s.transientFor) continue;
      s.transientFor = want;
      if (want) XSetTransientForHint(display_, s.xid, want);
      else XDeleteProperty(display_, s.xid, atoms_.wmTransientFor);
    }
    std::vector<::Window> stack;  // top first
    for (HWND h : order)
      if (auto it = shown_.find(h); it != shown_.end() && it->second.xid && it->second.state == XState::Normal &&
                                    !it->second.facts.transientPopup)
        stack.push_back(it->second.xid);
    if (stack == stacked_) return;
    stacked_ = stack;
    // Each above the one beneath it, bottom up. Where a window manager frames the windows
    // they are no siblings: Xlib then asks the manager (ICCCM's synthetic request).
    for (size_t i = stack.size(); i-- > 1;) {
      XWindowChanges changes{};
      changes.sibling = stack[i];
      changes.stack_mode = Above;
      XReconfigureWMWindow(display_, stack[i - 1], screen_, CWSibling | CWStackMode, &changes);
    }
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

  void Keep(Shown& s, cairo_surface_t* picture) {
    cairo_surface_flush(picture);
    s.width = cairo_image_surface_get_width(picture);
    s.height = cairo_image_surface_get_height(picture);
    int stride = cairo_image_surface_get_stride(picture);
    const unsigned char* data = cairo_image_surface_get_data(picture);
    s.pixels.resize(static_cast<size_t>(s.width) * s.height);
    for (int y = 0; y < s.height; ++y)
      std::memcpy(&s.pixels[static_cast<size_t>(y) * s.width], data + static_cast<size_t>(y) * stride,
                  static_cast<size_t>(s.width) * 4);
  }

  // Premultiplied ARGB is what a 32-bit TrueColor visual takes. The screen's own visual
  // ignores the alpha byte: a translucent picture shows opaque, over black.
  void Put(Shown& s) {
    if (s.pixels.empty() || !s.xid) return;
    XImage* image = XCreateImage(display_, s.argb ? argbVisual_ : DefaultVisual(display_, screen_),
                                 s.argb ? 32 : DefaultDepth(display_, screen_), ZPixmap, 0,
                                 reinterpret_cast<char*>(s.pixels.data()), s.width, s.height, 32, s.width * 4);
    if (!image) return;
    XPutImage(display_, s.xid, s.gc, image, 0, 0, 0, 0, s.width, s.height);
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
    if (e.type == MappingNotify) {
      XRefreshKeyboardMapping(&e.xmapping);
      return;
    }
    unsigned changed = 0;
    if (services_.Handle(e, changed)) {
      if (changed & (1u << DesktopServices::kTray)) dock_.SetManager(services_.Owner(DesktopServices::kTray));
      if (changed) Reapply();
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
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) {
          std::lock_guard g(lock_);
          if (Shown* s = ShownFor(hwnd, xid); s && s->state == XState::Normal) Put(*s);
          XFlush(display_);
        }
        break;
      case ReparentNotify: {
        std::lock_guard g(lock_);
        if (Shown* s = ShownFor(hwnd, xid)) s->framed = e.xreparent.parent != root_;
        break;
      }
      case ConfigureNotify: {
        // Moved or resized by the window manager or the user: the window follows.
        int x = e.xconfigure.x, y = e.xconfigure.y;
        bool placed = e.xconfigure.send_event;  // x and y are on the screen
        bool sizeOnly = false;  // the place is not the event's: an echo is known by its size
        {
          // In a frame, a real event's place is within the frame, which the manager may
          // not have put where it belongs yet (a new window's frame starts at the
          // screen's corner): the place comes from the manager's own (synthetic) events,
          // as ICCCM has it, and only the size from this one.
          std::lock_guard g(lock_);
          Shown* s = ShownFor(hwnd, xid);
          if (!s) break;
          if (!placed && s->framed) {
            x = s->rect.left;
            y = s->rect.top;
            placed = true;
            sizeOnly = true;
          }
        }
        if (!placed) {
          ::Window child;
          XTranslateCoordinates(display_, e.xconfigure.window, root_, 0, 0, &x, &y, &child);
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
        if (fromElsewhere && GetForegroundWindow() == target) SetActive(nullptr, false);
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
          if (focused_ == e.xany.window) focused_ = 0;
          left = !byXid_.count(now);
        }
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
        if (Restored(hwnd, e)) PostMessageW(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        break;
      default: break;
    }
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

  void EventLoop() {
    int fd = ConnectionNumber(display_);
    while (!lost_) {
      pollfd p{fd, POLLIN, 0};
      poll(&p, 1, 100);
      while (!lost_ && XPending(display_)) {
        XEvent e;
        XNextEvent(display_, &e);
        Handle(e);
      }
      Sweep();
    }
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
  std::mutex lock_;
  std::uint64_t swept_ = 0;  // the ticket of the last sweep that dropped a window
  std::map<HWND, Shown> shown_;
  std::map<::Window, HWND> byXid_;
  std::vector<::Window> stacked_;  // the stacking last told to X, top first
  ::Window focused_ = 0;           // our window that has the X focus, 0 when none
  std::mutex trayLock_;            // one tray update at a time, in order
  std::thread events_;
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
  std::call_once(threads, [] { XInitThreads(); });
  static std::mutex once;
  std::lock_guard g(once);
  if (!Current()) {
    Display* d = XOpenDisplay(name);
    if (!d) return false;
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
    Install(nullptr);
  });
}

unsigned long XWindowOf(HWND hwnd) { return Current() ? Current()->XidOf(hwnd) : 0; }
bool HasAlphaVisual() { return Current() && Current()->Alpha(); }

}  // namespace plat::ui::x11
