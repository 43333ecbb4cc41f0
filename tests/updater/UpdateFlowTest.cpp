// The whole update run in-process: package served on 127.0.0.1, a client window that
// records the codes it gets, and a download program the test signs itself.
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <thread>

#include "UpdateApp.h"
#include "platform/ui/ResourceStore.h"
#include "UpdateDlg.h"
#include "UpdateSettings.h"
#include "UpdaterFixtures.h"
#include "testkit/http/HttpTestServer.h"

using namespace updater_test;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// No lock guards this list: the window belongs to the test's thread, and ClientProc runs there
// when that thread handles its messages.
std::vector<WPARAM> g_codes;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == kClientMessage) {
    g_codes.push_back(wp);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// A window titled like the client's main window, on the test's thread.
class ClientWindow {
 public:
  ClientWindow() {
    // The class is registered once for the process, on the first ClientWindow. A second
    // RegisterClassW with the same name would fail, so later windows use the class already there.
    static ATOM cls = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = ClientProc;
      wc.lpszClassName = L"UpdaterTestClient";
      return RegisterClassW(&wc);
    }();
    (void)cls;
    // Codes outlive a window because the list is global, so it is emptied before the new window
    // exists and can receive anything.
    g_codes.clear();
    hwnd_ = CreateWindowExW(0, L"UpdaterTestClient", kClientWindowTitle, WS_POPUP, 0, 0, 100, 100, nullptr, nullptr,
                            nullptr, nullptr);
  }
  ~ClientWindow() { DestroyWindow(hwnd_); }
  // The codes sent so far and those still queued.
  std::vector<WPARAM> Codes() {
    // Peeking does two jobs: it takes out posted messages for dispatch, and it lets a message sent
    // from another thread or process reach ClientProc. Without this call such a sender would stay
    // blocked.
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    return g_codes;
  }

 private:
  HWND hwnd_ = nullptr;
};

// The ASSERT leaves this helper, not the test that called it: the test is marked failed but runs
// on. The byte count takes in the terminating null, so a value of 3 characters is written as 4
// wide ones.
void SetSetting(const wchar_t* name, const std::wstring& value) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUpdateSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                 static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
  RegCloseKey(key);
}

class UpdateFlow : public ::testing::Test {
 protected:
  // The folders are redirected before InitLog, so whatever it takes from HOME or the XDG variables
  // already lies below the temporary root. The root is shared by the tests of the suite, which is
  // why SetUp has to clear what an earlier test left in it.
  static void SetUpTestSuite() {
    root_ = new TempFolder;
    UseHome(root_->path());
    CtrelmUpdateApp::InitLog();
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
  }

