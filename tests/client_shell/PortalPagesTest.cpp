// The page buttons and the help command against the fake service, with the browser
// replaced by a recorder; the settings button with the user's bound devices.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "BrowserRecorder.h"
#include "ClientMessages.h"
#include "HealthAnswers.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "WorkerThreads.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;

// Builds the portal's JSON reply to a page request. An empty `url` is still sent, as an empty
// string, which is how the assessment case gets a reply that succeeds but names no page.
Json::Value PageAnswer(const std::string& code, const std::string& url) {
  Json::Value answer;
  answer["resultCode"] = code;
  answer["respMsg"] = "ok";
  answer["url"] = url;
  return answer;
}

// One button press with the login and device state it starts from, and what must be seen
// afterwards: the address opened, a line in the log and, for some, a notice.
struct PageCase {
  const char* name;
  UINT command;
  bool loggedIn;
  int state;
  int deviceType;
  // Scripts the fake service or portal before the press; null leaves them as they are.
  std::function<void(Environment&)> script;
  std::string opened;  // path below the web site, a full address ("http..."), or "" for none
  const char* log;
  // When set, the press is expected to stop at a notice holding this text, which the test has to
  // close before the press can return.
  const wchar_t* notice = nullptr;
};

class PortalPages : public ::testing::Test {
 protected:
  // The scale is process-wide, so the teardown puts it back to 1.0 for the suites that run later.
  // SettingsButton inherits both functions and so runs at 0.1 too.
  static void SetUpTestSuite() { plat::SetTimeScale(0.1); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }
  std::string Site() { return "http://127.0.0.1:" + std::to_string(env_.Service().Port()); }

  // What the client opened while `step` ran, once the `expected` number of openings
  // has arrived; for none, a marker opened afterwards shows that nothing came before it.
  std::vector<std::string> OpenedBy(const std::function<void()>& step, size_t expected) {
    // The recorder's list keeps growing through a test, so only what lies past this count belongs
    // to `step`.
    const size_t before = browser_.Opened().size();
    step();
    std::string marker;
    if (expected == 0) {
      // The number makes each marker differ from those of earlier steps, which are still in the
      // list.
      marker = "http://127.0.0.1/marker" + std::to_string(++markers_);
      CClientUtil::OpenUrlInBrowser(marker.c_str());
    }
    // With no opening expected, this waits for the marker instead: after 3 earlier openings, both
    // `expected` 0 and `expected` 1 wait for a fourth entry.
    std::vector<std::string> all = browser_.WaitFor(before + std::max<size_t>(expected, 1), 60000);
    // The min keeps the start iterator within the list, should it come back shorter than `before`.
    std::vector<std::string> out(all.begin() + static_cast<std::ptrdiff_t>(std::min(before, all.size())), all.end());
    // Without the marker a quiet step yields an empty list, while an unexpected opening stays in
    // and fails the caller's comparison.
    if (!marker.empty()) std::erase(out, marker);
    return out;
  }

  Environment env_;
  // Built from `env_`, so it must be declared after it: members are initialised in the order of
  // their declaration.
  BrowserRecorder browser_{env_.Home()};
  int markers_ = 0;
};

