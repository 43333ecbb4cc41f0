// The QR-code login: the picture file, what a phone reads from it, the code's expiry and
// refresh, and a confirmed login that ends with the user's name in the caption.
#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <thread>

#include "ClientMessages.h"
#include "QrPicture.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "ZolviLogInDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;
using fake::JsonCommands;
using fake::PortalPage;
using fake::PortalPages;

std::vector<std::uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::uint32_t U32(const std::vector<std::uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}

// The modules back from a picture file (one pixel of each 4 x 4 square).
std::vector<unsigned char> Modules(const std::vector<std::uint8_t>& file, int& width) {
  const int side = static_cast<int>(U32(file, 18));
  width = side / 4;
  std::vector<unsigned char> modules(static_cast<size_t>(width) * width);
  for (int r = 0; r < width; ++r)
    for (int c = 0; c < width; ++c)
      modules[static_cast<size_t>(r) * width + c] = file[54 + static_cast<size_t>(r * 4) * side * 3 + c * 4 * 3] == 0;
  return modules;
}

TEST(QrPicture, FileLayoutOfASymbol) {
  // A 21-module symbol with its corners dark and one module set in the middle.
  std::vector<unsigned char> modules(21 * 21, 0);
  modules[0] = 1;
  modules[20] = 1;
  modules[10 * 21 + 11] = 3;  // only the lowest bit counts
  modules[5] = 2;
  const auto file = QrBitmapFile(21, modules.data(), modules.size());
  ASSERT_EQ(file.size(), 54u + 48u * 21 * 21);
  EXPECT_EQ(file[0], 'B');
  EXPECT_EQ(file[1], 'M');
  EXPECT_EQ(U32(file, 2), file.size());
  EXPECT_EQ(U32(file, 10), 54u);
  EXPECT_EQ(U32(file, 14), 40u);
  EXPECT_EQ(U32(file, 18), 84u);
  EXPECT_EQ(static_cast<std::int32_t>(U32(file, 22)), -84);  // rows top-down
  EXPECT_EQ(file[26] | file[27] << 8, 1);
  EXPECT_EQ(file[28] | file[29] << 8, 24);
  int width = 0;
  const auto back = Modules(file, width);
  ASSERT_EQ(width, 21);
  for (size_t i = 0; i < back.size(); ++i) EXPECT_EQ(back[i], modules[i] & 1) << i;
  // The first row of the file is the top row of the symbol: pixel (3, 3) belongs to the
  // dark top-left module, pixel (4, 0) to the light one beside it.
  EXPECT_EQ(file[54 + 3 * 84 * 3 + 3 * 3], 0);
  EXPECT_EQ(file[54 + 4 * 3], 0xFF);
}

TEST(QrPicture, RefusesWhatIsNotASymbol) {
  std::vector<unsigned char> modules(10, 1);
  EXPECT_TRUE(QrBitmapFile(0, modules.data(), modules.size()).empty());
  EXPECT_TRUE(QrBitmapFile(178, modules.data(), modules.size()).empty());
  EXPECT_TRUE(QrBitmapFile(21, modules.data(), modules.size()).empty());  // too few modules
  EXPECT_TRUE(QrBitmapFile(21, nullptr, 441).empty());
}

// What a phone reads: the picture with a quiet zone, decoded by zbarimg.
TEST(QrPicture, DecodesToTheLoginText) {
  const auto dir = std::filesystem::temp_directory_path() / ("qr_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string text = QrLoginText("sid-0001");
  EXPECT_EQ(text, "ugbcxpemj:5596768672**ybbz=9**ywn=sid-0001");
  ASSERT_EQ(WriteQrPicture(text, (dir / "LoginQR.png").string()), QrResult::kWritten);
  const auto file = ReadBytes(dir / "LoginQR.png");
  int width = 0;
  const auto modules = Modules(file, width);
  ASSERT_GE(width, 21);
  // Four light modules around it, as printed codes have.
  const int quiet = 4, padded = width + 2 * quiet;
  std::vector<unsigned char> framed(static_cast<size_t>(padded) * padded, 0);
  for (int r = 0; r < width; ++r)
    for (int c = 0; c < width; ++c)
      framed[static_cast<size_t>(r + quiet) * padded + c + quiet] = modules[static_cast<size_t>(r) * width + c];
  const auto withZone = QrBitmapFile(padded, framed.data(), framed.size());
  std::ofstream(dir / "framed.bmp", std::ios::binary).write(reinterpret_cast<const char*>(withZone.data()),
                                                           static_cast<std::streamsize>(withZone.size()));
  const std::string command = "zbarimg -q --raw '" + (dir / "framed.bmp").string() + "' 2>/dev/null";
  std::string decoded;
  if (FILE* out = ::popen(command.c_str(), "r")) {
    std::array<char, 256> buffer{};
    while (std::fgets(buffer.data(), buffer.size(), out)) decoded += buffer.data();
    ::pclose(out);
  }
  while (!decoded.empty() && (decoded.back() == '\n' || decoded.back() == '\r')) decoded.pop_back();
  EXPECT_EQ(decoded, text);
  std::filesystem::remove_all(dir);
}

class QrLogin : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.1); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }
  fake::JsonAnswer Plain(const Json::Value& v) { return JsonCommands::Plain(v); }
  // A road asks for the login (code 1553): the real dialog, once its controls are made;
  // null where it never showed. The caller's answer comes once it has ended.
  static HWND AskForLogin(ClientWindows& client, std::future<LRESULT>& answer) {
    client.Main().useRealLoginDialog = true;
    answer = client.SendCode(UM_LOGIN_AND_BIND);
    const HWND dialog = at::WaitForWindow(L"登录", 20000);
    if (dialog) at::WaitIdle(dialog);
    return dialog;
  }
  Environment env_;
};

