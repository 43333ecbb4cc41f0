// Windows of other programs on the test's own Xvfb, the way a file manager's window
// appears there: found by title, followed as it moves, asked to close, gone with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/ui/Automation.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using namespace x11test;
namespace automation = plat::ui::automation;

// A top-level X window of "another program" on the test's connection.
class OtherProgramWindow {
 public:
  OtherProgramWindow(const std::string& utf8Title, int x, int y, bool takesDelete = true) {
    Display* d = TestDisplay();
    xid_ = XCreateSimpleWindow(d, DefaultRootWindow(d), x, y, 300, 200, 0, 0, 0xFFFFFF);
    XChangeProperty(d, xid_, AtomOf("_NET_WM_NAME"), AtomOf("UTF8_STRING"), 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(utf8Title.data()), static_cast<int>(utf8Title.size()));
    if (takesDelete) {
      Atom del = AtomOf("WM_DELETE_WINDOW");
      XSetWMProtocols(d, xid_, &del, 1);
    }
    XMapWindow(d, xid_);
    XSync(d, False);
  }
  ~OtherProgramWindow() { Destroy(); }
  void Destroy() {
    if (!xid_) return;
    XDestroyWindow(TestDisplay(), xid_);
    XSync(TestDisplay(), False);
    xid_ = 0;
  }
  void Move(int x, int y) {
    XMoveWindow(TestDisplay(), xid_, x, y);
    XSync(TestDisplay(), False);
  }
  // Whether it was asked to close (WM_DELETE_WINDOW), waiting a little for the request.
  bool AskedToClose() {
    Display* d = TestDisplay();
    for (int i = 0; i < 200; ++i) {
      XEvent e;
      while (XCheckTypedWindowEvent(d, xid_, ClientMessage, &e))
        if (static_cast<Atom>(e.xclient.data.l[0]) == AtomOf("WM_DELETE_WINDOW")) return true;
      usleep(10000);
      XSync(d, False);
    }
    return false;
  }
  Window Xid() const { return xid_; }

 private:
  Window xid_ = 0;
};

class ForeignWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
};

TEST_F(ForeignWindow, FoundByTitleWithOrWithoutTheProgramsName) {
  OtherProgramWindow plain("GIXDrivers64", 10, 20);
  OtherProgramWindow named("GIXDrivers32 — 文件管理器", 30, 40);
  OtherProgramWindow other("GIXDrivers64old", 50, 60);
  HWND first = plat::ui::FindDesktopWindow(L"GIXDrivers64");
  ASSERT_TRUE(first);
  EXPECT_TRUE(plat::ui::IsDesktopWindow(first));
  EXPECT_EQ(plat::ui::FindDesktopWindow(L"GIXDrivers64"), first);  // one handle a window
  RECT r{};
  EXPECT_TRUE(GetWindowRect(first, &r));
  EXPECT_EQ(r.left, 10);
  EXPECT_EQ(r.top, 20);
  HWND second = plat::ui::FindDesktopWindow(L"GIXDrivers32");
  ASSERT_TRUE(second);
  EXPECT_NE(second, first);
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"GIXDrivers"));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"文件管理器"));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L""));
}

TEST_F(ForeignWindow, FollowedAsItMovesAndGoneWithIt) {
  OtherProgramWindow w("/usr/share/trelm/GIXDrivers64", 100, 100);
  HWND h = plat::ui::FindDesktopWindow(L"/usr/share/trelm/GIXDrivers64");
  ASSERT_TRUE(h);
  w.Move(240, 180);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(r.left, 240);
  EXPECT_EQ(r.top, 180);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_TRUE(SetForegroundWindow(h));
  w.Destroy();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(GetWindowRect(h, &r));
  EXPECT_FALSE(SetForegroundWindow(h));
}

TEST_F(ForeignWindow, OnlyAskedToCloseAndOnlyWhenItTakesThatRequest) {
  OtherProgramWindow takes("GIXDrivers64", 10, 10);
  HWND h = plat::ui::FindDesktopWindow(L"GIXDrivers64");
  ASSERT_TRUE(h);
  EXPECT_FALSE(PostMessageW(h, WM_DESTROY, 0, 0));
  EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_TRUE(takes.AskedToClose());
  EXPECT_TRUE(IsWindow(h));  // closing is the other program's decision
  takes.Destroy();

  OtherProgramWindow refuses("GIXDrivers32", 10, 10, false);
  HWND r = plat::ui::FindDesktopWindow(L"GIXDrivers32");
  ASSERT_TRUE(r);
  EXPECT_FALSE(PostMessageW(r, WM_CLOSE, 0, 0));
}

TEST_F(ForeignWindow, OurOwnWindowsAreNotForeign) {
  HWND ours = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                 WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, L"GIXDrivers64");
  ASSERT_TRUE(PumpUntil([&] { return plat::ui::x11::XWindowOf(ours) != 0; }));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"GIXDrivers64"));
  DestroyWindow(ours);
}

}  // namespace