  void SetUp() override {
    data_ = std::getenv("XDG_DATA_HOME");
    downloads_ = data_ + "/TrelmDownLoad";
    // The download folder and the announced address go back to a known state: no package, no
    // unpacked program, no UpdateUrl. The one file put in the fresh folder stands for the client's
    // own data, which an update must not touch.
    fs::remove_all(downloads_);
    fs::remove_all(data_ + "/Trelm_New/UpdateUrl");
    fs::create_directories(downloads_);
    WriteFile(downloads_ + "/RX442.bin", "firmware");
    mark_ = root_->path() + "/started.mark";
    fs::remove(mark_);
    // The variable is inherited by the processes started from here, so the fake download program
    // learns through it which file to write. That file is how a test sees that the program really
    // ran.
    setenv("TRELM_FAKE_DOWNLOAD_MARK", mark_.c_str(), 1);
    SetSetting(L"UpdatePublisherKey", plat::Utf8ToWide(key_.PublicPem()));
    // The pattern takes every GET, and the path is noted before the answer is chosen, so failed
    // attempts show up in Paths() too. An empty package_ means 404 even for the right name, which
    // is how Serve({}) turns the download off.
    http_.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard guard(servedLock_);
      paths_.push_back(req.path);
      if (req.path.ends_with("/trelmUpdatePackage.zip") && !package_.empty())
        res.set_content(package_, "application/zip");
      else
        res.status = 404;
    });
    http_.Start();
  }

  // Packs the members (name, bytes) with Debian's zip.
  std::string Pack(const std::vector<std::pair<std::string, std::string>>& members) {
    TempFolder staging;
    std::vector<std::string> argv = {"zip", "-q", staging / "pkg.zip"};
    for (const auto& [name, bytes] : members) {
      WriteFile(staging / name, bytes);
      argv.push_back(name);
    }
    // zip runs inside the staging folder and gets bare member names, so the entries carry no
    // folder part. The archive is read back before the folder is removed at the end of the
    // function.
    EXPECT_EQ(RunProgram(argv, staging.path()), 0);
    return ReadFile(staging / "pkg.zip");
  }

  std::string Program() const { return ReadFile(FAKE_DOWNLOAD_PROGRAM); }

  // A whole package signed with the key of the settings, announced in "UpdateUrl".
  void ServeSignedPackage() {
    // The same bytes are packed and signed, so the signature fits the program exactly. It is made
    // with key_, whose public half SetUp has written to the settings; a test that changes that
    // setting afterwards makes this package unacceptable.
    std::string program = Program();
    Serve(Pack({{"trelm_setup.exe", "s"},
                {"trelmUpdateDownload.exe", program},
                {"trelmUpdateDownload.exe.sig", key_.Sign(program)}}));
    WriteUpdateUrl(http_.BaseUrl() + "/d/");
  }

  // What the server's thread reads and writes, taken and changed under its lock.
  void Serve(std::string package) {
    std::lock_guard guard(servedLock_);
    package_ = std::move(package);
  }
  std::vector<std::string> Paths() {
    std::lock_guard guard(servedLock_);
    return paths_;
  }
  void ClearPaths() {
    std::lock_guard guard(servedLock_);
    paths_.clear();
  }

  void WriteUpdateUrl(const std::string& text) { WriteFile(data_ + "/Trelm_New/UpdateUrl", text); }

  // Each run gets a new dialog object, and Create is not called on it: the flow has to work
  // without a window of its own.
  int RunFlow() {
    CtrelmUpdateDlg dlg;
    return dlg.RunUpdateFlow();
  }

  // The started program runs on its own and may write after the flow has returned, so the file is
  // polled, for up to 600 × 50 ms = 30 seconds. ReadFile gives an empty string for a missing file,
  // so absent and still empty both count as not yet.
  bool WaitForMark() {
    for (int i = 0; i < 600; ++i) {
      if (!ReadFile(mark_).empty()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }

  bool ProgramIsExecutable() {
    // A missing file and a file without the owner's execute bit both give false. The checks for
    // refused packages thus allow the program to lie on the disk, as long as it cannot be run.
    struct stat st{};
    return stat((downloads_ + "/trelmUpdateDownload.exe").c_str(), &st) == 0 && (st.st_mode & S_IXUSR);
  }

  static inline TempFolder* root_ = nullptr;
  std::string data_, downloads_, mark_;
  // GoogleTest makes a new fixture object for each test, so each test has its own key pair, and a
  // signature from another test does not fit.
  SigningKey key_;
  // The server's thread uses these until the server is gone: they are made before it and
  // go after it.
  std::mutex servedLock_;
  std::vector<std::string> paths_;  // under servedLock_
  std::string package_;             // under servedLock_
  testkit::HttpTestServer http_;
};

TEST_F(UpdateFlow, SignedPackageIsUnpackedTheClientToldAndTheProgramStarted) {
  // Both key types go through the whole flow. The loop's own key replaces the one SetUp stored,
  // and the mark and the noted paths are cleared so that the second round cannot pass on what the
  // first one left.
  for (const char* type : {"ED25519", "RSA"}) {
    SigningKey key(type);
    SetSetting(L"UpdatePublisherKey", plat::Utf8ToWide(key.PublicPem()));
    fs::remove(mark_);
    ClearPaths();
    std::string program = Program();
    Serve(Pack({{"trelm_setup.exe", "setup"},
                {"trelmUpdateDownload.exe", program},
                {"trelmUpdateDownload.exe.sig", key.Sign(program)}}));
    // Two lines are written, and the request is expected at the second one's server. The file name
    // there gives way to the package's: /v7/dir/trelm_6.6.exe leads to
    // /v7/dir/trelmUpdatePackage.zip.
    WriteUpdateUrl("http://127.0.0.1:1/old/\n" + http_.BaseUrl() + "/v7/dir/trelm_6.6.exe");
    ClientWindow client;

    EXPECT_EQ(RunFlow(), 0) << type;
    // The whole list is compared, so a repeated code or an extra one fails as surely as a missing
    // one. The same holds for the paths: one successful request and no retry.
    EXPECT_EQ(client.Codes(), std::vector<WPARAM>{kCodePackageDownloaded}) << type;
    EXPECT_EQ(Paths(), std::vector<std::string>{"/v7/dir/trelmUpdatePackage.zip"}) << type;
    EXPECT_TRUE(WaitForMark()) << type;
    EXPECT_EQ(ReadFile(downloads_ + "/trelm_setup.exe"), "setup");
    EXPECT_EQ(ReadFile(downloads_ + "/RX442.bin"), "firmware");  // the client's own file stays
  }
}

TEST_F(UpdateFlow, PackageFailingACheckLeavesTheClientAlone) {
  std::string program = Program();
  std::string signature = key_.Sign(program);
  // A valid key pair that is not in the settings: what it signs is sound in itself but comes from
  // the wrong publisher.
  SigningKey other;
  std::string encrypted;
  {
    TempFolder staging;
    WriteFile(staging / "trelm_setup.exe", "setup");
    WriteFile(staging / "trelmUpdateDownload.exe", program);
    WriteFile(staging / "trelmUpdateDownload.exe.sig", signature);
    WriteFile(staging / "notes.txt", "secret");
    // The archive is made in two steps because -P applies to what a zip run adds. The three
    // members the updater needs stay readable and correctly signed, and notes.txt alone is
    // encrypted, so the refusal can come only from that extra entry.
    RunProgram({"zip", "-q", staging / "p.zip", "trelm_setup.exe", "trelmUpdateDownload.exe", "trelmUpdateDownload.exe.sig"},
        staging.path());
    RunProgram({"zip", "-q", "-P", "pw", staging / "p.zip", "notes.txt"}, staging.path());
    encrypted = ReadFile(staging / "p.zip");
  }
  std::string tampered = program;
  // One bit in the middle is flipped. The length and nearly all bytes stay the same, and the
  // signature packed beside it is the one for the untouched program.
  tampered[tampered.size() / 2] ^= 1;
  struct Case {
    const char* what;
    std::string package;
    bool staleSetup = false;
  } cases[] = {
      {"no signature", Pack({{"trelm_setup.exe", "s"}, {"trelmUpdateDownload.exe", program}})},
      {"another publisher", Pack({{"trelm_setup.exe", "s"},
                                  {"trelmUpdateDownload.exe", program},
                                  {"trelmUpdateDownload.exe.sig", other.Sign(program)}})},
      {"program changed after signing", Pack({{"trelm_setup.exe", "s"},
                                              {"trelmUpdateDownload.exe", tampered},
                                              {"trelmUpdateDownload.exe.sig", signature}})},
      {"setup missing, an old one in the folder",
       Pack({{"trelmUpdateDownload.exe", program}, {"trelmUpdateDownload.exe.sig", signature}}), true},
      {"program missing", Pack({{"trelm_setup.exe", "s"}})},
      {"an encrypted entry", encrypted},
      {"not a zip", "PK\x03\x04 but nothing more"},
  };
  WriteUpdateUrl(http_.BaseUrl() + "/d/");
  // The cases share one download folder, since SetUp clears it once for the whole test. The case
  // that needs an old setup file writes it itself and does not count on what earlier cases left.
  for (const auto& c : cases) {
    Serve(c.package);
    if (c.staleSetup) WriteFile(downloads_ + "/trelm_setup.exe", "old");
    ClientWindow client;
    EXPECT_EQ(RunFlow(), -1) << c.what;
    // These packages arrive in full and are refused afterwards, and then the client gets no code
    // at all. A download that fails is different: it sends kCodeShowYourself.
    EXPECT_TRUE(client.Codes().empty()) << c.what;
    EXPECT_FALSE(ProgramIsExecutable()) << c.what;
    EXPECT_FALSE(Exists(mark_)) << c.what;
  }
}

TEST_F(UpdateFlow, NoKeyInTheSettingsStartsNothing) {
  // This overwrites the key SetUp stored, while the package served next is whole and properly
  // signed. The key setting is thus the one thing that differs from a successful run. SetUp writes
  // it anew for the next test, so nothing has to be restored.
  SetSetting(L"UpdatePublisherKey", L"");
  ServeSignedPackage();
  ClientWindow client;
  EXPECT_EQ(RunFlow(), -1);
  EXPECT_TRUE(client.Codes().empty());
  EXPECT_FALSE(ProgramIsExecutable());
}

TEST_F(UpdateFlow, FailedDownloadAsksTheClientToShowItself) {
  // No package is served in this test, so the server answers 404. The updater is expected to ask
  // three times for the same path and to send its code once, after the attempts and not for each
  // of them.
  WriteUpdateUrl(http_.BaseUrl() + "/gone/x.exe");
  ClientWindow client;
  EXPECT_EQ(RunFlow(), -1);
  EXPECT_EQ(client.Codes(), std::vector<WPARAM>{kCodeShowYourself});
  EXPECT_EQ(Paths(), std::vector<std::string>(3, "/gone/trelmUpdatePackage.zip"));
}

TEST_F(UpdateFlow, WithoutUpdateUrlTheDefaultAddressOfTheSettingsIsUsed) {
  // SetUp has removed UpdateUrl, so the address must come from the settings. The host is given
  // with the port of this test's server, which lets Paths() show the default folder the updater
  // adds.
  SetSetting(L"UpdateHost", plat::Utf8ToWide("127.0.0.1:" + std::to_string(http_.port())));
  EXPECT_EQ(RunFlow(), -1);  // nothing served there: every attempt fails
  EXPECT_EQ(Paths(), std::vector<std::string>(3, "/zolvidatasync/trelmUpdatePackage.zip"));
  // SetUp rewrites the publisher key but not this value, so it is blanked here. Otherwise later
  // tests would keep the address of a server that has gone.
  SetSetting(L"UpdateHost", L"");
}

TEST_F(UpdateFlow, DialogIsMadeHiddenFromItsLayoutWithoutATaskbarButton) {
  // The resource root has to be set before Create, which builds the dialog from its layout there.
  plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot() + "/updater");
  CtrelmUpdateDlg dlg;
  ASSERT_TRUE(dlg.Create(CtrelmUpdateDlg::IDD));
  EXPECT_NE(dlg.m_hIcon, nullptr);
  EXPECT_FALSE(IsWindowVisible(dlg.m_hWnd));
  DWORD ex = static_cast<DWORD>(GetWindowLongW(dlg.m_hWnd, GWL_EXSTYLE));
  // On Windows a tool window gets no taskbar button, while WS_EX_APPWINDOW forces one for a
  // visible top-level window. Both bits are therefore checked.
  EXPECT_TRUE(ex & WS_EX_TOOLWINDOW);
  EXPECT_FALSE(ex & WS_EX_APPWINDOW);
  dlg.DestroyWindow();
}