TEST_F(PortalPages, EachButtonOpensItsPage) {
  // `urls` holds up to two addresses parted by a comma: the first is opened at once, the second is
  // kept in m_szHmsUrl. Empty `urls` leaves the loginUrl field out of the answer altogether.
  auto autoLogin = [](const std::string& urls) {
    return [urls](Environment& e) {
      fake::Fields fields{{"resultCode", "0000"}, {"respMsg", fake::Base64Gbk("ok")}};
      if (!urls.empty()) fields.push_back({"loginUrl", urls});
      e.Service().Script("Public_AutoLogin_Service", {fake::OutText(fake::AnswerDocument(fields))});
    };
  };
  auto page = [](const std::string& code, const std::string& url) {
    return [code, url](Environment& e) {
      e.Portal().Script(fake::PortalPage::PageAddress, {fake::JsonCommands::Plain(PageAnswer(code, url))});
    };
  };
  // The operation differs by device type: type 1 asks strAutoLogin_service, type 6
  // WeightAutoLogin_service. An empty `url` gives an empty loginurl element, after which the
  // general help page is expected.
  auto logOn = [](const std::string& operation, const std::string& url) {
    return [operation, url](Environment& e) {
      e.Service().Script(operation, {fake::OutText("<r><loginurl>" + url + "</loginurl><resultCode>0</resultCode></r>")});
    };
  };
  // The cases run in this order on one client, so what the window keeps carries over. The second
  // case stores the address checked at the very end, and the later ones, the answer without a
  // login address included, must leave it alone.
  const PageCase cases[] = {
      {"home, logged out", 1004, false, CTRL_IDLE, 1, nullptr, "", "打开Zolvi网首页【zolvi url为空】"},
      {"home, logged in", 1004, true, CTRL_IDLE, 1, autoLogin("http://127.0.0.1/portal,http://127.0.0.1/after"),
       "http://127.0.0.1/portal", "自动登录成功【zolvi url:http://127.0.0.1/portal】"},
      {"home, no login address", 1004, true, CTRL_IDLE, 1, autoLogin(""), "", "打开Zolvi网首页【zolvi url为空】"},
      {"health, logged out", 1281, false, CTRL_IDLE, 1, nullptr, "/NewZolvi/App/Meter/index.php/Health/detail",
       "打开用户健康管理页面【zolvi url为空】"},
      {"health, logged in", 1281, true, CTRL_IDLE, 1, page("0000", "http://127.0.0.1/health"), "http://127.0.0.1/health",
       "用户健康管理页面自动登录成功【zolvi url:http://127.0.0.1/health】"},
      {"assessment, empty address", 1008, true, CTRL_IDLE, 1, page("0000", ""),
       "/NewZolvi/App/Meter/index.php/ExpertPlatform/manage", "打开咨询评估页面【zolvi url为空】"},
      {"activity, logged out", 1282, false, CTRL_IDLE, 1, nullptr, "", "打开Zolvi网首页【zolvi url为空】"},
      {"activity, code 7777", 1282, true, CTRL_IDLE, 1, page("7777", "http://127.0.0.1/contest"),
       "http://127.0.0.1/contest", "自动登录成功【zolvi url:http://127.0.0.1/contest】"},
      {"activity, no contest", 1282, true, CTRL_IDLE, 1, page("1111", "http://127.0.0.1/never"), "none", "用户未参加竞赛",
       L"您未参加竞赛"},
      {"activity, another code", 1282, true, CTRL_IDLE, 1, page("2222", "http://127.0.0.1/never"), "",
       "获取用户活动竞赛失败,打开Zolvi网首页【zolvi url为空】"},
      {"help, idle", 32788, false, CTRL_IDLE, 1, nullptr, "/NewZolvi/App/Help/index.php/Index/help",
       "@OnBnClickedButtonHelp()"},
      {"help after an upload", 32788, false, CTRL_READY, 1, logOn("strAutoLogin_service", "http://127.0.0.1/help-in"),
       "http://127.0.0.1/help-in", "@OnBnClickedButtonHelp()"},
      {"help after a scale's upload, no address", 32788, false, CTRL_READY, 6, logOn("WeightAutoLogin_service", ""),
       "/NewZolvi/App/Help/index.php/Index/help", "@OnBnClickedButtonHelp()"},
      {"help after an upload of an unknown kind", 32788, false, CTRL_READY, 7, nullptr, "none",
       "@OnBnClickedButtonHelp()"},
  };
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  w.realPages = true;
  // The calls' time-outs run on the program clock, and at the suite's scale 5 s are half a
  // second: held, however late the fake service answers on a loaded machine, it is in time.
  plat::ClockHold hold;
  for (const PageCase& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.script) c.script(env_);
    client.OnUiThread([&] {
      // Starts from an empty login, so that a logged-in case does not leave its token to a
      // logged-out one after it.
      w.m_LoginInfo = UserLoginInfo{};
      if (c.loggedIn) {
        std::strcpy(w.m_LoginInfo.accessToken, "tok-9");
        w.m_LoginInfo.userId = 9;
        w.m_LoginInfo.loggedIn = 1;
      }
      // The help cases depend on both values: in CTRL_IDLE the general page opens, while in
      // CTRL_READY the device type decides which login is asked for, and type 7 opens nothing.
      w.m_iDeviceType = c.deviceType;
      w.m_ZolviControl.ChangeState(static_cast<CTRL_STATE>(c.state));
    });
    std::vector<std::string> expected;
    // Only "none" expects no opening. An empty `opened` expects the bare site address, since
    // Site() is put before whatever does not start with "http".
    if (c.opened != "none") expected.push_back(c.opened.rfind("http", 0) == 0 ? c.opened : Site() + c.opened);
    const std::vector<std::string> opened = OpenedBy([&] {
      // The press runs on a second thread because a notice keeps it from returning until closed,
      // and this thread has to do the closing. A failed ASSERT below leaves only this lambda, and
      // the future's destructor still waits for the press to end.
      auto done = std::async(std::launch::async, [&] {
        client.OnUiThread([&] {
          if (c.command == 32788)
            w.OpenHelpPage();
          else
            w.OnPageButton(c.command);
        });
      });
      if (c.notice) {
        NoticeView v = WaitForNotice(c.notice);
        ASSERT_NE(v.hwnd, nullptr);
        PostMessageW(v.hwnd, WM_CLOSE, 0, 0);
      }
      ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }, expected.size());
    EXPECT_EQ(opened, expected);
    // A notice's line is written once the notice has closed, after the test's close.
    const std::string line = plat::Utf8ToGbk(c.log);
    // Real time, not the program clock, which `hold` keeps standing through the whole loop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (env_.LogText().find(line) == std::string::npos && std::chrono::steady_clock::now() < until)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_NE(env_.LogText().find(line), std::string::npos) << c.log;
  }
  // The home button's second address is what an upload opens afterwards.
  client.OnUiThread([&] { EXPECT_STREQ(w.m_szHmsUrl, "http://127.0.0.1/after"); });
}