TEST_F(QrLogin, AConfirmedLoginPutsTheUserInTheCaption) {
  // A few polls without an answer first; the clock stands still while the picture is read.
  const auto waiting = Plain(PortalPages::DefaultAnswer(PortalPage::QrPoll));
  env_.Portal().Script(PortalPage::QrPoll, {waiting, waiting, waiting, waiting,
                                            Plain(PortalPages::LoggedInAnswer("tok-qr&4242&王五",
                                                                              "13900000000"))});
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  w.useRealLoginDialog = true;
  // The road of a pedometer on COM9 asks for the login.
  client.OnUiThread([&] {
    w.m_iDeviceType = 1;
    theApp.g_GixPort = L"COM9";
    w.m_road = w.CurrentRoadBinding();
  });
  std::optional<plat::ClockHold> hold(std::in_place);
  auto answer = client.SendCode(UM_LOGIN_AND_BIND);
  HWND dialog = at::WaitForWindow(L"登录", 20000);
  ASSERT_NE(dialog, nullptr);
  at::WaitIdle(dialog);
  EXPECT_FALSE(IsWindowVisible(at::FindControl(dialog, 1292)));  // not another account's device
  {
    // The code is on the picture button: its dark modules.
    at::Snapshot shot(dialog);
    int dark = 0;
    for (int y = 95; y < 275; ++y)
      for (int x = 185; x < 365; ++x) {
        const at::Pixel p = shot.At(x, y);
        if (p.r < 64 && p.g < 64 && p.b < 64) ++dark;
      }
    EXPECT_GT(dark, 5000);
  }
  EXPECT_TRUE(at::SavePng(dialog, PngPath("client_login_dialog.png")));
  hold.reset();
  EXPECT_EQ(at::WaitForWindowGone(dialog, 30000), nullptr);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  at::WaitIdle(client.MainHwnd());
  EXPECT_EQ(std::wstring(w.UserNameText()), L"你好，王五");
  EXPECT_EQ(w.LoginLinkText(), L"退出");
  EXPECT_STREQ(w.m_szAccessToken, "tok-qr");
  EXPECT_EQ(w.m_LoginInfo.userId, 4242);
  // Logged in: the bind query runs again.
  EXPECT_TRUE(client.Recorded().Has("start:ThreadPreDataUpload"));
  const auto sent = env_.Portal().Requests(PortalPage::QrPoll);
  ASSERT_GE(sent.size(), 2u);
  EXPECT_EQ(sent[0].query.at("sid"), "sid-0001");
  EXPECT_EQ(env_.LogText().find("tok-qr"), std::string::npos);  // the token is never logged
  EXPECT_TRUE(at::SavePng(client.MainHwnd(), PngPath("client_main_logged_in.png")));
  EXPECT_TRUE(client.Exit());
}

TEST_F(QrLogin, AnExpiredCodeIsRefreshedByAClick) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  w.useRealLoginDialog = true;
  // Program time moves only as the test steps it.
  std::optional<plat::ClockHold> hold(std::in_place);
  auto polls = [&] { return env_.Portal().Requests(PortalPage::QrPoll).size(); };
  auto answer = client.SendCode(UM_LOGIN_AND_BIND);
  HWND dialog = at::WaitForWindow(L"登录", 20000);
  ASSERT_NE(dialog, nullptr);
  at::WaitIdle(dialog);  // its controls are made after the window
  auto* login = dynamic_cast<CZolviLogInDlg*>(CWnd::FromHandlePermanent(dialog));
  ASSERT_NE(login, nullptr);
  HWND picture = at::FindControl(dialog, 1290);
  ASSERT_NE(picture, nullptr);
  // A click on a valid code asks for nothing.
  at::Click(picture);
  at::WaitIdle(dialog);
  EXPECT_EQ(env_.Portal().Requests(PortalPage::QrSid).size(), 1u);
  // The first poll comes 3 s after the code shows, not before.
  plat::StepClock(2999);
  at::WaitIdle(dialog);
  EXPECT_EQ(polls(), 0u);
  plat::StepClock(1);
  ASSERT_TRUE(Eventually([&] { return polls() == 1; }));
  // The code is valid for 45 s; then the polling stops.
  plat::StepClock(45000 - 3000 - 1);
  at::WaitIdle(dialog);
  EXPECT_EQ(login->m_bExpired.load(), 0);
  plat::StepClock(1);
  at::WaitIdle(dialog);
  EXPECT_EQ(login->m_bExpired.load(), 1);
  EXPECT_EQ(login->m_bPolling.load(), 0);
  const size_t polled = polls();
  plat::StepClock(7000);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_LE(polls(), polled + 1) << "at most the poll that met the expiry";
  hold.reset();
  // A click on the expired picture fetches a new ticket and polls again.
  at::Click(picture);
  EXPECT_TRUE(Eventually([&] { return env_.Portal().Requests(PortalPage::QrSid).size() == 2; }));
  EXPECT_TRUE(Eventually([&] { return polls() > polled + 1; }));
  // Closed without a login: the caller hears of a failed login.
  at::Click(at::FindControl(dialog, 1036));
  EXPECT_EQ(at::WaitForWindowGone(dialog, 30000), nullptr);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  at::WaitIdle(client.MainHwnd());
  EXPECT_EQ(w.UserNameText(), L"当前无用户");
  EXPECT_EQ(w.m_ZolviControl.m_eState, CTRL_IDLE);  // 1553, then 1281
  EXPECT_TRUE(client.Exit());
}

