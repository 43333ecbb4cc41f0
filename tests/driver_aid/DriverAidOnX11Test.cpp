// The driver helper on an X display (Xvfb, through the presenter) beside a stand-in for
// the file manager's window of the driver folder: the manual install lays its tips over
// that window and they follow it and go with it; the automatic install asks it to close.
// The helper's windows name themselves and show its icon to the desktop.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "DriverAidDlg.h"
#include "MyTipsWnd.h"
#include "platform/ui/Automation.h"
#include "platform/ui/x11/X11Presenter.h"
#include "tests/driver_aid/DriverAidTestSupport.h"

// Xlib's macros last: they would rename names of the headers above.
#include "tests/platform_x11/OtherProgramWindow.h"
#include "tests/platform_x11/X11TestSupport.h"

namespace {

namespace at = plat::ui::automation;
using namespace driveraid_test;
using x11test::OtherProgramWindow;

constexpr int kAuto = 1000, kManual = 1002;
constexpr unsigned kHelperIcon = 128;

class DriverAidOnX11 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    SetUpHelperWorld(1.0);
    ASSERT_TRUE(x11test::TestDisplay()) << "Xvfb did not start";
  }
  void SetUp() override {
    programs.Add("pkexec", "exec \"$@\"\n");
    programs.Add("xdg-open", "printf '%s\\n' \"$@\" > '" + folder.InstallRoot() + "/opened'\n");
    folder.Add({"a-bridge", 0});
  }
  void Click(HWND helper, int id) { at::Click(at::FindControl(helper, id)); }
  bool Opened() const { return std::filesystem::exists(folder.InstallRoot() + "/opened"); }

  // Whether the tips lie where they follow a window at (x, y): from its middle, 60 px down.
  static bool TipsFollow(HWND tips, int x, int y) {
    return Within(30000, [&] {
      RECT r{};
      return GetWindowRect(tips, &r) && r.left == x + OtherProgramWindow::kWidth / 2 && r.top == y + 60 &&
             r.right - r.left == CMyTipsWnd::kWidth && r.bottom - r.top == CMyTipsWnd::kHeight;
    });
  }

  FakePrograms programs;
  DriverFolder folder;
};

TEST_F(DriverAidOnX11, TipsLieOverTheFileManagersWindowFollowItAndGoWithIt) {
  HelperWindow helper;
  HWND h = helper.Hwnd();
  ASSERT_TRUE(h);
  Click(h, kManual);
  ASSERT_TRUE(Within(30000, [&] { return Opened(); }));
  // The file manager comes up titled with the folder's name and its own.
  OtherProgramWindow files(DriverFolderName() + " — 文件管理器", 60, 40);
  HWND tips = nullptr;
  ASSERT_TRUE(Within(30000, [&] { return (tips = TipsOf(h)) != nullptr; }));
  EXPECT_TRUE(TipsFollow(tips, 60, 40));
  EXPECT_TRUE(Within(30000, [&] {
    Window xid = plat::ui::x11::XWindowOf(tips);
    return xid && x11test::Viewable(xid);
  }));
  // The helper and its tips name themselves to the desktop and show the helper's icon.
  const std::vector<x11test::IconSize> icon = x11test::ResourceIcon(kHelperIcon);
  for (auto [hwnd, title] : {std::pair{h, L"驱动助手"}, std::pair{tips, L"手动安装驱动"}}) {
    const Window xid = plat::ui::x11::XWindowOf(hwnd);
    std::string why;
    EXPECT_TRUE(Within(30000, [&] { return x11test::Named(xid, title) && x11test::PublishesIcon(xid, icon, why); }))
        << x11test::NameOf(xid) << ": " << why;
  }
  files.Move(300, 250);
  EXPECT_TRUE(TipsFollow(tips, 300, 250));

  // A second press brings that window forward instead of opening the folder again.
  std::filesystem::remove(folder.InstallRoot() + "/opened");
  Click(h, kManual);
  at::WaitIdle(h, kLongWaitMs);
  EXPECT_FALSE(Opened());

  files.Destroy();
  EXPECT_TRUE(Within(30000, [&] { return !IsWindow(tips); }));
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(DriverAidOnX11, AutomaticInstallAsksTheFileManagersWindowToClose) {
  OtherProgramWindow files(DriverFolderName(), 60, 40);
  HelperWindow helper;
  HWND h = helper.Hwnd();
  ASSERT_TRUE(h);
  Click(h, kAuto);
  EXPECT_TRUE(files.AskedToClose(30000));
  EXPECT_EQ(AnswerBox(L"TIPS"), L"安装成功，请插入计步器尝试数据上传。");
  EXPECT_EQ(helper.WaitEnded(), IDOK);
}

}  // namespace
