#pragma once
// Stand-ins for the programs that provide a desktop's services, each on a connection
// of its own and served by a thread of its own, the way real ones are: it owns the
// service's selection on screen 0 and announces it (MANAGER); stopping it closes its
// connection, so its window and selection go as when such a program ends.
#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <X11/Xlib.h>

namespace x11test {

class SelectionOwner {
 public:
  explicit SelectionOwner(std::string selection) : selection_(std::move(selection)) {}
  virtual ~SelectionOwner() { Stop(); }
  bool Start();
  void Stop();
  Window OwnWindow() const { return window_; }

 protected:
  // On the serving thread, or before it starts.
  virtual void Prepare() {}
  virtual void Serve(XEvent&) {}

  Display* display_ = nullptr;
  Window window_ = 0;
  std::mutex lock_;

 private:
  void Loop();

  std::string selection_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// A tiny system tray: a strip at the top right of the screen that embeds the icon
// windows asking to be docked, one beside the other at `iconSize`.
class FakeTray : public SelectionOwner {
 public:
  // `alpha`: the tray names a 32-bit visual for its icons (it would compose them);
  // otherwise icons draw over its own background.
  FakeTray(bool alpha, unsigned long background) : SelectionOwner("_NET_SYSTEM_TRAY_S0"), alpha_(alpha), background_(background) {}
  // The serving thread ends before what it serves with goes.
  ~FakeTray() override { Stop(); }
  static constexpr int kIconSize = 32;
  std::vector<Window> Docked();

 protected:
  void Prepare() override;
  void Serve(XEvent& e) override;

 private:
  bool alpha_;
  unsigned long background_;
  std::vector<Window> docked_;
};

class FakeCompositor : public SelectionOwner {
 public:
  FakeCompositor() : SelectionOwner("_NET_WM_CM_S0") {}
};

// A window manager as far as the presenter asks one: it iconifies on request
// (WM_CHANGE_STATE), applies _NET_WM_STATE requests, and restores on Restore().
class FakeWindowManager : public SelectionOwner {
 public:
  FakeWindowManager() : SelectionOwner("WM_S0") {}
  ~FakeWindowManager() override { Stop(); }
  void Restore(Window client);
  std::vector<Window> Iconified();

 protected:
  void Prepare() override;
  void Serve(XEvent& e) override;

 private:
  void SetState(Window client, long state);
  std::vector<Window> iconified_;
};

// A window manager that frames what it manages, slowly: a new window goes into a frame
// at the screen's corner, inside it below a title bar's height, and the frame reaches
// its place only when the test calls Place (a busy manager, or one that animates). Moves
// asked meanwhile are kept for Place; later ones are done at once. Each placement is told
// to the window as ICCCM asks (a synthetic ConfigureNotify in root coordinates).
// `grabbing`: as openbox, it holds the server while it sets the window up and frames it,
// the window's border first (a real ConfigureNotify at its place on the screen), so that
// a window asking X where it is meanwhile learns it only once it is framed.
class FramingWindowManager : public SelectionOwner {
 public:
  static constexpr int kTitleBar = 20;
  explicit FramingWindowManager(bool grabbing = false) : SelectionOwner("WM_S0"), grabbing_(grabbing) {}
  // The windows framed so far.
  std::vector<Window> Framed();
  // Moves the window's frame to where the window asked to be.
  void Place(Window client);

 protected:
  void Prepare() override;
  void Serve(XEvent& e) override;

 private:
  struct Client {
    Window window, frame;
    int x, y, width, height;  // where it asks to be
    bool placed;
  };
  void MoveFrame(Client& c);
  bool grabbing_;
  std::vector<Client> clients_;
};

}  // namespace x11test
