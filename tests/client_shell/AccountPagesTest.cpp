// The account page and the bound-devices page in the settings window against the fake
// service: registration and binding per device kind with the result codes the page
// handles, a refused form that sends nothing, the password field, unbinding a row, and
// closing the window while a request is on its way.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <thread>

#include "HealthAnswers.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviRegisterDlgNew.h"
#include "ZolviUserCenter.h"
#include "ClientMessages.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace settingstest;
using R = CZolviRegisterDlgNew;

// The service operations of a device kind: registration (with the code request) and binding.
struct KindOps {
  // Written to the main dialog's device type before the page opens. The kinds are not consecutive,
  // so tests that pick one entry use its position in kKinds: kKinds[1] is kind 4.
  int kind;
  const char* model;
  // The code request and the registration itself share this operation, so a full registration
  // needs two scripted answers, used in order.
  const char* registerOp;
  const char* bindOp;
};
constexpr KindOps kKinds[] = {
    {1, "RX442", "strRegister_service", "strBindDing_service"},
    {4, "QM26X", "BloodRegister_service", "BloodBind_service"},
    {5, "LN10A", "GlucoseRegister", "GlucoseBind"},
    {6, "HN20A", "WeightRegister_service", "WeightBind_service"},
};

fake::Answer Result(const std::string& code, const std::string& message) {
  return fake::OutText(fake::CodeAnswer(code, message));
}

// A test scripts the service, opens the page through OpenAccountPage, works its controls from the
// test thread and then checks notices, fields and sent payloads. Scripted answers are set before
// the page opens and survive the clearing of old requests there.
class AccountPages : public ::testing::Test {
 protected:
  // Runs once per suite, and also for UserCentre, which inherits it.
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override { SkipFadeIn(client_); }
  void TearDown() override {
    // The window goes before the port is emptied, so no open page loses its device. The port lives
    // in the global application object and would otherwise outlast the test.
    session_.reset();
    client_.OnUiThread([] { theApp.g_GixPort = L""; });
  }

  // A device of `kind` on a serial port, as the device road leaves it, and the account tab.
  HWND OpenAccountPage(const KindOps& k) {
    // The main dialog's fields are written on the thread that owns the dialog, not on the test's.
    client_.OnUiThread([&] {
      CTrelm_NewDlg& main = client_.Main();
      theApp.g_GixPort = L"COM7";
      main.m_iDeviceType = k.kind;
      std::snprintf(main.m_MachineInfo.model, sizeof main.m_MachineInfo.model, "%s", k.model);
      std::snprintf(main.m_MachineInfo.productionDate, sizeof main.m_MachineInfo.productionDate, "2015/03/04");
    });
    // From here on, Sent() counts only what this page sends. Scripts stay untouched, which is why
    // callers may set them first.
    env_.Service().ClearRequests();
    // The new session is built before the assignment releases the old one. A test that leaves its
    // window open therefore resets session_ before it opens another page; after a successful bind
    // the old window has already closed.
    session_ = std::make_unique<SettingsSession>(client_, 0, 0);
    HWND page = session_->Page(0);
    at::WaitIdle(page);
    return page;
  }
  // Looks up the object already attached to the window instead of making a temporary wrapper. The
  // cast is unchecked, so the handle must be that of an account page.
  R* Page(HWND page) { return static_cast<R*>(CWnd::FromHandlePermanent(page)); }
  // The page's worker has ended and the page has handled what it was told.
  void Settled(HWND page) {
    // The order matters: waiting for idle first could return before the worker posts its result,
    // and the checks that follow would then read the page too early.
    EXPECT_TRUE(Eventually([] { return R::g_bRegisterBusy.load() == 0; }));
    at::WaitIdle(page);
  }
  void Bind(HWND page, const std::wstring& account, const std::wstring& phone) {
    SetText(page, R::IDC_NAME, account);
    SetText(page, R::IDC_PHONE, phone);
    ClickButton(page, R::IDC_ACTION);
  }
  // The account kind "密码": the second field takes the password.
  void ChoosePassword(HWND page) {
    HWND kind = GetDlgItem(page, R::IDC_KIND);
    SendMessageW(kind, CB_SETCURSEL, 1, 0);
    // Setting the selection by message doesn't notify the parent, so the page is told of the
    // change by hand; without this it would stay in phone mode.
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(R::IDC_KIND, CBN_SELCHANGE), reinterpret_cast<LPARAM>(kind));
    at::WaitIdle(page);
  }
  void ToRegister(HWND page) {
    // The page changes mode on the button's release alone, with no press before it. The point lies
    // on the link, which TheLinkLooksHoveredOnlyUnderThePointer also uses.
    PostMessageW(page, WM_LBUTTONUP, 0, MAKELPARAM(120, 210));
    at::WaitIdle(page);
  }
  bool ClosedAfterSuccess() {
    // The second wait begins only once the window has closed. Codes are kept until ClearCodes(),
    // so a test that binds in a loop clears them each round, or the code from the previous round
    // would satisfy this wait.
    return session_->WaitClosed(kPatience * 4) && client_.Main().WaitForCode(UM_BIND_QUERY_AGAIN, 1, 60000);
  }
  std::vector<fake::SentPayload> Sent(const char* op) { return fake::SentPayloads(env_.Service(), op); }

  // Declaration order is also lifetime order: the session uses the client windows and is destroyed
  // before them, and the environment goes last.
  Environment env_;
  ClientWindows client_;
  std::unique_ptr<SettingsSession> session_;
};

