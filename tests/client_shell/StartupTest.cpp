// Start-up and end of the client: one instance only, the frame and the tray icon, the
// exit sequence with workers still running, and pictures of what a user sees.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "InstanceTakeover.h"
#include "Shadow.h"
#include "ShellTestSupport.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviTip.h"
#include "ZolviTransparentDlg.h"
#include "platform/shell/Tray.h"
#include "platform/ui/Presenter.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "platform/gdi/PictureCache.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/Clock.h"
#include "platform/win/SharedClock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Sync.h"
#include "tests/support/TempFolder.h"

extern char** environ;

namespace {

using namespace shelltest;

pid_t Spawn(const std::string& program) {
  pid_t pid = 0;
  char* argv[] = {const_cast<char*>(program.c_str()), nullptr};
  EXPECT_EQ(posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ), 0);
  return pid;
}

// Waits (real time) for a process; its wait status, or -1 when it did not end in time.
int WaitFor(pid_t pid, int seconds) {
  for (int i = 0; i < seconds * 20; ++i) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return status;
    usleep(50000);
  }
  return -1;
}

// Waits (real time) for a window titled as the client's main window, in any process.
HWND MainWindowWithin(int seconds) {
  HWND window = nullptr;
  for (int i = 0; i < seconds * 20 && !window; ++i) {
    window = FindWindowW(nullptr, kMainWindowTitle);
    if (!window) usleep(50000);
  }
  return window;
}

class Startup : public ::testing::Test {
 protected:
  Environment env_;
};

// A second start finds the first by its title, brings it forward and tells it 1528; it
// opens no window of its own. It asks the holder of the name and no other program: with
// programs beside it that never answer, and its program clock held throughout (no wait of
// it can run out), it ends all the same.
TEST_F(Startup, ASecondStartTellsTheFirstAndEnds) {
  // This test plays the running client: it owns the instance lock and the window.
  HANDLE lock = CreateMutexW(nullptr, TRUE, kSingleInstanceMutex);
  ASSERT_NE(lock, nullptr);
  std::atomic<int> shows{0};
  std::atomic<HWND> first{nullptr};
  std::thread ui([&] {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpszClassName = L"TrelmFirstInstance";
    wc.lpfnWndProc = [](HWND h, UINT m, WPARAM wp, LPARAM lp) -> LRESULT {
      if (m == WM_MYMSG && wp == UM_SHOW_YOURSELF) {
        (*reinterpret_cast<std::atomic<int>*>(GetWindowLongPtrW(h, GWLP_USERDATA)))++;
        return 0;
      }
      if (m == WM_APP) PostQuitMessage(0);
      return DefWindowProcW(h, m, wp, lp);
    };
    RegisterClassExW(&wc);
    HWND window = CreateWindowExW(0, wc.lpszClassName, kMainWindowTitle, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&shows));
    first = window;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0)) DispatchMessageW(&m);
    DestroyWindow(first.load());
  });
  while (!first) usleep(10000);
  // Programs that publish windows and never answer: their sockets take a question into
  // their queues and say nothing.
  std::vector<int> silent;
  for (int pid = 2; pid < 10; ++pid) {
    const std::string path = plat::ui::xproc::Folder() + "/" + std::to_string(pid) + ".sock";
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
    const int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0) << path;
    ASSERT_EQ(listen(fd, 8), 0);
    silent.push_back(fd);
  }
  const std::string clockFile = (env_.Home() / "program-clock").string();
  plat::ClockPublisher published(clockFile);
  ASSERT_TRUE(published.Ok()) << published.Error();
  const plat::ClockHold held;
  ::setenv("TRELM_CLOCK_FILE", clockFile.c_str(), 1);
  const pid_t second = Spawn(BuiltProgram("trelm"));
  ::unsetenv("TRELM_CLOCK_FILE");
  const int status = WaitFor(second, 60);
  if (status == -1) kill(second, SIGKILL);
  for (int fd : silent) close(fd);
  ASSERT_NE(status, -1) << "the second start did not end";
  EXPECT_TRUE(WIFEXITED(status));
  for (int i = 0; i < 100 && shows == 0; ++i) usleep(20000);
  EXPECT_EQ(shows, 1);
  EXPECT_TRUE(IsWindowVisible(first));  // shown by the second start
  // It ended before setting anything up: it logged nothing of its start.
  EXPECT_EQ(env_.LogText().find(plat::Utf8ToGbk("系统版本")), std::string::npos);
  PostMessageW(first, WM_APP, 0, 0);
  ui.join();
  CloseHandle(lock);
}

