// The driver helper's window driven like a user, with the client's window in another
// process: the automatic install through to its end or its failure, the notices while
// the worker runs, the manual install with its tips, the keys the window swallows and
// its system menu. PNGs of the window, the progress bar at 0, 50 and 100 and the tips.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "DriverAidDlg.h"
#include "DriverInstallers.h"
#include "MyTipsWnd.h"
#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/Window.h"
#include "platform/win/Clock.h"
#include "tests/driver_aid/DriverAidTestSupport.h"
#include "tests/support/CommandProcess.h"

namespace {

namespace at = plat::ui::automation;
namespace fs = std::filesystem;
using namespace driveraid_test;

constexpr int kAuto = 1000, kManual = 1002, kProgress = 1004, kClose = 1048;

// The client in a process of its own; its events in the order they came.
class OtherProcessClient {
 public:
  OtherProcessClient() : process_({FAKE_CLIENT}) { ready_ = process_.ReadLine() == "ready"; }
  bool Ready() const { return ready_; }
  std::string Next(int ms = 30000) { return process_.ReadLine(ms); }

 private:
  testing_support::CommandProcess process_;
  bool ready_ = false;
};

int Height(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r.bottom - r.top;
}

bool Near(at::Pixel p, int r, int g, int b) { return std::abs(p.r - r) <= 2 && std::abs(p.g - g) <= 2 && std::abs(p.b - b) <= 2; }

class DriverAidWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpHelperWorld(0.2); }
  void SetUp() override {
    programs.Add("pkexec", "exec \"$@\"\n");
    programs.Add("xdg-open", "printf '%s\\n' \"$@\" > '" + folder.InstallRoot() + "/opened'\n");
    ASSERT_TRUE(client.Ready());
  }
  void Click(HWND helper, int id) { at::Click(at::FindControl(helper, id)); }

  FakePrograms programs;
  DriverFolder folder;
  OtherProcessClient client;
};

TEST_F(DriverAidWindow, AutomaticInstallEndsTheHelperAndBringsTheClientBack) {
  folder.Add({kAccessInstallerName, 0, true});
  folder.Add({"z-cable", 0});
  HelperWindow helper;
  HWND h = helper.Hwnd();
  ASSERT_TRUE(h);
  EXPECT_EQ(client.Next(), "enable 0");
  EXPECT_EQ(Height(h), 192);
  at::SavePng(h, PngPath("driver_aid_window.png"));
  {
    at::Snapshot shot(h);
    EXPECT_TRUE(Near(shot.At(0, 100), 65, 105, 225));   // the window's frame
    EXPECT_TRUE(Near(shot.At(1, 100), 102, 102, 102));  // inside it, the pen frame
  }

  Click(h, kAuto);
  EXPECT_EQ(client.Next(), "code 1541");
  // The worker starts the installers once the window has grown over the progress bar.
  ASSERT_TRUE(folder.WaitStarted(kAccessInstallerName));
  at::WaitIdle(h, kLongWaitMs);
  EXPECT_EQ(Height(h), 242);
  HWND bar = at::FindControl(h, kProgress);
  ASSERT_TRUE(IsWindowVisible(bar));
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), 0);
  struct Shot {
    int pos;
    const char* png;
  } shots[] = {{0, "driver_aid_progress_0.png"}, {50, "driver_aid_progress_50.png"}, {100, "driver_aid_progress_100.png"}};
  for (const Shot& s : shots) {
    SendMessageW(bar, PBM_SETPOS, static_cast<WPARAM>(s.pos), 0);
    at::WaitIdle(h, kLongWaitMs);
    at::SavePng(h, PngPath(s.png));
    at::Snapshot shot(h);
    // The bar lies at (30, 185) to (370, 215); its ends show the done and the rest.
    EXPECT_TRUE(s.pos > 0 ? Near(shot.At(34, 190), 36, 146, 255) : Near(shot.At(34, 190), 192, 192, 192)) << s.pos;
    EXPECT_TRUE(s.pos < 100 ? Near(shot.At(366, 190), 192, 192, 192) : Near(shot.At(366, 190), 36, 146, 255)) << s.pos;
  }
  SendMessageW(bar, PBM_SETPOS, 0, 0);

  // While the worker runs, both buttons only say so.
  Click(h, kAuto);
  EXPECT_EQ(AnswerBox(L"TIPS"), L"请稍等，程序正在进行驱动安装...");
  EXPECT_EQ(client.Next(), "code 1541");
  Click(h, kManual);
  EXPECT_EQ(AnswerBox(L"TIPS"), L"请稍候，程序正在进行驱动安装...");
  EXPECT_EQ(client.Next(), "code 1541");
  EXPECT_EQ(folder.Started(), std::vector<std::string>{kAccessInstallerName});

  folder.Release();
  ASSERT_TRUE(at::WaitForWindow(L"TIPS", kLongWaitMs));
  EXPECT_EQ(folder.Started(), (std::vector<std::string>{kAccessInstallerName, "z-cable"}));
  const int* steps = helper.Dialog()->m_nProgressSteps;
  EXPECT_EQ(SendMessageW(bar, PBM_GETPOS, 0, 0), steps[0] + steps[1]);
  EXPECT_EQ(steps[0] + steps[1] + steps[2] + steps[3], 100);
  EXPECT_EQ(AnswerBox(L"TIPS"), L"安装成功，请插入计步器尝试数据上传。");
  EXPECT_EQ(helper.WaitEnded(), IDOK);
  EXPECT_EQ(client.Next(), "enable 1");
  EXPECT_EQ(client.Next(), "code 1539");
  EXPECT_EQ(client.Next(1000), "");  // told once: the helper's end adds nothing
  EXPECT_NE(ClientLog().find("DriverAid: udev re-triggered the tty and hidraw devices"), std::string::npos);
}