TEST_F(AccountPages, BindEachKindAndTheWindowCloses) {
  for (const KindOps& k : kKinds) {
    SCOPED_TRACE(k.kind);
    env_.Service().Script(k.bindOp, {Result("0000", "绑定成功")});
    client_.Main().ClearCodes();
    HWND page = OpenAccountPage(k);
    EXPECT_EQ(TextOf(page, R::IDC_ACTION), L"绑定");
    EXPECT_EQ(TextOf(page, R::IDC_NAME), L"请输入用户名或昵称");
    // Chooses the second user of the blood pressure monitor, which must arrive in the request as
    // bloodusernum "2".
    if (k.kind == 4) ClickButton(page, R::IDC_USER2_2);
    Bind(page, L"walker", L"13800138000");
    EXPECT_TRUE(ClosedAfterSuccess());
    const auto sent = Sent(k.bindOp);
    ASSERT_EQ(sent.size(), 1u);
    // The phone number travels in the field named password, as Base64 of its code page bytes:
    // 13800138000 becomes MTM4MDAxMzgwMDA=. The bindtype tells the service how to read it: "1" for
    // a phone number here, "2" for a password in the password test.
    EXPECT_EQ(sent[0].Get("password"), fake::Base64Gbk("13800138000"));
    EXPECT_EQ(sent[0].Get("bindtype"), "1");
    if (k.kind == 4) { EXPECT_EQ(sent[0].Get("bloodusernum"), "2"); }
    client_.OnUiThread([&] { EXPECT_EQ(client_.Main().m_ZolviControl.GetCurrentState(), CTRL_IDLE); });
  }
}

TEST_F(AccountPages, PedometerBindRefusalsAndTheirNextSteps) {
  struct Case {
    const char* code;
    const char* message;
    std::wstring notice;  // the service's message, or the page's own text
    bool nameKept, phoneKept;
  };
  // The code decides what the user must type again: 3012 and 3017 drop both fields, 3016 only the
  // phone, and 3004 neither. An unknown code such as 1234 keeps both too, but its message "x" is
  // replaced by the page's own busy text.
  const Case cases[] = {
      {"3012", "账号不存在", L"账号不存在", false, false},
      {"3016", "手机号不匹配", L"手机号不匹配", true, false},
      {"3017", "账号已停用", L"账号已停用", false, false},
      {"3004", "设备已绑定", L"设备已绑定", true, true},
      {"1234", "x", L"服务器繁忙，请稍后重试。", true, true},
  };
  // One page serves all the cases; Bind() fills both fields again each round, so a field dropped
  // by one case doesn't disturb the next.
  HWND page = OpenAccountPage(kKinds[0]);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    env_.Service().Script(kKinds[0].bindOp, {Result(c.code, c.message)});
    Bind(page, L"walker", L"13800138000");
    EXPECT_TRUE(AnswerNotice(c.notice));
    Settled(page);
    // A dropped field only has to differ from what was typed; what it shows instead is left open.
    EXPECT_EQ(TextOf(page, R::IDC_NAME) == L"walker", c.nameKept);
    EXPECT_EQ(TextOf(page, R::IDC_PHONE) == L"13800138000", c.phoneKept);
    EXPECT_TRUE(IsWindow(session_->Window()));
  }
}