// The real program twice: the first keeps running, the second ends. The session's end
// (SIGTERM) then runs the first one's exit: it ends normally and its window goes.
TEST_F(Startup, TheFirstInstanceKeepsRunning) {
  const pid_t first = Spawn(BuiltProgram("trelm"));
  ASSERT_NE(MainWindowWithin(30), nullptr) << "the first instance shows no window";
  const pid_t second = Spawn(BuiltProgram("trelm"));
  const int status = WaitFor(second, 60);
  ASSERT_NE(status, -1);
  EXPECT_TRUE(WIFEXITED(status));
  int firstStatus = 0;
  EXPECT_EQ(waitpid(first, &firstStatus, WNOHANG), 0) << "the first instance ended";
  EXPECT_NE(env_.LogText().find("Zolvi"), std::string::npos);
  kill(first, SIGTERM);
  const int ended = WaitFor(first, 60);
  ASSERT_NE(ended, -1) << "SIGTERM did not end the client";
  EXPECT_TRUE(WIFEXITED(ended)) << "ended by signal " << (WIFSIGNALED(ended) ? WTERMSIG(ended) : 0);
  EXPECT_EQ(WIFEXITED(ended) ? WEXITSTATUS(ended) : -1, 0);
}

// A first instance that has stopped answering (stopped, as one caught for good in a call
// that never returns) is taken for dead by the next start: the log says so, the first is
// made to end, and the second takes the name over and shows its window.
TEST_F(Startup, ASecondStartTakesOverAFirstThatDoesNotAnswer) {
  const pid_t first = Spawn(BuiltProgram("trelm"));
  ASSERT_NE(MainWindowWithin(30), nullptr) << "the first instance shows no window";
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  const pid_t second = Spawn(BuiltProgram("trelm"));
  const int firstEnded = WaitFor(first, 120);
  if (firstEnded == -1) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
  }
  EXPECT_NE(firstEnded, -1) << "the first instance was not made to end";
  // Only the second can show the window now.
  EXPECT_NE(MainWindowWithin(60), nullptr) << "the second start shows no window";
  int status = 0;
  EXPECT_EQ(waitpid(second, &status, WNOHANG), 0) << "the second start ended";
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("视为已失效")), std::string::npos);
  // It holds the name: a third start finds it and ends.
  const pid_t third = Spawn(BuiltProgram("trelm"));
  const int thirdEnded = WaitFor(third, 60);
  EXPECT_NE(thirdEnded, -1) << "a third start did not end";
  if (thirdEnded == -1) kill(third, SIGKILL);
  kill(second, SIGTERM);
  EXPECT_NE(WaitFor(second, 60), -1) << "SIGTERM did not end the second instance";
}

// Two starts close together over a first that has stopped answering: one holds the
// first from any device's write, ends it and takes the name; the other waits for it (or
// finds it starting), brings it forward and ends. One client runs after: it holds the
// name (a fourth start ends), shows its window, and its log's record of the takeover
// (program time, which runs at a quarter of real time here: the record is the claim's
// bounded waits, not the machine's pace) is within the bound that leaves its window its
// time.
TEST_F(Startup, TwoStartsOverAStoppedCopyLeaveOneClient) {
  ::setenv("TRELM_TIME_SCALE", "4", 1);
  const pid_t first = Spawn(BuiltProgram("trelm"));
  ASSERT_NE(MainWindowWithin(60), nullptr) << "the first instance shows no window";
  ASSERT_EQ(kill(first, SIGSTOP), 0);
  const pid_t starts[] = {Spawn(BuiltProgram("trelm")), Spawn(BuiltProgram("trelm"))};
  const int firstEnded = WaitFor(first, 120);
  if (firstEnded == -1) {
    kill(first, SIGKILL);
    waitpid(first, nullptr, 0);
  }
  EXPECT_NE(firstEnded, -1) << "the first instance was not made to end";
  // One of the two ends by itself; the other goes on.
  int ended = -1, status = 0;
  for (int i = 0; i < 120 * 20 && ended < 0; ++i) {
    for (int k = 0; k < 2 && ended < 0; ++k)
      if (waitpid(starts[k], &status, WNOHANG) == starts[k]) ended = k;
    if (ended < 0) usleep(50000);
  }
  ASSERT_GE(ended, 0) << "both starts run";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const pid_t kept = starts[1 - ended];
  EXPECT_NE(MainWindowWithin(60), nullptr) << "the start that went on shows no window";
  EXPECT_EQ(waitpid(kept, nullptr, WNOHANG), 0) << "the other start ended too";
  EXPECT_EQ(plat::NamedMutexHolder(kSingleInstanceMutex), kept) << "the name's holder is not the client that runs";
  const std::string log = env_.LogText();
  const std::string stale = plat::Utf8ToGbk("视为已失效"), taken = plat::Utf8ToGbk("已接替单实例名称，用时");
  EXPECT_NE(log.find(stale), std::string::npos);
  EXPECT_EQ(log.find(stale), log.rfind(stale)) << "a copy was taken over twice: " << plat::GbkToUtf8(log);
  const std::size_t record = log.find(taken);
  ASSERT_NE(record, std::string::npos) << "no record of the takeover";
  EXPECT_LE(std::atoi(log.c_str() + record + taken.size()), static_cast<int>(kWindowDueMs) - 1000)
      << "the takeover leaves its window less than a second of its bound";
  // It holds the name: a further start finds it and ends.
  const pid_t fourth = Spawn(BuiltProgram("trelm"));
  const int fourthEnded = WaitFor(fourth, 60);
  EXPECT_NE(fourthEnded, -1) << "a further start did not end";
  if (fourthEnded == -1) kill(fourth, SIGKILL);
  kill(kept, SIGTERM);
  EXPECT_NE(WaitFor(kept, 60), -1) << "SIGTERM did not end the client";
  ::unsetenv("TRELM_TIME_SCALE");
}