// Bind times as the portal may send them, up to the ends of a 64-bit number: a date when
// one exists, nothing otherwise, and never an overflow.
TEST(BoundDeviceList, BindTimesAtTheEndsOfTheirRange) {
  // Times are shown at UTC+8, so 0 reads 08:00 and -28800 reads midnight. 253402271999 plus 28800
  // is 253402300799, the last second of the year 9999. 9223372036854747007 plus 28800 is exactly
  // the largest 64-bit number: the sum fits, but no date exists for it. The twenty-digit stamp
  // does not fit in 64 bits at all.
  const std::pair<const char*, const char*> cases[] = {
      {"0", "1970/01/01 08:00"},
      {"-28800", "1970/01/01 00:00"},
      {"9223372036854775807", ""},
      {"99999999999999999999", ""},
      {"9223372036854747007", ""},
      {"-9223372036854775808", ""},
      {"253402271999", "9999/12/31 23:59"},
  };
  CTrelm_NewDlg w(nullptr);
  for (const auto& [stamp, text] : cases) {
    const std::string reply =
        fake::PortalLists::DeviceList({{{"deviceserial", "SN-1"}, {"bindtime2", stamp}}});
    std::vector<MachineBindInfo> devices;
    // A stamp without a date does not fail the list: the device is still returned, with an empty
    // bindtime2.
    ASSERT_TRUE(w.DealAllBindInfo(reply, nullptr, MachineInfo{}, devices)) << stamp;
    ASSERT_EQ(devices.size(), 1u);
    EXPECT_STREQ(devices[0].bindtime2, text) << stamp;
  }
}

