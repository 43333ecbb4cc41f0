// The main window's caption buttons under the X server's own pointer: the pointer passes
// over the buttons and on to the sky (the header picture, where the window is dragged), and
// only the button under it shows its hover face.
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <functional>
#include <vector>

// The fake service's headers first: Xlib's macros (Success, ...) would rename its names.
#include "ClientOnX11Fixture.h"
#include "platform/ui/x11/X11Presenter.h"

#include <X11/extensions/XTest.h>

#include "X11TestSupport.h"

namespace {

using namespace shelltest;

// Polls until the condition holds, 60 seconds at most.
bool PointerSettles(const std::function<bool()>& condition) {
  for (int i = 0; i < 1200; ++i) {
    if (condition()) return true;
    usleep(50000);
  }
  return condition();
}

class CaptionButtonsOnX11 : public ClientOnX11 {};

TEST_F(CaptionButtonsOnX11, OnlyTheButtonUnderThePointerShowsItsHoverFace) {
  Display* display = display_;
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  ASSERT_TRUE(x11test::WaitShown(client.MainHwnd()));
  const Window main = plat::ui::x11::XWindowOf(client.MainHwnd());
  auto moveTo = [&](POINT p) {
    int x = 0, y = 0;
    Window child;
    XTranslateCoordinates(display, main, DefaultRootWindow(display), p.x, p.y, &x, &y, &child);
    XTestFakeMotionEvent(display, DefaultScreen(display), x, y, CurrentTime);
    XSync(display, False);
  };
  using Faces = std::array<int, 3>;
  auto faces = [&] {
    Faces now{};
    client.OnUiThread([&] {
      for (int b = 0; b < 3; ++b) now[static_cast<size_t>(b)] = w.m_iCaptionState[b];
    });
    return now;
  };
  const CRect* places[] = {&w.m_rcMenu, &w.m_rcMin, &w.m_rcClose};
  const POINT sky{400, 20}, menu = w.m_rcMenu.CenterPoint(), min = w.m_rcMin.CenterPoint(),
              close = w.m_rcClose.CenterPoint();
  struct Path {
    const char* name;
    std::vector<POINT> points;
    Faces after;
  } paths[] = {
      {"over - then the sky", {min, sky}, {0, 0, 0}},
      {"across the three", {menu, min, close}, {0, 0, 1}},
      {"across the three, then the sky", {menu, min, close, sky}, {0, 0, 0}},
  };
  for (const Path& path : paths) {
    SCOPED_TRACE(path.name);
    for (const POINT& p : path.points) {
      moveTo(p);
      // Each button the pointer passes lights before it goes on: no move is left out.
      for (int b = 0; b < 3; ++b)
        if (CRect(*places[b]).PtInRect(p)) {
          EXPECT_TRUE(PointerSettles([&] { return faces()[static_cast<size_t>(b)] == 1; })) << b;
        }
    }
    EXPECT_TRUE(PointerSettles([&] { return faces() == path.after; })) << faces()[0] << faces()[1] << faces()[2];
    if (path.points.size() == 2) {
      at::WaitIdle(client.MainHwnd());
      EXPECT_TRUE(x11test::SaveScreen("caption_after_hover_x11.png"));
    }
    moveTo(sky);
    EXPECT_TRUE(PointerSettles([&] { return faces() == Faces{0, 0, 0}; }));
  }
  EXPECT_TRUE(client.Exit());
}

}  // namespace