// The log's folder as a damaged disk or another program left it: a journal whose first
// length has 21 digits, a file set aside under a counter longer than a number holds. The
// client starts all the same, shows its window, sets the journal aside with a log line,
// and ends as asked; so does every start after it.
TEST_F(Startup, ADamagedLogJournalOrNameStopsNoStart) {
  const std::filesystem::path folder = env_.LogFolder();
  std::ofstream(folder / "trelmLogGathering.journal", std::ios::binary)
      << "trelm-log-journal 1\n123456789012345678901:deliver\nend\n";
  std::ofstream(folder / ("trelm.NewLog.w" + std::string(25, '9')), std::ios::binary) << "far\r\n";
  for (int start = 0; start < 2; ++start) {
    SCOPED_TRACE(start == 0 ? "the start that finds them" : "the start after it");
    const pid_t client = Spawn(BuiltProgram("trelm"));
    EXPECT_NE(MainWindowWithin(60), nullptr) << "no window";
    kill(client, SIGTERM);
    const int ended = WaitFor(client, 60);
    ASSERT_NE(ended, -1) << "SIGTERM did not end the client";
    EXPECT_TRUE(WIFEXITED(ended) && WEXITSTATUS(ended) == 0)
        << "ended by signal " << (WIFSIGNALED(ended) ? WTERMSIG(ended) : 0);
  }
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("日志上传的记录无法识别")), std::string::npos);
  EXPECT_TRUE(std::filesystem::exists(folder / "trelmLogGathering.journal.broken"));
  EXPECT_FALSE(std::filesystem::exists(folder / "trelmLogGathering.journal"));
}