// The user closes the dialog while a poll waits for the portal's answer (the program
// clock standing): the window answers meanwhile, the poll ends and the dialog goes at
// once, and the caller hears of a failed login.
TEST_F(QrLogin, AClosedDialogGoesWhileAPollIsUnderWay) {
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  auto held = Plain(PortalPages::DefaultAnswer(PortalPage::QrPoll));
  held.before = [released] { released.wait_for(std::chrono::minutes(3)); };
  env_.Portal().Script(PortalPage::QrPoll, {held});
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  w.useRealLoginDialog = true;
  {
    plat::ClockHold hold;
    auto answer = client.SendCode(UM_LOGIN_AND_BIND);
    HWND dialog = at::WaitForWindow(L"登录", 20000);
    ASSERT_NE(dialog, nullptr);
    at::WaitIdle(dialog);
    plat::StepClock(3000);
    ASSERT_TRUE(Eventually([&] { return env_.Portal().Requests(PortalPage::QrPoll).size() == 1; }))
        << "the first poll never came";
    at::Click(at::FindControl(dialog, 1036));
    EXPECT_EQ(at::WaitForWindowGone(dialog, 30000), nullptr) << "the dialog waited for the poll";
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(w.UserNameText(), L"当前无用户");
  }
  release.set_value();
  EXPECT_TRUE(client.Exit());
}

// A road makes another user current while the dialog stands (a health device's road shows
// the account its records belong to): closed with no confirmation of its own, the dialog
// is no login, and the caller hears of a failed one.
TEST_F(QrLogin, ADialogClosedWithoutItsOwnConfirmationIsNoLogin) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  std::future<LRESULT> answer;
  const HWND dialog = AskForLogin(client, answer);
  ASSERT_NE(dialog, nullptr);
  client.OnUiThread([&] {
    w.m_LoginInfo = UserLoginInfo{};
    std::strcpy(w.m_LoginInfo.userName, "health-1");
    w.m_LoginInfo.userId = 2001;
    w.m_LoginInfo.loggedIn = 1;
  });
  at::Click(at::FindControl(dialog, 1036));
  EXPECT_EQ(at::WaitForWindowGone(dialog, 30000), nullptr);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  at::WaitIdle(client.MainHwnd());
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("扫码登录失败")), std::string::npos);
  EXPECT_EQ(env_.LogText().find(plat::Utf8ToGbk("扫码登录成功")), std::string::npos) << "taken for a login";
  EXPECT_TRUE(client.Exit());
}

TEST_F(QrLogin, NoTicketShowsTheExpiredPictureAtOnce) {
  Json::Value noSid;
  noSid["sid"] = "";
  env_.Portal().Script(PortalPage::QrSid, {Plain(noSid), Plain(PortalPages::DefaultAnswer(PortalPage::QrSid))});
  ClientWindows client;
  std::future<LRESULT> answer;
  const HWND dialog = AskForLogin(client, answer);
  ASSERT_NE(dialog, nullptr);
  plat::SleepProgramMs(7000);
  EXPECT_TRUE(env_.Portal().Requests(PortalPage::QrPoll).empty());
  EXPECT_TRUE(at::SavePng(dialog, PngPath("client_login_expired.png")));
  // The expired picture's click tries again, and this time a code shows.
  at::Click(at::FindControl(dialog, 1290));
  EXPECT_TRUE(Eventually([&] { return env_.Portal().Requests(PortalPage::QrSid).size() == 2; }));
  EXPECT_TRUE(Eventually([&] { return std::filesystem::exists(env_.LogFolder() / "LoginQR.png"); }));
  PostMessageW(dialog, UM_DIALOG_NOTIFY, 5, 0);  // what the exit sends
  EXPECT_EQ(at::WaitForWindowGone(dialog, 30000), nullptr);
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_TRUE(client.Exit());
}

}  // namespace
