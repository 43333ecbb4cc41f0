// Nothing the shell cannot open fails silently: with xdg-open missing, or ending with a
// failure, the shell's open logs why and shows it in an error box of its own (none where
// the caller asked for no UI), while the caller has gone on. A stand-in xdg-open script on
// PATH ends with the status a real one gives.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/WinUser.h"
// After the window layer: it names a few of the show commands as macros.
#include "platform/shell/ShellApi.h"
#include "platform/win/CodePage.h"

namespace {

namespace fs = std::filesystem;
namespace automation = plat::ui::automation;

// What was reported, in order; filled from the threads that follow the opener.
struct Reports {
  std::mutex lock;
  std::condition_variable changed;
  std::vector<std::string> lines;
  std::vector<std::wstring> boxes;
};
Reports* g_reports = nullptr;

class ShellErrors : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/trelm-shell-errors-XXXXXX";
    dir_ = mkdtemp(pattern);
    oldPath_ = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", dir_.c_str(), 1);  // nothing else: no real xdg-open either
    g_reports = &reports_;
    plat::SetShellErrorLog([](const std::string& line) {
      std::lock_guard g(g_reports->lock);
      g_reports->lines.push_back(line);
      g_reports->changed.notify_all();
    });
  }
  void TearDown() override {
    if (recording_) plat::SetShellErrorBox(shown_);
    plat::SetShellErrorLog(nullptr);
    setenv("PATH", oldPath_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // A stand-in xdg-open that ends with `status`.
  void Opener(int status) {
    fs::path script = dir_ / "xdg-open";
    std::ofstream(script) << "#!/bin/sh\nexit " << status << "\n";
    fs::permissions(script, fs::perms::owner_all);
  }
  // Boxes are recorded, not shown (the test of the box itself shows one).
  void RecordBoxes() {
    recording_ = true;
    shown_ = plat::SetShellErrorBox([](const std::wstring& text) {
      std::lock_guard g(g_reports->lock);
      g_reports->boxes.push_back(text);
      g_reports->changed.notify_all();
    });
  }
  // Waits (program time) until `count` lines were logged.
  bool Logged(size_t count) {
    std::unique_lock g(reports_.lock);
    return reports_.changed.wait_for(g, std::chrono::seconds(30), [&] { return reports_.lines.size() >= count; });
  }

  fs::path dir_;
  std::string oldPath_;
  Reports reports_;
  bool recording_ = false;
  plat::ShellErrorBox shown_ = nullptr;  // the window layer's, while boxes are recorded
};

TEST_F(ShellErrors, AFailingOpenerIsLoggedAndShownWithItsReason) {
  RecordBoxes();
  struct {
    int status;
    const char* reason;
  } cases[] = {{3, "没有找到能打开它的程序"}, {4, "打开它的程序运行失败"}, {2, "文件或文件夹不存在"}};
  for (auto& c : cases) {
    SCOPED_TRACE(c.status);
    Opener(c.status);
    const size_t before = reports_.lines.size();
    EXPECT_TRUE(plat::OpenUrlInBrowser("http://help.example/manual")) << "started: the caller goes on";
    ASSERT_TRUE(Logged(before + 1));
    std::lock_guard g(reports_.lock);
    EXPECT_NE(reports_.lines.back().find("http://help.example/manual"), std::string::npos) << reports_.lines.back();
    EXPECT_NE(reports_.lines.back().find(c.reason), std::string::npos) << reports_.lines.back();
    ASSERT_EQ(reports_.boxes.size(), before + 1);
    EXPECT_EQ(plat::WideToUtf8(reports_.boxes.back()), reports_.lines.back());
  }
}

TEST_F(ShellErrors, AMissingOpenerIsReportedAtOnceForPagesAndFolders) {
  RecordBoxes();
  EXPECT_FALSE(plat::OpenUrlInBrowser("https://www.example/"));
  EXPECT_EQ(reinterpret_cast<std::intptr_t>(ShellExecuteW(nullptr, L"open", plat::Utf8ToWide(dir_.string()).c_str(),
                                                          nullptr, nullptr, SW_SHOWNORMAL)),
            SE_ERR_FNF);
  ASSERT_TRUE(Logged(2));
  std::lock_guard g(reports_.lock);
  for (const auto& line : reports_.lines) EXPECT_NE(line.find("没有找到 xdg-open（请安装 xdg-utils）"), std::string::npos) << line;
  EXPECT_NE(reports_.lines[1].find(dir_.string()), std::string::npos) << reports_.lines[1];
  EXPECT_EQ(reports_.boxes.size(), 2u);
}

TEST_F(ShellErrors, NoBoxWhereTheCallerAskedForNoUi) {
  RecordBoxes();
  Opener(3);
  SHELLEXECUTEINFOW info{};
  info.cbSize = sizeof info;
  info.fMask = SEE_MASK_FLAG_NO_UI;
  info.lpVerb = L"open";
  info.lpFile = L"http://www.example/page";
  EXPECT_TRUE(ShellExecuteExW(&info));
  ASSERT_TRUE(Logged(1));
  std::lock_guard g(reports_.lock);
  EXPECT_TRUE(reports_.boxes.empty());
}

TEST_F(ShellErrors, TheWindowLayerShowsTheErrorInABoxOfItsOwn) {
  Opener(3);
  EXPECT_TRUE(plat::OpenUrlInBrowser("http://help.example/manual"));
  HWND box = automation::WaitForWindow(L"无法打开", 30000);
  ASSERT_TRUE(box);
  // Titled before its controls are made: look once it has settled.
  EXPECT_TRUE(automation::WaitIdle(box, 30000));
  HWND text = automation::FindControl(box, 0xFFFF);
  ASSERT_TRUE(text);
  EXPECT_EQ(automation::Text(text), L"无法打开“http://help.example/manual”：没有找到能打开它的程序");
  automation::Click(automation::FindControl(box, IDOK));
  EXPECT_FALSE(automation::WaitForWindowGone(box, 30000));
}

}  // namespace