class SettingsButton : public PortalPages {
 protected:
  // Puts the main window into the state in which the settings button works: a port, a login and a
  // finished upload. Call it before the press, then change single values, as the test without a
  // device does.
  void Prepare(ClientWindows& client) {
    ScriptedMainDlg& w = client.Main();
    w.realPages = true;
    w.loginResult = 0;
    // Runs the real list worker in this slot, so the request and the parsing of its answer are
    // part of the test.
    w.scripts[Worker::GetAllBindInfo] = [](ScriptedMainDlg& d) { ThreadGetAllBindInfo(&d); };
    client.OnUiThread([&] {
      theApp.g_GixPort = L"COM7";
      theApp.g_iGixPortNum = 7;
      w.m_iDeviceType = 3;
      w.ShowLoginDialog(0);
      // Set after the login call, so that the request carries these values whatever that call
      // leaves behind.
      w.m_iUserId = 5;
      std::strcpy(w.m_szAccessToken, "tok/5");
      std::strcpy(w.m_MachineInfo.serialNumber, "ABC@SN-1");
      w.m_ZolviControl.ChangeState(CTRL_READY);
    });
  }
  // `theApp` is global and outlives the fixture; a port left in it would look like a connected
  // device to the next test.
  void TearDown() override { theApp.g_GixPort = L""; }
};

TEST_F(SettingsButton, TheBoundDevicesComeBeforeTheSettingsWindow) {
  env_.Lists().Script(fake::PortalList::BoundDevices,
                      {fake::PortalLists::Xml(fake::PortalLists::DeviceList(
                          {{{"deviceserial", "SN-1"}, {"devicename", "BP100"}, {"bindtime", "b1"}, {"usernum", "2"},
                            {"bindtime2", "0"}, {"pcname", "pc"}},
                           {{"deviceserial", "SN-9"}, {"bindtime2", "1700000000"}, {"membernum", "3"}}}))});
  ClientWindows client;
  Prepare(client);
  ScriptedMainDlg& w = client.Main();
  client.OnUiThread([&] { w.OnPageButton(1006); });
  // The list is fetched on a worker, so the click may return before the settings open.
  ASSERT_TRUE(Eventually([&] { return client.Recorded().Has("settings:4,0"); })) << "the settings never opened";
  std::vector<MachineBindInfo> devices;
  // Copied on the UI thread, so that the window cannot change the list during the copy.
  client.OnUiThread([&] { devices = w.m_vecBindInfo; });
  ASSERT_EQ(devices.size(), 2u);
  EXPECT_STREQ(devices[0].deviceserial, "SN-1");
  EXPECT_TRUE(devices[0].isCurrentDevice);  // the part after "@" of the connected serial
  EXPECT_EQ(devices[0].usernum, 2);
  EXPECT_EQ(devices[0].userid, 5);
  EXPECT_STREQ(devices[0].bindtime2, "1970/01/01 08:00");
  EXPECT_STREQ(devices[0].devicename, "BP100");
  EXPECT_STREQ(devices[0].pcname, "pc");
  EXPECT_FALSE(devices[1].isCurrentDevice);
  // The second device was sent without a usernum, which is read as 1.
  EXPECT_EQ(devices[1].usernum, 1);
  EXPECT_EQ(devices[1].membernum, 3);
  // 1700000000 is 22:13 UTC on 14 November 2023, eight hours before the time shown.
  EXPECT_STREQ(devices[1].bindtime2, "2023/11/15 06:13");
  const auto requests = env_.Lists().Requests(fake::PortalList::BoundDevices);
  ASSERT_EQ(requests.size(), 1u);
  // The user id as Base64 of its decimal text; the token escaped as a path segment and
  // kept out of the log.
  EXPECT_EQ(requests[0],
            std::string(fake::PortalLists::kDevicesPath) + "clientvison/6.5.3/accesstoken/tok%2F5/useridbase/NQ==");
  EXPECT_EQ(env_.LogText().find("tok%2F5"), std::string::npos);
  EXPECT_NE(env_.LogText().find("/accesstoken/******/useridbase/NQ=="), std::string::npos);
}

