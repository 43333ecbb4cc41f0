#include "platform/ui/x11/X11Presenter.h"

#include <poll.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/win/CodePage.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace plat::ui::x11 {
namespace {

struct Shown {
  ::Window xid = 0;
  GC gc = nullptr;
  XIC ic = nullptr;
  RECT rect{};          // as last told to X
  std::deque<RECT> requested;  // our moves whose ConfigureNotify is still to come
  bool mapped = false;
  std::vector<std::uint32_t> pixels;  // the last composed picture
  int width = 0, height = 0;
  std::wstring title;
};

class X11Presenter : public Presenter {
 public:
  explicit X11Presenter(Display* d) : display_(d) {
    int screen = DefaultScreen(d);
    root_ = RootWindow(d, screen);
    XVisualInfo vi{};
    if (XMatchVisualInfo(d, screen, 32, TrueColor, &vi)) {
      visual_ = vi.visual;
      depth_ = 32;
      colormap_ = XCreateColormap(d, root_, visual_, AllocNone);
    } else {
      visual_ = DefaultVisual(d, screen);
      depth_ = DefaultDepth(d, screen);
      colormap_ = DefaultColormap(d, screen);
    }
    deleteWindow_ = XInternAtom(d, "WM_DELETE_WINDOW", False);
    protocols_ = XInternAtom(d, "WM_PROTOCOLS", False);
    netName_ = XInternAtom(d, "_NET_WM_NAME", False);
    utf8_ = XInternAtom(d, "UTF8_STRING", False);
    motif_ = XInternAtom(d, "_MOTIF_WM_HINTS", False);
    im_ = XOpenIM(d, nullptr, nullptr, nullptr);
    // A display that goes away ends the presenting, not the program.
    XSetIOErrorExitHandler(d, [](Display*, void* self) { static_cast<X11Presenter*>(self)->lost_ = true; }, this);
    events_ = std::thread([this] { EventLoop(); });
    events_.detach();
  }

  void WindowChanged(HWND hwnd) override {
    if (lost_) return;
    Sweep();
    if (!hwnd) return;
    // Children paint one after another: show the window once its thread has painted
    // everything that was due.
    thread_local std::set<HWND> pending;
    pending.insert(hwnd);
    if (FindWindowToPaint(GetCurrentThreadId())) return;
    std::set<HWND> now;
    now.swap(pending);
    for (HWND h : now) Present(h);
  }

  void Present(HWND hwnd) {
    if (!IsWindow(hwnd)) return;
    RECT r;
    GetWindowRect(hwnd, &r);
    bool visible = IsWindowVisible(hwnd) && !IsIconic(hwnd);
    std::wstring title;
    {
      auto w = Lookup(hwnd);
      if (!w) return;
      Guard g(UiLock());
      title = w->text;
    }
    cairo_surface_t* picture = visible ? ComposeWindow(hwnd) : nullptr;
    std::lock_guard g(lock_);
    auto it = shown_.find(hwnd);
    if (it == shown_.end()) {
      if (!visible) {
        if (picture) cairo_surface_destroy(picture);
        return;
      }
      it = shown_.emplace(hwnd, Create(hwnd, r)).first;
    }
    Shown& s = it->second;
    if (!EqualRect(&s.rect, &r)) {
      s.rect = r;
      s.requested.push_back(r);
      if (s.requested.size() > 64) s.requested.pop_front();
      XMoveResizeWindow(display_, s.xid, r.left, r.top, Width(r), Height(r));
    }
    if (title != s.title) SetTitle(s, title);
    if (picture) {
      Keep(s, picture);
      cairo_surface_destroy(picture);
    }
    if (visible && !s.mapped) XMapRaised(display_, s.xid);
    if (!visible && s.mapped) XUnmapWindow(display_, s.xid);
    s.mapped = visible;
    if (visible) Put(s);
    XFlush(display_);
  }

  unsigned long XidOf(HWND hwnd) {
    std::lock_guard g(lock_);
    auto it = shown_.find(hwnd);
    return it == shown_.end() ? 0 : it->second.xid;
  }
  bool Alpha() const { return depth_ == 32; }

 private:
  static int Width(const RECT& r) { return std::max<int>(1, r.right - r.left); }
  static int Height(const RECT& r) { return std::max<int>(1, r.bottom - r.top); }

  Shown Create(HWND hwnd, const RECT& r) {
    Shown s;
    s.rect = r;
    XSetWindowAttributes a{};
    a.colormap = colormap_;
    a.border_pixel = 0;
    a.background_pixel = 0;
    a.event_mask = ExposureMask | StructureNotifyMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask |
                   KeyPressMask | KeyReleaseMask | FocusChangeMask;
    s.xid = XCreateWindow(display_, root_, r.left, r.top, Width(r), Height(r), 0, depth_, InputOutput, visual_,
                          CWColormap | CWBorderPixel | CWBackPixel | CWEventMask, &a);
    s.gc = XCreateGC(display_, s.xid, 0, nullptr);
    XSetWMProtocols(display_, s.xid, &deleteWindow_, 1);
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
    XChangeProperty(display_, s.xid, motif_, motif_, 32, PropModeReplace, reinterpret_cast<unsigned char*>(motif), 5);
    if (im_)
      s.ic = XCreateIC(im_, XNInputStyle, XIMPreeditNothing | XIMStatusNothing, XNClientWindow, s.xid, XNFocusWindow,
                       s.xid, nullptr);
    byXid_[s.xid] = hwnd;
    return s;
  }

