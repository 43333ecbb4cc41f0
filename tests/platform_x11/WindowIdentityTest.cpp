// Every top-level window tells a desktop what it is: its name (_NET_WM_NAME in UTF-8, and
// WM_NAME) and its program's icon at every size the program's icon resource holds
// (_NET_WM_ICON), of which a task bar and a window switcher draw the size they need. A
// dialog without an icon of its own shows its owner's; a name or an icon changed while the
// window shows reaches the display at once, not at its next paint. On a desktop with a
// window manager (openbox) and a task bar (tint2), the task bar draws the program's icon.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gdi/Icons.h"
#include "platform/ui/Automation.h"
#include "platform/ui/ResourceStore.h"
#include "platform/ui/x11/X11Presenter.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/platform_x11/X11TestSupport.h"

namespace {

using namespace x11test;

HWND ShownWindow(const wchar_t* title, RECT r, HWND owner = nullptr) {
  return uitest::MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); },
                           WS_POPUP | WS_VISIBLE, r, owner, title);
}

Window MappedX(HWND h) {
  Window xid = 0;
  PumpUntil([&] { return (xid = plat::ui::x11::XWindowOf(h)) != 0 && Viewable(xid); });
  return xid;
}

// The resource folder of one program for the test's span.
class ProgramResources {
 public:
  explicit ProgramResources(const std::string& folder) : before_(plat::ui::ResourceRoot()) {
    plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot() + folder);
  }
  ~ProgramResources() { plat::ui::SetResourceRoot(before_); }
  ProgramResources(const ProgramResources&) = delete;
  ProgramResources& operator=(const ProgramResources&) = delete;

 private:
  std::string before_;
};

class WindowIdentity : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(TestDisplay()) << "Xvfb did not start"; }
};

TEST_F(WindowIdentity, EachProgramsWindowsShowItsIconAtEverySizeOfItsResourceAndTheirNames) {
  struct Program {
    const char* folder;  // of its resources, below the client's
    unsigned icon;
    const wchar_t* title;
    const wchar_t* dialog;  // a window it owns, without an icon of its own
  } programs[] = {
      {"", 217, L"Zolvi网数据上传工具", L"设置"},
      {"/updater", 128, L"trelmUpdate", L"提示"},
      {"/driver_aid", 128, L"驱动助手", L"关于 DriverAid"},
  };
  for (const Program& p : programs) {
    SCOPED_TRACE(plat::WideToUtf8(p.title));
    ProgramResources resources(p.folder);
    const std::vector<IconSize> want = ResourceIcon(p.icon);
    // The sizes a task bar (16, 24), a window list (16) and a switcher (32, 48) draw.
    for (int side : {16, 24, 32, 48})
      EXPECT_TRUE(std::any_of(want.begin(), want.end(), [&](const IconSize& s) { return s.width == side && s.height == side; }))
          << side << "x" << side << " missing of " << want.size() << " sizes";
    HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(p.icon));
    ASSERT_TRUE(icon);
    cairo_surface_t* picture = plat::gdi::SurfaceOfIcon(icon);
    EXPECT_EQ(cairo_image_surface_get_width(picture), 32) << "LoadIcon gives the system's icon size";

    HWND main = ShownWindow(L"", {40, 40, 340, 240});
    SendMessageW(main, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SendMessageW(main, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    SetWindowTextW(main, p.title);
    HWND dialog = ShownWindow(p.dialog, {90, 90, 290, 190}, main);
    for (auto [hwnd, title] : {std::pair{main, p.title}, std::pair{dialog, p.dialog}}) {
      SCOPED_TRACE(plat::WideToUtf8(title));
      const Window xid = MappedX(hwnd);
      ASSERT_TRUE(xid);
      std::string why;
      EXPECT_TRUE(PumpUntil([&] { return PublishesIcon(xid, want, why); }, 10000)) << why;
      EXPECT_TRUE(PumpUntil([&] { return Named(xid, title); }, 10000))
          << Bytes(xid, AtomOf("_NET_WM_NAME")) << " / " << NameOf(xid);
    }
    DestroyWindow(dialog);
    DestroyWindow(main);
    DestroyIcon(icon);
  }
}

TEST_F(WindowIdentity, ANameOrAnIconChangedWhileTheWindowShowsReachesTheDisplay) {
  HWND h = ShownWindow(L"登录", {60, 60, 360, 260});
  const Window xid = MappedX(h);
  ASSERT_TRUE(xid);
  ASSERT_TRUE(PumpUntil([&] { return Named(xid, L"登录"); }));
  EXPECT_TRUE(PublishedIcon(xid).empty()) << "a window of no icon and no owner shows none";
  // Nothing is painted after these: what the display holds came with the change itself.
  HICON program = LoadIconW(nullptr, MAKEINTRESOURCEW(217)), other = LoadIconW(nullptr, MAKEINTRESOURCEW(242));
  const struct {
    const char* what;
    std::function<void()> change;
    std::function<bool()> shown;
  } changes[] = {
      {"name", [&] { SetWindowTextW(h, L"设置"); }, [&] { return Named(xid, L"设置"); }},
      {"icon",
       [&] { SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(program)); },
       [&] {
         std::string why;
         return PublishesIcon(xid, ResourceIcon(217), why);
       }},
      {"icon of another resource",
       [&] { SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(other)); },
       [&] {
         std::string why;
         return PublishesIcon(xid, ResourceIcon(242), why);
       }},
      {"no icon", [&] { SendMessageW(h, WM_SETICON, ICON_BIG, 0); }, [&] { return PublishedIcon(xid).empty(); }},
  };
  for (const auto& c : changes) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(plat::ui::automation::WaitIdle(h));
    c.change();
    EXPECT_TRUE(PumpUntil(c.shown, 10000));
  }
  DestroyWindow(h);
  DestroyIcon(program);
  DestroyIcon(other);
}

TEST_F(WindowIdentity, TheTaskBarDrawsTheProgramsIcon) {
  DesktopProgram wm(DesktopProgram::kWindowManager), taskBar(DesktopProgram::kTaskBar);
  ASSERT_TRUE(wm.Running() && taskBar.Running()) << "openbox and tint2 (scripts/setup)";
  HICON icon = LoadIconW(nullptr, MAKEINTRESOURCEW(217));
  HWND h = ShownWindow(L"Zolvi网数据上传工具", {100, 120, 500, 420});
  SendMessageW(h, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
  ASSERT_TRUE(MappedX(h));
  ASSERT_TRUE(PumpUntil([] { return TaskBarEntriesShown() == 1; }));
  EXPECT_TRUE(PumpUntil([] { return TaskBarEntryIconSize(ResourceIcon(217)) > 0; }, 20000))
      << "the task bar's entry shows none of the icon's sizes";
  EXPECT_TRUE(SaveScreen("task_bar_icon.png"));
  DestroyWindow(h);
  DestroyIcon(icon);
}

}  // namespace