TEST_F(UpdateFlow, TheProgramEndsWithTheFlowsCode) {
  ServeSignedPackage();
  EXPECT_EQ(RunProgram({UPDATER_PROGRAM}, root_->path()), 0);
  EXPECT_TRUE(WaitForMark());
  Serve({});
  // An exit status keeps the low eight bits, so the flow's -1 arrives as 255. RunProgram's own -1
  // stands for a program that did not start or was ended by a signal, so the two cannot be
  // confused.
  EXPECT_EQ(RunProgram({UPDATER_PROGRAM}, root_->path()), 255);  // -1: nothing to download
}

// The updater as its own process, the client window in this one: the codes travel
// between the processes while this thread keeps serving its messages.
TEST_F(UpdateFlow, TheClientWindowOfAnotherProcessGetsTheCodes) {
  // Runs the updater while this thread goes on handling messages; a plain blocking waitpid would
  // leave the updater stuck in its send. The negative results lie outside the 0 to 255 of an exit
  // status: -2 not started, -3 ended by a signal, -4 still running after about 6000 × 10 ms = 60
  // seconds.
  auto runUpdater = [](ClientWindow& client) {
    char* argv[] = {const_cast<char*>(UPDATER_PROGRAM), nullptr};
    pid_t pid = 0;
    if (posix_spawn(&pid, UPDATER_PROGRAM, nullptr, nullptr, argv, environ) != 0) return -2;
    int status = 0;
    for (int i = 0; i < 6000; ++i) {
      client.Codes();  // serves a send the updater waits on
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -3;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // A killed child still has to be waited for, or it would remain as a zombie of the test
    // process.
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -4;
  };
  ServeSignedPackage();
  {
    // The scope ends this window before the next one is made, so two windows with the client's
    // title do not exist at once, and the next one starts with an empty list of codes.
    ClientWindow client;
    EXPECT_EQ(runUpdater(client), 0);
    EXPECT_EQ(client.Codes(), std::vector<WPARAM>{kCodePackageDownloaded});
    EXPECT_TRUE(WaitForMark());
  }
  Serve({});
  {
    ClientWindow client;
    EXPECT_EQ(runUpdater(client), 255);
    EXPECT_EQ(client.Codes(), std::vector<WPARAM>{kCodeShowYourself});
  }
}

// An X server of the test's own, ended with the object (or before, by the test).
class OwnDisplay {
 public:
  OwnDisplay() {
    int fds[2];
    if (pipe(fds) != 0) return;
    // Xvfb picks a free display number itself and writes it, followed by a newline, to the
    // descriptor named here. Reading that line also waits until the server is ready, so no fixed
    // number can clash with a display already in use.
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "640x480x24", "-nolisten", "tcp", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = 0;
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go before the reading starts. If Xvfb dies without
    // writing, the read then meets the end of the pipe and number_ stays empty; with this copy
    // open it would wait for ever.
    close(fds[1]);
    char c;
    while (pid_ && read(fds[0], &c, 1) == 1 && c != '\n') number_ += c;
    close(fds[0]);
  }
  ~OwnDisplay() { Kill(); }
  std::string Name() const { return number_.empty() ? std::string() : ":" + number_; }
  // Clearing pid_ makes a second call harmless: the destructor follows a Kill by the test, and by
  // then the number could belong to another process.
  void Kill() {
    if (!pid_) return;
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    pid_ = 0;
  }

 private:
  pid_t pid_ = 0;
  std::string number_;
};

// The updater as its own process, with `display` for DISPLAY (presenting there) or none.
pid_t StartUpdater(const std::string& display) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // Both variables are left out of the copied environment, and one of them is added below, so
    // the child never sees two entries for one name or both settings together. The test's own
    // environment does not change.
    if (entry.rfind("DISPLAY=", 0) == 0 || entry.rfind("TRELM_TEST=", 0) == 0) continue;
    env.push_back(entry);
  }
  // Tests choose their presenter: the updater presents on the display only outside them.
  if (display.empty()) env.push_back("TRELM_TEST=1");
  else env.push_back("DISPLAY=" + display);
  std::vector<char*> envp;
  // The pointers lead into the strings of env, so env must not grow or change after this until the
  // program is started.
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  char* argv[] = {const_cast<char*>(UPDATER_PROGRAM), nullptr};
  pid_t pid = 0;
  // 0 tells the caller that nothing was started; no child ever has that number.
  if (posix_spawn(&pid, UPDATER_PROGRAM, nullptr, nullptr, argv, envp.data()) != 0) return 0;
  return pid;
}