TEST_F(AccountPages, PedometerAccountWithDataAsksTheUser) {
  // 3010: "是" means the old pedometer is needed; nothing more is sent.
  env_.Service().Script(kKinds[0].bindOp, {Result("3010", "该账号已有数据")});
  HWND page = OpenAccountPage(kKinds[0]);
  Bind(page, L"walker", L"13800138000");
  EXPECT_TRUE(AnswerNotice(L"该账号已有数据"));
  EXPECT_TRUE(AnswerNotice(L"请连接旧计步器"));
  Settled(page);
  EXPECT_EQ(Sent(kKinds[0].bindOp).size(), 1u);
  // 3011: "是" binds with "overlap" and succeeds.
  env_.Service().Script(kKinds[0].bindOp, {Result("3011", "是否合并数据"), Result("0000", "")});
  Bind(page, L"walker", L"13800138000");
  EXPECT_TRUE(AnswerNotice(L"是否合并数据"));
  EXPECT_TRUE(ClosedAfterSuccess());
  const auto sent = Sent(kKinds[0].bindOp);
  // Requests are not cleared between the two halves of the test: the first is the one answered
  // 3010, the second the one answered 3011, and the third the repeat after the user agreed to
  // merge.
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[2].Get("bindFlag"), "overlap");
}

TEST_F(AccountPages, HealthKindsBindRefusals) {
  struct Case {
    int kindIndex;
    const char* code;
    std::wstring notice;
    bool nameKept;
  };
  // The codes depend on the device: 3010 keeps the account on a monitor, while on a pedometer it
  // asks about the old device. For 2002 the page shows its own text, although the service is
  // scripted with the same message as in the other rows.
  const Case cases[] = {
      {1, "3010", L"密码错误", true},  {1, "9999", L"密码错误", false},
      {2, "2002", L"手机号码尚未验证，请登录Zolvi网验证。", false}, {2, "2004", L"密码错误", true},
      {3, "3001", L"密码错误", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    const KindOps& k = kKinds[c.kindIndex];
    env_.Service().Script(k.bindOp, {Result(c.code, "密码错误")});
    HWND page = OpenAccountPage(k);
    Bind(page, L"walker", L"13800138000");
    EXPECT_TRUE(AnswerNotice(c.notice));
    Settled(page);
    EXPECT_EQ(TextOf(page, R::IDC_NAME) == L"walker", c.nameKept);
    EXPECT_EQ(TextOf(page, R::IDC_PHONE), L"");
    EXPECT_TRUE(IsWindow(session_->Window()));
    // A refusal leaves the window open, so it is closed here before the next round opens its own.
    session_.reset();
  }
}

TEST_F(AccountPages, RegisterEachKindWithACode) {
  for (const KindOps& k : kKinds) {
    SCOPED_TRACE(k.kind);
    env_.Service().Script(k.registerOp, {Result("0000", "验证码已发送"), Result("0000", "注册成功")});
    client_.Main().ClearCodes();
    HWND page = OpenAccountPage(k);
    ToRegister(page);
    EXPECT_EQ(TextOf(page, R::IDC_ACTION), L"注册+绑定");
    SetText(page, R::IDC_NAME, L"张三丰");
    SetText(page, R::IDC_PHONE, L"13800138000");
    at::WaitIdle(page);
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, R::IDC_SEND_CODE)));
    // Each second of the countdown shows only until the next: the clock moves as stepped.
    std::optional<plat::ClockHold> hold(std::in_place);
    ClickButton(page, R::IDC_SEND_CODE);
    EXPECT_TRUE(AnswerNotice(L"验证码已发送"));
    Settled(page);
    // Once the code is on its way the code field opens and the nickname is locked, so the
    // registration can't carry another name than the code request did.
    EXPECT_TRUE(IsWindowEnabled(GetDlgItem(page, R::IDC_CODE)));
    EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, R::IDC_NAME)));
    if (k.kind == 1) {
      // The countdown shows on the button from its first tick.
      plat::StepClock(1000);
      at::WaitIdle(page);
      // The first tick writes 60 and the second 59, so the label is one behind the seconds that
      // have passed: after two steps of 1000 ms it reads 59.
      EXPECT_EQ(TextOf(page, R::IDC_SEND_CODE), L"60秒");
      plat::StepClock(1000);
      at::WaitIdle(page);
      EXPECT_EQ(TextOf(page, R::IDC_SEND_CODE), L"59秒");
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(page, R::IDC_SEND_CODE)));
    }
    // The clock runs again before the form is submitted, since the waits up to the window's
    // closing need time to pass. On an early return the optional's destructor releases it.
    hold.reset();
    SetText(page, R::IDC_CODE, L"123456");
    ClickButton(page, R::IDC_ACTION);
    EXPECT_TRUE(ClosedAfterSuccess());
    const auto sent = Sent(k.registerOp);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].Get("authcode"), "123456");
    EXPECT_EQ(sent[1].Get("mobile"), fake::Base64Gbk("13800138000"));
  }
}