// The list is held at the service while the program clock stands: the window answers
// and the settings wait; 3000 ms later they open without it, and the list that comes
// afterwards is dropped.
TEST_F(SettingsButton, AListThatComesAfterTheWaitIsDropped) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  fake::JsonAnswer held = fake::PortalLists::Xml(fake::PortalLists::DeviceList({{{"deviceserial", "SN-1"}}}));
  // The limit keeps the service from being held for good when a failed assertion leaves the test
  // before `release` is set.
  held.before = [released] { released.wait_for(std::chrono::minutes(3)); };
  env_.Lists().Script(fake::PortalList::BoundDevices, {held});
  ClientWindows client;
  Prepare(client);
  ScriptedMainDlg& w = client.Main();
  {
    plat::ClockHold hold;
    // Posted, not called directly, so that a click that blocks the UI thread shows as a time-out
    // here instead of hanging the test.
    auto click = client.PostToUiThread([&] { w.OnPageButton(1006); });
    ASSERT_EQ(click.wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "the click waited for the list on the UI thread";
    // The request must have arrived before the checks below mean anything: from here on the list
    // is under way and unanswered.
    ASSERT_TRUE(Eventually([&] { return !env_.Lists().Requests(fake::PortalList::BoundDevices).empty(); }));
    // An empty task completes only if the UI thread still takes work.
    auto answers = client.PostToUiThread([] {});
    ASSERT_EQ(answers.wait_for(std::chrono::seconds(60)), std::future_status::ready) << "the window stopped answering";
    EXPECT_FALSE(client.Recorded().Has("settings:4,0")) << "opened before the list or the wait's end";
    plat::StepClock(3000);
    ASSERT_TRUE(Eventually([&] { return client.Recorded().Has("settings:4,0"); })) << "the wait's end opened nothing";
  }
  release.set_value();
  HANDLE worker = nullptr;
  client.OnUiThread([&] { worker = w.m_hThreadGetAllBindInfo; });
  // The order matters: the worker must have ended and its messages been handled before an empty
  // list proves anything.
  ASSERT_EQ(WaitForSingleObject(worker, 60000), WAIT_OBJECT_0);
  at::WaitIdle(client.MainHwnd());
  client.OnUiThread([&] { EXPECT_TRUE(w.m_vecBindInfo.empty()); });
  // The success line shows that the late list did arrive and was read, so the empty vector means
  // it was dropped, not that the fetch failed.
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("获取用户【5】的所有绑定关系Success！！！")), std::string::npos);
  // Has() cannot tell one opening from two, so the calls are counted.
  int opened = 0;
  for (const std::string& call : client.Recorded().All()) opened += call == "settings:4,0";
  EXPECT_EQ(opened, 1) << "the worker's end opened the settings a second time";
}

TEST_F(SettingsButton, WithoutADeviceTheUserIsAskedForOne) {
  ClientWindows client;
  Prepare(client);
  ScriptedMainDlg& w = client.Main();
  // Takes back only the port that Prepare set; the login and the ready state stay, so the missing
  // device alone causes the notice.
  client.OnUiThread([&] { theApp.g_GixPort = L""; });
  auto done = std::async(std::launch::async, [&] { client.OnUiThread([&] { w.OnPageButton(1006); }); });
  NoticeView v = WaitForNotice(L"请连接设备");
  ASSERT_NE(v.hwnd, nullptr);
  PostMessageW(v.hwnd, WM_CLOSE, 0, 0);
  ASSERT_EQ(done.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(client.Recorded().Has("settings:4,0"));
  // Checked once the press has returned, so a request made during it would already count.
  EXPECT_TRUE(env_.Lists().Requests(fake::PortalList::BoundDevices).empty());
}

}  // namespace