TEST_F(Startup, TheFrameTheTrayAndWhatAUserSees) {
  plat::SetTimeScale(0.2);
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  CShadow& shadow = client.Shadow();
  // The frame surrounds the main window by the inset, 3 pixels at the top.
  CRect outer, inner;
  shadow.GetWindowRect(&outer);
  w.GetWindowRect(&inner);
  EXPECT_EQ(inner.left - outer.left, shadow.m_iInset);
  EXPECT_EQ(outer.right - inner.right, shadow.m_iInset);
  EXPECT_EQ(outer.bottom - inner.bottom, shadow.m_iInset);
  EXPECT_EQ(std::wstring(at::Text(shadow.m_hWnd)), kMainWindowTitle);
  EXPECT_EQ(std::wstring(at::Text(w.m_hWnd)), kMainWindowTitle);
  EXPECT_TRUE(GetWindowLongPtrW(shadow.m_hWnd, GWL_EXSTYLE) & WS_EX_TOOLWINDOW);
  // The tray icon.
  const auto icons = plat::TrayIcons();
  ASSERT_EQ(icons.size(), 1u);
  EXPECT_EQ(icons[0].owner, shadow.m_hWnd);
  EXPECT_EQ(icons[0].id, 100u);
  EXPECT_EQ(icons[0].callbackMessage, 0x8001u);
  EXPECT_EQ(icons[0].tip, L"Zolvi网客户端");
  // The labels of the main window.
  EXPECT_EQ(at::Text(at::FindControl(w.m_hWnd, 1010)), L"版本 v6.5.3");
  at::WaitIdle(w.m_hWnd);
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_frame_and_main_window.png")));

  // Close hides the frame into the tray after the shrink; the tray's click shows it.
  at::ClickAt(w.m_hWnd, {782, 14});
  // The shrink repaints both windows at every step: slow under the sanitizers.
  for (int i = 0; i < 600 && IsWindowVisible(w.m_hWnd); ++i) usleep(50000);
  at::WaitIdle(w.m_hWnd);
  EXPECT_FALSE(IsWindowVisible(w.m_hWnd));
  EXPECT_FALSE(IsWindowVisible(shadow.m_hWnd));
  EXPECT_EQ(shadow.m_bHiddenToTray, 1);
  PostMessageW(shadow.m_hWnd, 0x8001, 100, WM_LBUTTONDOWN);
  at::WaitIdle(shadow.m_hWnd);
  EXPECT_TRUE(IsWindowVisible(w.m_hWnd));
  EXPECT_TRUE(IsWindowVisible(shadow.m_hWnd));
  EXPECT_EQ(shadow.m_bHiddenToTray, 0);
  CRect back;
  w.GetWindowRect(&back);
  EXPECT_EQ(back.Width(), inner.Width());
  EXPECT_EQ(back.Height(), inner.Height());

  // The progress overlay over a reading, and a question.
  client.OnUiThread([&] {
    theApp.g_GixPort = L"COM9";
    w.ShowStatusPicture(197);
    w.SetProgressText(L"45%");
    w.m_pTransparentDlg->ShowWindow(SW_SHOW);
  });
  at::WaitIdle(w.m_hWnd);
  EXPECT_EQ(at::Text(at::FindControl(w.m_pTransparentDlg->m_hWnd, 1161)), L"45%");
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_progress_overlay.png")));
  EXPECT_TRUE(at::SavePng(w.m_pTransparentDlg->m_hWnd, PngPath("client_progress_overlay_alone.png")));
  const wchar_t* question = L"确认退出登录？";
  auto answer = client.SendCode(UM_ASK_QUESTION, reinterpret_cast<LPARAM>(question));
  NoticeView v = WaitForNotice();
  ASSERT_NE(v.hwnd, nullptr);
  plat::SleepProgramMs(600);  // faded in
  at::WaitIdle(v.hwnd);
  EXPECT_TRUE(plat::ui::SaveScreenPng(PngPath("client_question.png")));
  at::Click(at::FindControl(v.hwnd, 1036));
  EXPECT_EQ(answer.get(), 0);
  auto notice = client.SendCode(UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(L"数据上传成功！"));
  v = WaitForNotice();
  ASSERT_NE(v.hwnd, nullptr);
  plat::SleepProgramMs(600);
  at::WaitIdle(v.hwnd);
  EXPECT_TRUE(at::SavePng(v.hwnd, PngPath("client_notice.png")));
  at::Click(at::FindControl(v.hwnd, 1037));
  notice.get();
  EXPECT_TRUE(client.Exit());
  plat::SetTimeScale(1.0);
}