TEST_F(AccountPages, RegistrationRefusals) {
  // The code request: 3014 marks the nickname, which then fails at once.
  env_.Service().Script(kKinds[0].registerOp, {Result("3014", "昵称已存在")});
  HWND page = OpenAccountPage(kKinds[0]);
  ToRegister(page);
  SetText(page, R::IDC_NAME, L"walker");
  SetText(page, R::IDC_PHONE, L"13800138000");
  ClickButton(page, R::IDC_SEND_CODE);
  Settled(page);
  EXPECT_EQ(TextOf(page, R::IDC_NAME_MSG), L"仅支持汉字、字母、数字及“_”组合。");
  // The page remembers the refused nickname, the counterpart of the third argument of NameLeft()
  // in the form rules. That is why the field shows the message about characters although "walker"
  // is well formed.
  client_.OnUiThread([&] { EXPECT_EQ(Page(page)->m_strRejectedNick, L"walker"); });
  // Registration: 3002 is named by the service, anything else is the page's busy text.
  env_.Service().Script(kKinds[0].registerOp, {Result("3002", "验证码错误"), Result("5555", "x")});
  // Another name is needed here, because the remembered one would be refused on the page and the
  // scripted 3002 never fetched.
  SetText(page, R::IDC_NAME, L"walker2");
  SetText(page, R::IDC_PHONE, L"13800138000");
  SetText(page, R::IDC_CODE, L"123456");
  ClickButton(page, R::IDC_ACTION);
  EXPECT_TRUE(AnswerNotice(L"验证码错误"));
  Settled(page);
  // The code field took the focus, which empties it: without a code nothing is sent.
  EXPECT_EQ(TextOf(page, R::IDC_CODE), L"");
  ClickButton(page, R::IDC_ACTION);
  Settled(page);
  EXPECT_EQ(TextOf(page, R::IDC_CODE_MSG), L"验证码不能为空，请输入验证码。");
  // The code request and the first registration make two. The press without a code used up no
  // answer, so 5555 is still waiting for the next press.
  EXPECT_EQ(Sent(kKinds[0].registerOp).size(), 2u);
  SetText(page, R::IDC_CODE, L"654321");
  ClickButton(page, R::IDC_ACTION);
  EXPECT_TRUE(AnswerNotice(L"服务器繁忙，请稍后重试。"));
}

TEST_F(AccountPages, RefusedFormSendsNothing) {
  HWND page = OpenAccountPage(kKinds[1]);
  // The account was never filled: the hint is still in the field.
  Bind(page, L"请输入用户名或昵称", L"13800138000");
  // With nothing sent no worker starts, so this mostly lets the page finish writing its message.
  Settled(page);
  EXPECT_EQ(TextOf(page, R::IDC_NAME_MSG), L"账号不能为空，请输入账号。");
  // A number of 10 digits.
  Bind(page, L"walker", L"1380013800");
  Settled(page);
  EXPECT_TRUE(Sent(kKinds[1].bindOp).empty());
  EXPECT_EQ(R::g_bRegisterBusy.load(), 0);
}