  void SetTitle(Shown& s, const std::wstring& title) {
    s.title = title;
    std::string utf8 = plat::WideToUtf8(title);
    XChangeProperty(display_, s.xid, netName_, utf8_, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8.data()), static_cast<int>(utf8.size()));
    XStoreName(display_, s.xid, utf8.c_str());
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

  // Premultiplied ARGB is what a 32-bit TrueColor visual takes; 24-bit ignores alpha.
  void Put(Shown& s) {
    if (s.pixels.empty()) return;
    XImage* image = XCreateImage(display_, visual_, depth_, ZPixmap, 0, reinterpret_cast<char*>(s.pixels.data()),
                                 s.width, s.height, 32, s.width * 4);
    if (!image) return;
    XPutImage(display_, s.xid, s.gc, image, 0, 0, 0, 0, s.width, s.height);
    image->data = nullptr;  // ours
    XDestroyImage(image);
  }

  void Drop(std::map<HWND, Shown>::iterator it) {
    Shown& s = it->second;
    if (s.ic) XDestroyIC(s.ic);
    XFreeGC(display_, s.gc);
    XDestroyWindow(display_, s.xid);
    byXid_.erase(s.xid);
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
    std::lock_guard g(lock_);
    for (HWND h : gone)
      if (auto it = shown_.find(h); it != shown_.end()) Drop(it);
    XFlush(display_);
  }

  static void Inject(HWND hwnd, const InputEvent& ev) { QueueInput(hwnd, ev); }

  void KeyEvent(HWND hwnd, XKeyEvent& e, XIC ic) {
    POINT pt{e.x_root, e.y_root};
    char text[64] = {};
    KeySym ks = 0;
    int n;
    if (e.type == KeyPress && ic) {
      Status st;
      n = Xutf8LookupString(ic, &e, text, sizeof text - 1, &ks, &st);
      if (st == XBufferOverflow) n = 0;
    } else {
      n = XLookupString(&e, text, sizeof text - 1, &ks, nullptr);
    }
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
    HWND hwnd;
    XIC ic = nullptr;
    {
      std::lock_guard g(lock_);
      auto it = byXid_.find(e.xany.window);
      if (it == byXid_.end()) return;
      hwnd = it->second;
      ic = shown_[hwnd].ic;
    }
    if (ic && XFilterEvent(&e, e.xany.window)) return;
    switch (e.type) {
      case Expose:
        if (e.xexpose.count == 0) {
          std::lock_guard g(lock_);
          Put(shown_[hwnd]);
          XFlush(display_);
        }
        break;
      case ConfigureNotify: {
        // Moved or resized by the window manager or the user: the window follows.
        int x = e.xconfigure.x, y = e.xconfigure.y;
        if (!e.xconfigure.send_event) {
          ::Window child;
          XTranslateCoordinates(display_, e.xconfigure.window, root_, 0, 0, &x, &y, &child);
        }
        RECT now{x, y, x + e.xconfigure.width, y + e.xconfigure.height};
        {
          // The echo of a move of ours (perhaps overtaken by later ones) changes nothing.
          std::lock_guard g(lock_);
          Shown& s = shown_[hwnd];
          auto echo = std::find_if(s.requested.begin(), s.requested.end(),
                                   [&](const RECT& r) { return EqualRect(&r, &now); });
          if (echo != s.requested.end()) {
            s.requested.erase(s.requested.begin(), echo + 1);
            break;
          }
          if (EqualRect(&s.rect, &now)) break;
          s.rect = now;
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
      case KeyRelease: KeyEvent(hwnd, e.xkey, ic); break;
      case FocusIn:
        if (ic) XSetICFocus(ic);
        if (GetForegroundWindow() != hwnd) SetForegroundWindow(hwnd);
        break;
      case FocusOut:
        if (ic) XUnsetICFocus(ic);
        break;
      case ClientMessage:
        if (e.xclient.message_type == protocols_ && static_cast<Atom>(e.xclient.data.l[0]) == deleteWindow_)
          PostMessageW(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
      default: break;
    }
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
  ::Window root_;
  Visual* visual_;
  int depth_;
  Colormap colormap_;
  Atom deleteWindow_, protocols_, netName_, utf8_, motif_;
  XIM im_ = nullptr;
  std::atomic<bool> lost_{false};
  std::mutex lock_;
  std::map<HWND, Shown> shown_;
  std::map<::Window, HWND> byXid_;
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
};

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