// What a user sees first is the same whether the start decoded its pictures, decoded and
// kept them, or mapped what an earlier start kept: the frame and the main window, whole.
TEST_F(Startup, FirstPictureIsTheSameFromThePictureCache) {
  const char* given = std::getenv("XDG_CACHE_HOME");
  const std::string kept = given ? given : "";
  testing_support::TempFolder cache("trelm-first-picture");
  ASSERT_TRUE(cache.made());
  struct Start {
    std::vector<std::uint32_t> screen;
    plat::gdi::PictureCacheCounts did;
  };
  const auto start = [](const std::string& cacheHome) {
    ::setenv("XDG_CACHE_HOME", cacheHome.c_str(), 1);
    const plat::gdi::PictureCacheCounts before = plat::gdi::PictureCacheRecord();
    Start s;
    {
      // The status animation stays at its first frame until the picture is taken.
      std::optional<plat::ClockHold> still(std::in_place);
      ClientWindows client;
      client.OnUiThread([&] {
        cairo_surface_t* screen = plat::ui::ComposeScreen(RGB(0, 0, 0));
        const int w = cairo_image_surface_get_width(screen), h = cairo_image_surface_get_height(screen);
        for (int y = 0; y < h; ++y) {
          const auto* row = reinterpret_cast<const std::uint32_t*>(cairo_image_surface_get_data(screen) +
                                                                   y * cairo_image_surface_get_stride(screen));
          s.screen.insert(s.screen.end(), row, row + w);
        }
        cairo_surface_destroy(screen);
      });
      still.reset();
      EXPECT_TRUE(client.Exit());
    }
    const plat::gdi::PictureCacheCounts after = plat::gdi::PictureCacheRecord();
    s.did = {after.mapped - before.mapped, after.decoded - before.decoded, after.written - before.written,
             after.refused - before.refused};
    return s;
  };
  const Start without = start("/proc/no-picture-cache");
  const Start first = start(cache.path());
  const Start later = start(cache.path());
  if (given) ::setenv("XDG_CACHE_HOME", kept.c_str(), 1);
  else ::unsetenv("XDG_CACHE_HOME");

  EXPECT_EQ(without.did.written, 0);
  EXPECT_EQ(without.did.mapped, 0);
  EXPECT_GE(first.did.written, 3);  // the background, the shadow, the buttons, the status frames
  EXPECT_EQ(later.did.written, 0);
  EXPECT_GE(later.did.mapped, first.did.written);
  EXPECT_EQ(later.did.refused, 0);
  ASSERT_FALSE(without.screen.empty());
  EXPECT_TRUE(first.screen == without.screen) << "the start that kept its pictures showed other pixels";
  EXPECT_TRUE(later.screen == without.screen) << "the start from kept pictures showed other pixels";
}

// The exit joins a worker that still reports, without deadlock; the window goes after it.
TEST_F(Startup, ExitJoinsARunningWorker) {
  std::atomic<int> reports{0};
  std::atomic<bool> ended{false};
  {
    ClientWindows client;
    ScriptedMainDlg& w = client.Main();
    w.scripts[Worker::NetMonitor] = [&](ScriptedMainDlg& self) {
      while (!self.Stopping()) {
        self.SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);  // answered while the UI waits for it
        reports++;
        Sleep(20);
      }
      self.SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);  // after the stop: still a live window
      ended = true;
    };
    client.OnUiThread([&] { w.StartWorker(Worker::NetMonitor); });
    while (reports < 3) usleep(10000);
    EXPECT_TRUE(client.Exit());
    EXPECT_TRUE(ended);
  }
}

// A worker inside a group of device orders that outlasts the exit's wait for the workers:
// the process ends without freeing the window, but only once the group is whole.
TEST_F(Startup, AWorkerInAGroupThatOutlastsTheExitEndsTheProcessOnceTheGroupIsWhole) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The process that dies runs the test again in a home of its own: it is told the
  // marker's place.
  if (!std::getenv("TRELM_TEST_GROUP_WHOLE")) ::setenv("TRELM_TEST_GROUP_WHOLE", (env_.Home() / "group-whole").c_str(), 1);
  const std::filesystem::path whole = std::getenv("TRELM_TEST_GROUP_WHOLE");
  plat::SetTimeScale(0.01);
  EXPECT_EXIT(
      {
        ClientWindows client;
        client.Main().scripts[Worker::NetMonitor] = [&](ScriptedMainDlg&) {
          const plat::dev::OrderGroup group;
          Sleep(2 * CShadow::kWorkerJoinMs);  // the device's late answers
          std::ofstream(whole) << "whole";
        };
        client.OnUiThread([&] { client.Main().StartWorker(Worker::NetMonitor); });
        client.Exit();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  plat::SetTimeScale(1.0);
  ::unsetenv("TRELM_TEST_GROUP_WHOLE");
  EXPECT_TRUE(std::filesystem::exists(whole)) << "the process ended inside the group";
}

// A worker that does not stop within the bound: the process ends without freeing the
// window it still uses.
TEST_F(Startup, AWorkerThatDoesNotStopEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  plat::SetTimeScale(0.01);
  EXPECT_EXIT(
      {
        ClientWindows client;
        client.Main().scripts[Worker::NetMonitor] = [](ScriptedMainDlg& self) {
          for (;;) {
            self.m_bNetConnected = 0;  // writes the window until the process ends
            Sleep(10);
          }
        };
        client.OnUiThread([&] { client.Main().StartWorker(Worker::NetMonitor); });
        client.Exit();
        std::exit(3);
      },
      ::testing::ExitedWithCode(0), "");
  plat::SetTimeScale(1.0);
}

}  // namespace