TEST_F(AccountPages, PasswordFieldShowsDotsAndThePasswordIsNeverLogged) {
  env_.Service().Script(kKinds[2].bindOp, {Result("2001", "密码错误")});
  HWND page = OpenAccountPage(kKinds[2]);
  ChoosePassword(page);
  SetText(page, R::IDC_NAME, L"walker");
  SetText(page, R::IDC_PHONE, L"Secret-pw-77");
  at::WaitIdle(page);
  // The password shows as one dot per character (looked at in the picture).
  ASSERT_TRUE(at::SavePng(session_->Window(), PngPath("trelm_account_password.png")));
  ClickButton(page, R::IDC_ACTION);
  EXPECT_TRUE(AnswerNotice(L"密码错误"));
  const auto sent = Sent(kKinds[2].bindOp);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Get("password"), fake::Base64Gbk("Secret-pw-77"));
  EXPECT_EQ(sent[0].Get("bindtype"), "2");
  // The log is searched for the password as typed and in its encoded form, since the encoded text
  // gives the password away just as well.
  EXPECT_EQ(env_.LogText().find("Secret-pw-77"), std::string::npos);
  EXPECT_EQ(env_.LogText().find(fake::Base64Gbk("Secret-pw-77")), std::string::npos);
}

// A password goes to the service whole, up to the 255 bytes the service client takes,
// and the field takes no more: a 70-character password is not cut short, a longer one
// stops where the service would stop reading it.
TEST_F(AccountPages, APasswordGoesWholeUpToWhatTheServiceTakes) {
  std::wstring seventy;
  // Each run of 26 starts 6 letters further on, so the text doesn't simply repeat: index 25 is Z,
  // index 26 is G and the last, 69, is ^. A cut or shifted password can't pass for the whole one.
  for (int i = 0; i < 70; ++i) seventy += static_cast<wchar_t>(L'A' + i % 26 + (i / 26) * 6);
  const std::wstring ascii(300, L'k');
  const std::wstring chinese(200, L'密');  // two bytes each in the ANSI code page
  struct Case {
    const char* name;
    // What the edit field keeps of the typed text under the limit of 255 bytes. For the Chinese
    // text 127 characters make 254 bytes, and one more would make 256, so the cut falls between
    // characters and one byte stays unused.
    std::wstring typed, kept;
  } cases[] = {
      {"70 characters", seventy, seventy},
      {"300 bytes", ascii, ascii.substr(0, 255)},
      {"400 bytes of Chinese", chinese, chinese.substr(0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    env_.Service().Script(kKinds[0].bindOp, {Result("3016", "密码错误")});
    HWND page = OpenAccountPage(kKinds[0]);
    ChoosePassword(page);
    SetText(page, R::IDC_NAME, L"walker");
    SetText(page, R::IDC_PHONE, c.typed);
    at::WaitIdle(page);
    // Checked before the button is pressed: the limit already applies in the field, so the user
    // sees exactly what will be sent.
    EXPECT_EQ(TextOf(page, R::IDC_PHONE), c.kept);
    ClickButton(page, R::IDC_ACTION);
    EXPECT_TRUE(AnswerNotice(L"密码错误"));
    Settled(page);
    const auto sent = Sent(kKinds[0].bindOp);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Get("password"), fake::Base64Gbk(plat::WideToUtf8(c.kept)));
    session_.reset();
  }
}

TEST_F(AccountPages, ClosingTheWindowWhileARequestRuns) {
  env_.Service().SetStallTime(std::chrono::milliseconds(3000));
  for (const KindOps& k : kKinds) {
    SCOPED_TRACE(k.kind);
    fake::Answer stall;
    stall.kind = fake::AnswerKind::Stall;
    env_.Service().Script(k.bindOp, {stall});
    HWND page = OpenAccountPage(k);
    Bind(page, L"walker", L"13800138000");
    // Closing any earlier could catch the page before its request is out, and the test would no
    // longer cover a worker that is waiting for an answer.
    ASSERT_TRUE(Eventually([&] { return Sent(k.bindOp).size() == 1; }));
    PostMessageW(session_->Window(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(session_->WaitClosed(kPatience * 4));
    // The flag is read right after this without waiting, so the page must have ended its worker by
    // the time the session is gone.
    session_.reset();
    // The worker ended with the page.
    EXPECT_EQ(R::g_bRegisterBusy.load(), 0);
  }
}

TEST_F(AccountPages, PagesOfEachFamilyAsPictures) {
  const char* names[] = {"trelm_account_pedometer.png", "trelm_account_monitor.png", "trelm_account_glucose.png",
                         "trelm_account_scale.png"};
  for (int i = 0; i < 4; ++i) {
    client_.OnUiThread([&] {
      BloodAllData& blood = client_.Main().m_BloodAllData;
      // One bound user, with number 2: the first user button must therefore read "无用户" and the
      // second the nickname, which is stored in code page bytes and shown as wide text.
      blood.m_iBindCount = 1;
      blood.m_BindInfo[0].usernum = 2;
      std::strcpy(blood.m_BindInfo[0].nickname, "\xC0\xEE\xCB\xC4");  // 李四
    });
    HWND page = OpenAccountPage(kKinds[i]);
    if (i == 1) {
      EXPECT_EQ(TextOf(page, 1128), L"无用户");
      EXPECT_EQ(TextOf(page, 1129), L"李四");
      EXPECT_TRUE(Shown(page, 1124));
    }
    if (i == 3) { EXPECT_TRUE(Shown(page, 1231)); }
    EXPECT_FALSE(Shown(page, R::IDC_CODE));
    ASSERT_TRUE(at::SavePng(session_->Window(), PngPath(names[i])));
    if (i == 0) {
      ToRegister(page);
      EXPECT_TRUE(Shown(page, R::IDC_CODE));
      EXPECT_TRUE(Shown(page, R::IDC_PROVINCE));
      ASSERT_TRUE(at::SavePng(session_->Window(), PngPath("trelm_account_register.png")));
    }
    session_.reset();
  }
}

// The link to the other mode has its hover look only while the pointer is on it, wherever
// the pointer goes from it: elsewhere on the page, onto a control, off the window.
TEST_F(AccountPages, TheLinkLooksHoveredOnlyUnderThePointer) {
  HWND page = OpenAccountPage(kKinds[0]);
  R* account = Page(page);
  auto hovered = [&] {
    int now = -1;
    // The flag belongs to the page and is read on its thread. The starting value -1 is neither of
    // the two expected answers, so a read that didn't happen can't pass.
    client_.OnUiThread([&] { now = account->m_bLinkHover; });
    return now;
  };
  struct Away {
    const char* name;
    HWND window;
    POINT at;
  };
  // Points are relative to the window in the same row. Over a child control the mouse messages go
  // to that control and not to the page, so the page can't rely on its own mouse moves to notice
  // that the pointer left the link.
  const Away aways[] = {
      {"the page's corner", page, {400, 236}},
      {"the bind button", GetDlgItem(page, R::IDC_ACTION), {10, 10}},
      {"the account edit", GetDlgItem(page, R::IDC_NAME), {10, 10}},
      {"off the window", page, {-3000, -3000}},
  };
  for (const Away& away : aways) {
    SCOPED_TRACE(away.name);
    at::MouseMove(page, POINT{120, 212});  // on the link, in either mode
    at::WaitIdle(page);
    // Without the hover look being on first, the check for 0 below would pass without proving
    // anything.
    ASSERT_EQ(hovered(), 1);
    at::MouseMove(away.window, away.at);
    at::WaitIdle(page);
    EXPECT_EQ(hovered(), 0);
  }
}

// --- the bound devices ---------------------------------------------------------------

MachineBindInfo Device(const char* model, const char* kind, const char* date, bool connected, int user, int users) {
  MachineBindInfo d;
  std::snprintf(d.devicename, sizeof d.devicename, "%s", model);
  std::snprintf(d.pcname, sizeof d.pcname, "%s", kind);
  std::snprintf(d.bindtime2, sizeof d.bindtime2, "%s", date);
  std::snprintf(d.deviceserial, sizeof d.deviceserial, "SN-%s", model);
  d.isCurrentDevice = connected;
  // The user number shows in the row when a device has several users: 2 of 2 gives "用户Ⅱ" in
  // RowsAndWidth, while 1 of 1 shows the model alone.
  d.usernum = user;
  d.membernum = users;
  d.userid = 42;
  return d;
}

// Inherits the windows, the teardown and the request helpers, and opens the device tab in place of
// the account tab. Row 0 is the connected monitor, row 1 a pedometer, and further rows are glucose
// meters.
class UserCentre : public AccountPages {
 protected:
  HWND OpenDevices(int count) {
    client_.OnUiThread([&] {
      CTrelm_NewDlg& main = client_.Main();
      theApp.g_GixPort = L"COM7";
      main.m_iDeviceType = 4;
      std::strcpy(main.m_szAccessToken, "token-of-test");
      // RowsAndWidth opens the page twice against the same main dialog, so the list must start
      // empty each time.
      main.m_vecBindInfo.clear();
      main.m_vecBindInfo.push_back(Device("QM26X", "\xD1\xAA\xD1\xB9\xBC\xC6", "2020/01/02 08:00", true, 2, 2));
      // The device kind "x" is deliberately no real name: the unbind question still says
      // "RX442计步器", so its wording comes from the model and not from this field.
      main.m_vecBindInfo.push_back(Device("RX442B", "x", "2021/03/04 09:30", false, 1, 1));
      // Two rows are already there, so a count of 6 adds four; a count below 2 still gives two
      // rows.
      for (int i = 2; i < count; ++i) main.m_vecBindInfo.push_back(Device("LN10A", "", "2022/05/06 10:00", false, 1, 1));
    });
    env_.Service().ClearRequests();
    session_ = std::make_unique<SettingsSession>(client_, 4, 0);
    session_->SelectTab(2);
    HWND page = session_->Page(2);
    at::WaitIdle(page);
    return page;
  }
  int Rows(HWND page) { return static_cast<int>(SendMessageW(GetDlgItem(page, 1100), LVM_GETITEMCOUNT, 0, 0)); }
  std::wstring Cell(HWND page, int row, int column) {
    wchar_t text[128] = {};
    LVITEMW item{};
    item.iSubItem = column;
    item.pszText = text;
    // Must match the size of the local buffer, as the list writes up to this many characters into
    // it. The text is copied into the returned string before the buffer goes.
    item.cchTextMax = 128;
    SendMessageW(GetDlgItem(page, 1100), LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
    return text;
  }
};

TEST_F(UserCentre, RowsAndWidth) {
  HWND page = OpenDevices(6);
  EXPECT_EQ(Rows(page), 6);
  RECT r;
  GetWindowRect(GetDlgItem(page, 1100), &r);
  EXPECT_EQ(r.right - r.left, 393);
  EXPECT_EQ(Cell(page, 0, 1), L"QM26X(已连接) 用户Ⅱ");
  EXPECT_EQ(Cell(page, 1, 1), L"RX442B");
  EXPECT_EQ(Cell(page, 1, 2), L"2021/03/04 09:30");
  ASSERT_TRUE(at::SavePng(session_->Window(), PngPath("trelm_user_centre.png")));
  session_.reset();
  page = OpenDevices(5);
  GetWindowRect(GetDlgItem(page, 1100), &r);
  // The list is 12 pixels narrower with five rows than with six (381 against 393), so the width
  // changes between these two counts.
  EXPECT_EQ(r.right - r.left, 381);
}

TEST_F(UserCentre, UnbindRemovesTheRow) {
  env_.Service().Script("BloodRemoveDevice", {Result("0000", "")});
  HWND page = OpenDevices(3);
  // Cancelling the question sends nothing.
  PostMessageW(page, CZolviUserCenter::kRowButtonMessage, 1, 3);
  NoticeView question = WaitForNotice(L"您确认解除与RX442计步器的绑定关系吗？");
  ASSERT_NE(question.hwnd, nullptr);
  // Control 1036 declines the question. The scripted answer stays unused and serves the second
  // press.
  at::Click(GetDlgItem(question.hwnd, 1036));
  at::WaitForWindowGone(question.hwnd, kPatience);
  // The next press is taken once the first unbind has ended.
  EXPECT_TRUE(Eventually([] { return CZolviUserCenter::g_bUnbindBusy.load() == 0; }));
  EXPECT_TRUE(fake::SentPayloads(env_.Service(), "BloodRemoveDevice").empty());

  PostMessageW(page, CZolviUserCenter::kRowButtonMessage, 1, 3);
  EXPECT_TRUE(AnswerNotice(L"您确认解除与RX442计步器的绑定关系吗？"));
  EXPECT_TRUE(AnswerNotice(L"解除绑定成功"));
  // The row goes only after the success notice has been answered, so the count is polled instead
  // of read once.
  EXPECT_TRUE(Eventually([&] { return Rows(page) == 2; }));
  client_.OnUiThread([&] {
    ASSERT_EQ(client_.Main().m_vecBindInfo.size(), 2u);
    // The last device has moved up from index 2 to 1, so the main dialog's list shrinks together
    // with the rows on the page.
    EXPECT_STREQ(client_.Main().m_vecBindInfo[1].devicename, "LN10A");
  });
  const auto sent = fake::SentPayloads(env_.Service(), "BloodRemoveDevice");
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].Get("accessToken"), "token-of-test");
  EXPECT_TRUE(IsWindow(session_->Window()));
}

TEST_F(UserCentre, UnbindingTheConnectedDeviceClosesTheWindow) {
  env_.Service().Script("BloodRemoveDevice", {Result("0000", "")});
  // ClosedAfterSuccess() waits for a code sent to the main window, so older codes must be gone
  // first.
  client_.Main().ClearCodes();
  HWND page = OpenDevices(2);
  PostMessageW(page, CZolviUserCenter::kRowButtonMessage, 0, 3);
  EXPECT_TRUE(AnswerNotice(L"您确认解除与QM26X血压计的绑定关系吗？"));
  EXPECT_TRUE(AnswerNotice(L"解除绑定成功"));
  EXPECT_TRUE(ClosedAfterSuccess());
  client_.OnUiThread([&] {
    CTrelm_NewDlg& main = client_.Main();
    ASSERT_EQ(main.m_vecBindInfo.size(), 2u);  // the entry stays, emptied
    EXPECT_STREQ(main.m_vecBindInfo[0].devicename, "");
    // Losing the connected device leaves the main window without a user, unlike the unbinding of
    // another row, which leaves even the settings window open.
    EXPECT_EQ(main.m_ZolviControl.GetCurrentState(), CTRL_NO_USER);
  });
}

TEST_F(UserCentre, RefusalAndClosingMidRequest) {
  env_.Service().Script("BloodRemoveDevice", {Result("3001", "")});
  HWND page = OpenDevices(3);
  PostMessageW(page, CZolviUserCenter::kRowButtonMessage, 2, 3);
  EXPECT_TRUE(AnswerNotice(L"您确认解除与LN10A血糖仪的绑定关系吗？"));
  EXPECT_TRUE(AnswerNotice(L"解绑失败，请稍后再试。"));
  EXPECT_TRUE(Eventually([] { return CZolviUserCenter::g_bUnbindBusy.load() == 0; }));
  // A refused unbind keeps the row; the service's empty message is replaced by the page's own
  // text.
  EXPECT_EQ(Rows(page), 3);

  env_.Service().SetStallTime(std::chrono::milliseconds(3000));
  fake::Answer stall;
  stall.kind = fake::AnswerKind::Stall;
  env_.Service().Script("BloodRemoveDevice", {stall});
  // Without this the refused request from above would already count as one, and the window could
  // be closed before the stalled request is out.
  env_.Service().ClearRequests();
  PostMessageW(page, CZolviUserCenter::kRowButtonMessage, 2, 3);
  EXPECT_TRUE(AnswerNotice(L"您确认解除与LN10A血糖仪的绑定关系吗？"));
  ASSERT_TRUE(Eventually([&] { return Sent("BloodRemoveDevice").size() == 1; }));
  PostMessageW(session_->Window(), WM_CLOSE, 0, 0);
  EXPECT_TRUE(session_->WaitClosed(kPatience * 4));
  session_.reset();
  EXPECT_EQ(CZolviUserCenter::g_bUnbindBusy.load(), 0);
}

}  // namespace
