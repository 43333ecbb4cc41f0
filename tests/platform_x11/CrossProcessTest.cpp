// Messages between processes: a second program finds the client's window by its title
// and reaches it with the codes this system sends across processes, nothing else.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/WinUser.h"
#include "platform/ui/xproc/CrossProcess.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "tests/support/CommandProcess.h"
#include "tests/support/Eventually.h"

namespace {

constexpr UINT kClientMessage = WM_USER + 251;
const char* const kTitle = "Zolvi网数据上传工具";

// The session folder must be chosen before the first window publishes this process.
const std::string& RuntimeDir() {
  static std::string dir = [] {
    char tmpl[] = "/tmp/trelm-xproc-XXXXXX";
    std::string d = mkdtemp(tmpl);
    setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    std::atexit([] { std::filesystem::remove_all(getenv("XDG_RUNTIME_DIR")); });
    return d;
  }();
  return dir;
}
const bool kRuntimeDirSet = !RuntimeDir().empty();

struct PeerRun {
  int exit;
  std::string out;
};

PeerRun Peer(const std::string& args) {
  std::string cmd = std::string(XPROC_PEER) + " " + args;
  FILE* f = popen(cmd.c_str(), "r");
  if (!f) return {-1, {}};
  std::string out;
  char buf[256];
  while (size_t n = fread(buf, 1, sizeof buf, f)) out.append(buf, n);
  int status = pclose(f);
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

// The client's main window on a UI thread of its own, recording what reaches it.
class ClientWindow {
 public:
  explicit ClientWindow(DWORD style = WS_POPUP | WS_VISIBLE) {
    std::atomic<bool> made{false};
    thread_ = std::thread([this, style, &made] {
      std::wstring title = plat::Utf8ToWide(kTitle);
      hwnd_ = uitest::MakeWindow(
          [this](HWND h, UINT msg, WPARAM wp, LPARAM lp) -> LRESULT {
            if (msg == kClientMessage || msg == WM_CLOSE || msg == WM_USER + 1) {
              std::lock_guard g(lock_);
              got_.push_back({msg, wp});
              if (msg == kClientMessage) return 40 + static_cast<LRESULT>(wp % 10);
              return 0;
            }
            if (msg == kDestroy) return DestroyWindow(h);
            if (msg == WM_DESTROY) PostQuitMessage(0);
            return DefWindowProcW(h, msg, wp, lp);
          },
          style, {100, 100, 300, 200}, nullptr, title.c_str());
      made = true;
      MSG m;
      while (GetMessageW(&m, nullptr, 0, 0) > 0) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
    });
    while (!made) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ~ClientWindow() {
    SendMessageW(hwnd_, kDestroy, 0, 0);
    thread_.join();
  }
  HWND hwnd() const { return hwnd_; }
  std::vector<std::pair<UINT, WPARAM>> Got() {
    std::lock_guard g(lock_);
    return got_;
  }
  // Posted messages arrive later than the peer's exit.
  bool WaitFor(UINT msg, WPARAM wp) {
    for (int i = 0; i < 1000; ++i) {
      for (auto& m : Got())
        if (m.first == msg && m.second == wp) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

 private:
  static constexpr UINT kDestroy = WM_APP + 7;
  HWND hwnd_ = nullptr;
  std::thread thread_;
  std::mutex lock_;
  std::vector<std::pair<UINT, WPARAM>> got_;
};

std::string Quote(const char* s) { return std::string("'") + s + "'"; }

class CrossProcess : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(kRuntimeDirSet); }
};

TEST_F(CrossProcess, SecondProgramFindsWindowByTitleAndItsMessagesArrive) {
  ClientWindow client;
  // Sent: the peer waits for the answer of the window procedure.
  PeerRun sent = Peer("send " + Quote(kTitle) + " 1275 1528 0");
  EXPECT_EQ(sent.exit, 0);
  EXPECT_EQ(sent.out, "48\n");
  // Posted, as the updater posts "package downloaded" and the driver helper 1541.
  for (const char* code : {"1525", "1541", "1539"}) {
    EXPECT_EQ(Peer("post " + Quote(kTitle) + " 1275 " + code + " 0").exit, 0) << code;
    EXPECT_TRUE(client.WaitFor(kClientMessage, std::strtoul(code, nullptr, 10))) << code;
  }
  EXPECT_EQ(Peer("post " + Quote(kTitle) + " 16 0 0").exit, 0);  // WM_CLOSE
  EXPECT_TRUE(client.WaitFor(WM_CLOSE, 0));
  EXPECT_EQ(Peer("send 'no such window' 1275 1528 0").exit, 2);
}

TEST_F(CrossProcess, CodesNotSentAcrossProcessesAreRefused) {
  ClientWindow client;
  struct Case {
    const char* args;
  } cases[] = {
      {"send TITLE 1275 1530 0"},  // a worker thread's code, never another program's
      {"post TITLE 1275 1279 0"},
      {"send TITLE 1275 1528 7"},  // lParam is always 0
      {"send TITLE 1025 0 0"},     // WM_USER + 1
      {"post TITLE 2 0 0"},        // WM_DESTROY
      {"send TITLE 16 1 0"},       // WM_CLOSE with arguments
      {"show TITLE 0"},            // SW_HIDE: others may only show the window
  };
  for (const Case& c : cases) {
    std::string args = c.args;
    args.replace(args.find("TITLE"), 5, Quote(kTitle));
    EXPECT_EQ(Peer(args).exit, 5) << c.args;
  }
  EXPECT_EQ(Peer("send " + Quote(kTitle) + " 1275 1528 0").exit, 0);
  EXPECT_TRUE(client.WaitFor(kClientMessage, 1528));
  for (auto& m : client.Got()) EXPECT_EQ(m, (std::pair<UINT, WPARAM>{kClientMessage, 1528}));
  EXPECT_TRUE(IsWindowVisible(client.hwnd()));
}

TEST_F(CrossProcess, AnotherUsersMessagesAreRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the peer as another user";
  ClientWindow client;
  // Open the folder and socket to everyone, so that only the peer check stands in the way.
  std::string folder = RuntimeDir() + "/trelm-windows";
  chmod(RuntimeDir().c_str(), 0777);
  chmod(folder.c_str(), 0777);
  std::string socket = folder + "/" + std::to_string(getpid()) + ".sock";
  ASSERT_EQ(chmod(socket.c_str(), 0666), 0);
  EXPECT_EQ(Peer("asuser 65534 send " + Quote(kTitle) + " 1275 1528 0").exit, 5);
  EXPECT_EQ(Peer("asuser 65534 post " + Quote(kTitle) + " 1275 1525 0").exit, 5);
  EXPECT_EQ(Peer("asuser 65534 find " + Quote(kTitle)).exit, 2);
  // The same request from the window's own user goes through.
  EXPECT_EQ(Peer("asuser 0 send " + Quote(kTitle) + " 1275 1528 0").exit, 0);
  EXPECT_TRUE(client.WaitFor(kClientMessage, 1528));
  EXPECT_EQ(client.Got().size(), 1u);
  chmod(folder.c_str(), 0700);
  chmod(socket.c_str(), 0600);
}

TEST_F(CrossProcess, SecondInstanceShowsTheFirstAndEnds) {
  // The first instance holds the lock, its window hidden to the tray.
  HANDLE mutex = CreateMutexW(nullptr, TRUE, L"CTrelm_NewApp-0D57C089-8450-463d-B726-448F1C864E7B");
  ASSERT_NE(mutex, nullptr);
  ASSERT_NE(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  {
    ClientWindow client(WS_POPUP);
    EXPECT_FALSE(IsWindowVisible(client.hwnd()));
    EXPECT_EQ(Peer("instance").exit, 10);
    EXPECT_TRUE(client.WaitFor(kClientMessage, 1528));
    EXPECT_TRUE(IsWindowVisible(client.hwnd()));
    EXPECT_EQ(GetForegroundWindow(), client.hwnd());
  }
  CloseHandle(mutex);
  EXPECT_EQ(Peer("instance").exit, 11);  // the lock is free again: a first instance
}

// The driver helper disables the client's window while it runs and enables it at its end;
// one that ends without doing so leaves the window enabled all the same.
TEST_F(CrossProcess, DriverHelperDisablesAndEnablesTheClient) {
  ClientWindow client;
  for (const bool enablesAtItsEnd : {true, false}) {
    SCOPED_TRACE(enablesAtItsEnd ? "enabled again before the helper's end" : "the helper ended without it");
    testing_support::CommandProcess helper({XPROC_PEER, "enable", kTitle, "0", "stay"}, true);
    ASSERT_EQ(helper.ReadLine(), "0");
    EXPECT_FALSE(IsWindowEnabled(client.hwnd()));
    if (enablesAtItsEnd) {
      EXPECT_EQ(Peer("enable " + Quote(kTitle) + " 1").exit, 0);
      EXPECT_TRUE(IsWindowEnabled(client.hwnd()));
    }
    helper.WriteLine("");
    EXPECT_EQ(helper.Wait(), 0);
    EXPECT_TRUE(testing_support::Eventually([&] { return IsWindowEnabled(client.hwnd()) != FALSE; }, 20))
        << "the window stayed disabled after the helper's end";
  }
}

TEST_F(CrossProcess, SocketOfAnEndedProcessIsPassedOverAndRemoved) {
  ClientWindow client;
  std::string stale = RuntimeDir() + "/trelm-windows/999999999.sock";
  int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  std::strcpy(addr.sun_path, stale.c_str());
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  close(fd);  // bound, never listening: what a killed process leaves
  EXPECT_EQ(Peer("send 'no such window' 1275 1539 0").exit, 2);  // a search that visits every socket
  EXPECT_FALSE(std::filesystem::exists(stale));
  EXPECT_EQ(Peer("send " + Quote(kTitle) + " 1275 1539 0").exit, 0);
}

TEST_F(CrossProcess, OwnWindowsAreFoundLocallyAndUnknownHandlesStayUnknown) {
  ClientWindow client;
  EXPECT_EQ(FindWindowW(nullptr, plat::Utf8ToWide(kTitle).c_str()), client.hwnd());
  HWND bogus = reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x7E5700000001u + 4000));
  EXPECT_FALSE(IsWindow(bogus));
  EXPECT_FALSE(PostMessageW(bogus, kClientMessage, 1528, 0));
}

}  // namespace
