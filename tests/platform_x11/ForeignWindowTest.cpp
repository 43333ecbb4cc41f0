// Windows of other programs on the test's own Xvfb, the way a file manager's window
// appears there: found by title, followed as it moves, asked to close, gone with it.
#include <gtest/gtest.h>

#include <unistd.h>

#include "platform/ui/Automation.h"
#include "platform/ui/Desktop.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/OtherProgramWindow.h"
#include "tests/platform_x11/X11TestSupport.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace {

using namespace x11test;
namespace automation = plat::ui::automation;

// Titles recur from test to test, which works because each test's windows are destroyed by its
// end.
class ForeignWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
};

// A title matches whole, or as the part before the dash and the program's name. The third window
// guards against matching by prefix: its title starts with the one searched for.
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
  // Neither a shared beginning, nor the program's name alone, nor an empty title finds a window.
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"GIXDrivers"));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"文件管理器"));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L""));
}

TEST_F(ForeignWindow, FollowedAsItMovesAndGoneWithIt) {
  OtherProgramWindow w("/usr/share/trelm/GIXDrivers64", 100, 100);
  HWND h = plat::ui::FindDesktopWindow(L"/usr/share/trelm/GIXDrivers64");
  ASSERT_TRUE(h);
  // Move returns after the server has done it, so the new rectangle is expected without waiting.
  w.Move(240, 180);
  RECT r{};
  ASSERT_TRUE(GetWindowRect(h, &r));
  EXPECT_EQ(r.left, 240);
  EXPECT_EQ(r.top, 180);
  EXPECT_EQ(r.right - r.left, 300);
  EXPECT_TRUE(SetForegroundWindow(h));
  w.Destroy();
  // The handle dies with the X window, and calls on it fail from then on.
  EXPECT_FALSE(IsWindow(h));
  EXPECT_FALSE(GetWindowRect(h, &r));
  EXPECT_FALSE(SetForegroundWindow(h));
}

TEST_F(ForeignWindow, OnlyAskedToCloseAndOnlyWhenItTakesThatRequest) {
  OtherProgramWindow takes("GIXDrivers64", 10, 10);
  HWND h = plat::ui::FindDesktopWindow(L"GIXDrivers64");
  ASSERT_TRUE(h);
  // Of the two messages tried, only WM_CLOSE is passed on, as a close request the other program
  // may ignore.
  EXPECT_FALSE(PostMessageW(h, WM_DESTROY, 0, 0));
  EXPECT_TRUE(PostMessageW(h, WM_CLOSE, 0, 0));
  EXPECT_TRUE(takes.AskedToClose());
  EXPECT_TRUE(IsWindow(h));  // closing is the other program's decision
  takes.Destroy();

  // Made without WM_DELETE_WINDOW among its protocols, so posting WM_CLOSE must report failure.
  OtherProgramWindow refuses("GIXDrivers32", 10, 10, false);
  HWND r = plat::ui::FindDesktopWindow(L"GIXDrivers32");
  ASSERT_TRUE(r);
  EXPECT_FALSE(PostMessageW(r, WM_CLOSE, 0, 0));
}

// The title is exactly the one searched for, so only the window's being our own can keep it from
// being found.
TEST_F(ForeignWindow, OurOwnWindowsAreNotForeign) {
  HWND ours = uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                                 WS_POPUP | WS_VISIBLE, RECT{0, 0, 100, 100}, nullptr, L"GIXDrivers64");
  // Without this wait the search could come up empty merely because the window had not reached the
  // display.
  ASSERT_TRUE(PumpUntil([&] { return plat::ui::x11::XWindowOf(ours) != 0; }));
  EXPECT_FALSE(plat::ui::FindDesktopWindow(L"GIXDrivers64"));
  DestroyWindow(ours);
}

}  // namespace