// The updater ended in the middle of its download, by each way a session ends it: no part
// of the package is left under its name, and the next run downloads, unpacks and starts
// the download program as ever.
TEST_F(UpdateFlow, AnUpdaterEndedMidDownloadLeavesNoPartOfThePackageAndTheNextRunWorks) {
  ServeSignedPackage();
  // The copy is taken under the lock and not changed afterwards. The stalling server's thread
  // reads it by reference without a lock, and the last check compares the finished download with
  // it.
  std::string whole;
  {
    std::lock_guard guard(servedLock_);
    whole = package_;
  }
  const std::string target = downloads_ + "/trelmUpdatePackage.zip";
  struct Ending {
    const char* name;
    int signal;  // 0: its display goes
  };
  for (const Ending& e : {Ending{"SIGTERM", SIGTERM}, Ending{"SIGHUP", SIGHUP}, Ending{"its display killed", 0}}) {
    SCOPED_TRACE(e.name);
    // Half the package, then nothing more until the test is over.
    testkit::RawTcpServer stalling([&whole](int fd, testkit::RawTcpServer& self) {
      testkit::RawTcpServer::ReadHead(fd);
      // The length announced is that of the whole package while half of it is sent, so the updater
      // knows that more must come and stays in its download.
      testkit::RawTcpServer::SendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(whole.size()) +
                                             "\r\nConnection: close\r\n\r\n" + whole.substr(0, whole.size() / 2));
      // The connection is held open until the server is told to stop. Closing it now would look
      // like a failed download, and the updater would leave the state this test needs.
      while (!self.WaitMs(50)) {
      }
    });
    WriteUpdateUrl("http://127.0.0.1:" + std::to_string(stalling.port()) + "/d/");
    OwnDisplay display;
    if (!e.signal) {
      // This is checked before the updater is started, since the ASSERT leaves the test at once
      // and would otherwise leave a child running.
      ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    }
    const pid_t updater = StartUpdater(e.signal ? std::string() : display.Name());
    ASSERT_NE(updater, 0);
    bool underWay = false;
    for (int i = 0; i < 1200 && !underWay; ++i) {
      std::error_code ec;
      // The error is looked at before the size, because a file not there yet gives an error and a
      // meaningless huge size. The half is rounded down just as in the sending, so a package of
      // 101 bytes counts as under way at 50.
      const auto size = fs::file_size(target, ec);
      underWay = !ec && size >= whole.size() / 2;
      if (!underWay) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    if (e.signal) kill(updater, e.signal);
    else display.Kill();
    int status = 0;
    bool ended = false;
    for (int i = 0; i < 1200 && !ended; ++i) {
      ended = waitpid(updater, &status, WNOHANG) == updater;
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // An updater that does not end is killed and waited for before anything is judged, so no
    // failure below leaves a process that could disturb the next ending.
    if (!ended) {
      kill(updater, SIGKILL);
      waitpid(updater, &status, 0);
    }
    EXPECT_TRUE(underWay) << "the download never began";
    EXPECT_TRUE(ended) << "the updater did not end";
    // The updater must leave through its own exit, even after SIGTERM or SIGHUP. Death by the
    // signal's default action would end it as well, but without a chance to clear away the half
    // package.
    EXPECT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_FALSE(Exists(target)) << "half a package was left";
    EXPECT_FALSE(Exists(downloads_ + "/trelmUpdateDownload.exe"));
  }
  // The address now leads back to the server with the whole package. The download folder was not
  // cleared in between, so this run starts from exactly what the three broken ones left.
  WriteUpdateUrl(http_.BaseUrl() + "/d/");
  EXPECT_EQ(RunProgram({UPDATER_PROGRAM}, root_->path()), 0);
  EXPECT_TRUE(WaitForMark());
  EXPECT_EQ(ReadFile(target), whole);
  EXPECT_TRUE(ProgramIsExecutable());
}

}  // namespace