TEST_F(DriverAidWindow, AFailedInstallerStopsTheRunAndTheHelperStays) {
  folder.Add({"a-bridge", 0});
  folder.Add({"b-cable", 1});
  folder.Add({"c-never", 0});
  HelperWindow helper;
  HWND h = helper.Hwnd();
  EXPECT_EQ(client.Next(), "enable 0");
  Click(h, kAuto);
  EXPECT_EQ(client.Next(), "code 1541");
  EXPECT_EQ(AnswerBox(L"DriverAid"), L"驱动安装失败，请尝试手动安装。");
  EXPECT_EQ(folder.Started(), (std::vector<std::string>{"a-bridge", "b-cable"}));
  EXPECT_EQ(Height(h), 242);
  EXPECT_EQ(SendMessageW(at::FindControl(h, kProgress), PBM_GETPOS, 0, 0), helper.Dialog()->m_nProgressSteps[0]);

  Click(h, kClose);
  EXPECT_EQ(helper.WaitEnded(), IDCANCEL);
  EXPECT_EQ(client.Next(), "enable 1");
  EXPECT_EQ(client.Next(), "code 1539");
}

TEST_F(DriverAidWindow, NoDriverFolderIsReportedWithoutAdvancingTheBar) {
  fs::remove_all(folder.Path());
  HelperWindow helper;
  HWND h = helper.Hwnd();
  EXPECT_EQ(client.Next(), "enable 0");
  Click(h, kManual);
  EXPECT_EQ(AnswerBox(L"TIPS"), L"没有检测到您驱动的文件路径。");
  Click(h, kAuto);
  EXPECT_EQ(AnswerBox(L"TIPS"), L"没有检测到您驱动的文件路径。");
  EXPECT_EQ(SendMessageW(at::FindControl(h, kProgress), PBM_GETPOS, 0, 0), 0);
  // The worker still looks and finds nothing to run.
  EXPECT_EQ(AnswerBox(L"DriverAid"), L"驱动安装失败，请尝试手动安装。");
  EXPECT_EQ(SendMessageW(at::FindControl(h, kProgress), PBM_GETPOS, 0, 0), 0);
  std::ifstream opened(folder.InstallRoot() + "/opened");
  EXPECT_FALSE(opened.good());
}

TEST_F(DriverAidWindow, ManualInstallOpensTheFolderAndShowsTheTipsCentred) {
  folder.Add({"a-bridge", 0});
  HelperWindow helper;
  HWND h = helper.Hwnd();
  EXPECT_EQ(client.Next(), "enable 0");
  Click(h, kManual);
  EXPECT_EQ(client.Next(), "code 1541");
  // No window system shows other programs' windows here: after its bounded look the
  // watcher puts the tips in the middle of the screen.
  HWND tips = nullptr;
  ASSERT_TRUE(Within(30000, [&] { return (tips = TipsOf(h)) != nullptr; }));
  std::ifstream opened(folder.InstallRoot() + "/opened");
  std::string argument;
  std::getline(opened, argument);
  EXPECT_EQ(argument, folder.Path());
  RECT r{};
  GetWindowRect(tips, &r);
  const int w = GetSystemMetrics(SM_CXSCREEN), hh = GetSystemMetrics(SM_CYSCREEN);
  EXPECT_EQ(r.left, (w - CMyTipsWnd::kWidth) / 2);
  EXPECT_EQ(r.top, (hh - CMyTipsWnd::kHeight) / 2);
  EXPECT_EQ(r.right - r.left, CMyTipsWnd::kWidth);
  // Faded in: the fade reaches its top and stays there 5 s (it shows 254 of 255).
  ASSERT_TRUE(Within(30000, [&] { return at::PixelAt(tips, 186, 60).a >= 254; }));
  at::SavePng(tips, PngPath("driver_aid_tips.png"));
  plat::ui::SaveScreenPng(PngPath("driver_aid_manual_screen.png"));
  // It fades out and closes by itself.
  EXPECT_TRUE(Within(60000, [&] { return !IsWindow(tips); }));
  EXPECT_TRUE(IsWindow(h));
}

TEST_F(DriverAidWindow, EnterEscapeAndSpaceDoNothingAndTheSystemMenuHasTheAboutBox) {
  HelperWindow helper;
  HWND h = helper.Hwnd();
  EXPECT_EQ(client.Next(), "enable 0");
  for (UINT key : {VK_RETURN, VK_ESCAPE, VK_SPACE}) at::Key(h, key);
  at::WaitIdle(h, kLongWaitMs);
  EXPECT_TRUE(IsWindow(h));
  EXPECT_EQ(client.Next(500), "");

  // Alt+Space opens the system menu; its last entry opens the about box.
  at::KeyWith(h, VK_MENU, VK_SPACE);
  HWND found = nullptr;
  ASSERT_TRUE(Within(30000, [&] { return (found = FindWindowW(L"#32768", nullptr)) != nullptr; }));
  at::WaitIdle(found, kLongWaitMs);
  at::Type(found, L"a");
  HWND about = at::WaitForWindow(L"关于 DriverAid", kLongWaitMs);
  ASSERT_TRUE(about);
  at::WaitIdle(about, kLongWaitMs);
  EXPECT_TRUE(at::FindControlByText(about, L"DriverAid，1.0 版"));
  at::SavePng(about, PngPath("driver_aid_about.png"));
  at::Click(at::FindControl(about, IDOK));
  EXPECT_FALSE(at::WaitForWindowGone(about, kLongWaitMs));
  EXPECT_TRUE(IsWindow(h));
}

}  // namespace
