// The scale users page against the scale's HID double: the slots named from the bind
// answers, the profile of the chosen slot, the range hints, and the write of a profile to
// the scale (nothing read from it, nothing sent to the service).
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

#include "BtAdapterSim.h"
#include "HealthBtDevice.h"
#include "SettingsAnswers.h"
#include "TrelmApp.h"
#include "SettingsTestSupport.h"
#include "ZolviWeightSetDlg.h"
#include "platform/win/Clock.h"
#include "testkit/sim/health_hid/HealthHidDouble.h"

namespace {

using namespace settingstest;
using W = CZolviWeightSetDlg;

class ScalePage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    scale_.Start(client_);
    // Users 2 and 3 bound; four profiles known from the upload.
    client_.OnUiThread([&] {
      WeightAllData& w = client_.Main().m_WeightAllData;
      w.m_iBindCount = 2;
      w.m_BindInfo[0].usernum = 3;
      std::strcpy(w.m_BindInfo[0].nickname, "\xD5\xC5\xC8\xFD");  // 张三 in GBK
      w.m_BindInfo[1].usernum = 2;
      std::strcpy(w.m_BindInfo[1].nickname, "\xC0\xEE\xCB\xC4");  // 李四 in GBK
      w.m_Users[0] = {1, 170, 30};
      w.m_Users[1] = {0, 158, 45};
      w.m_Users[2] = {1, 181, 62};
      w.m_Users[3] = {0, 120, 10};
    });
    env_.Service().ClearRequests();
    scale_.device->ClearRequests();
  }
  void Profile(HWND page, const wchar_t* height, const wchar_t* age) {
    SetText(page, W::IDC_HEIGHT, height);
    SetText(page, W::IDC_AGE, age);
  }
  // The settings window open on the scale users tab, the scale's log emptied.
  HWND OpenScaleTab() {
    session_ = std::make_unique<SettingsSession>(client_, 7, 0);
    session_->SelectTab(1);
    scale_.device->ClearRequests();
    return session_->Page(1);
  }
  int HintFlag(bool height) {
    int flag = -1;
    client_.OnUiThread([&] {
      auto* page = static_cast<W*>(CWnd::FromHandlePermanent(session_->Page(1)));
      flag = height ? page->m_bHeightHint : page->m_bAgeHint;
    });
    return flag;
  }

  std::optional<sim::PacedClock> paced_{std::in_place};  // see kTimeScale
  Environment env_;
  ClientWindows client_;
  HidScaleDevice scale_;
  std::unique_ptr<SettingsSession> session_;
};

TEST_F(ScalePage, SlotsNamesAndTheFirstBoundUser) {
  session_ = std::make_unique<SettingsSession>(client_, 7, 0);
  session_->SelectTab(1);
  HWND page = session_->Page(1);
  EXPECT_EQ(TextOf(page, 1196), L"无用户");
  EXPECT_EQ(TextOf(page, 1197), L"李四");
  EXPECT_EQ(TextOf(page, 1198), L"张三");
  EXPECT_EQ(TextOf(page, 1199), L"无用户");
  // User 2 is chosen: her profile shows, female.
  EXPECT_EQ(TextOf(page, W::IDC_HEIGHT), L"158");
  EXPECT_EQ(TextOf(page, W::IDC_AGE), L"45");
  client_.OnUiThread([&] {
    auto* p = static_cast<W*>(CWnd::FromHandlePermanent(page));
    EXPECT_EQ(p->m_nUser, 2);
    EXPECT_EQ(p->m_nSex, 0);
  });
  ASSERT_TRUE(at::SavePng(session_->Window(), PngPath("trelm_settings_scale.png")));
  ClickButton(page, W::IDC_USER3);
  EXPECT_EQ(TextOf(page, W::IDC_HEIGHT), L"181");
  EXPECT_TRUE(scale_.device->Requests().empty()) << "nothing is read from the scale";
}

TEST_F(ScalePage, NoBoundUserChoosesTheFourth) {
  client_.OnUiThread([&] { client_.Main().m_WeightAllData.m_iBindCount = 0; });
  session_ = std::make_unique<SettingsSession>(client_, 7, 0);
  EXPECT_EQ(TextOf(session_->Page(1), W::IDC_HEIGHT), L"120");
}

TEST_F(ScalePage, ProfilesWithinTheRangesAreWritten) {
  struct Case {
    const wchar_t *height, *age;
    int user;
    bool male;
    sim::HealthUser written;
  } cases[] = {
      {L"50", L"10", 2, false, {0, 10, 50}},
      {L"250", L"99", 3, true, {1, 99, 250}},
      {L"175", L"40", 1, true, {1, 40, 175}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.user);
    session_ = std::make_unique<SettingsSession>(client_, 7, 0);
    HWND page = session_->Page(1);
    session_->SelectTab(1);
    ClickButton(page, c.user == 1 ? W::IDC_USER1 : c.user == 2 ? W::IDC_USER2 : W::IDC_USER3);
    ClickButton(page, c.male ? W::IDC_MALE : W::IDC_FEMALE);
    Profile(page, c.height, c.age);
    ClickButton(page, W::IDC_OK);
    ASSERT_TRUE(session_->WaitClosed());
    const sim::HealthUser u = scale_.device->Device().User(c.user);
    EXPECT_EQ(u.height, c.written.height);
    EXPECT_EQ(u.age, c.written.age);
    EXPECT_EQ(u.sex, c.written.sex);
    client_.OnUiThread([&] {
      const PHUserData& p = client_.Main().m_WeightAllData.m_Users[c.user - 1];
      EXPECT_EQ(p.height, c.written.height);
      EXPECT_EQ(p.sex, c.written.sex);
    });
  }
  // The time-zone tab asks for the service's time when the window opens; the scale page
  // itself sends nothing.
  // (Requests without an operation are the main window's advert list and pictures.)
  for (const fake::RecordedRequest& r : env_.Service().Requests())
    if (!r.operation.empty()) {
      EXPECT_EQ(r.operation, "strTimeSet_service") << "nothing of the profile goes to the service";
    }
}

TEST_F(ScalePage, OutOfRangeTurnsTheHintRedAndWritesNothing) {
  HWND page = OpenScaleTab();
  struct Case {
    const wchar_t *height, *age;
    int heightHint, ageHint;
  } cases[] = {
      {L"49", L"30", 1, 0},
      {L"251", L"30", 1, 0},  // a second save with the height still wrong
      {L"170", L"9", 0, 1},
      {L"170", L"100", 0, 1},
      {L"49", L"100", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.age);
    Profile(page, c.height, c.age);
    ClickButton(page, W::IDC_OK);
    EXPECT_EQ(HintFlag(true), c.heightHint);
    EXPECT_EQ(HintFlag(false), c.ageHint);
    EXPECT_TRUE(IsWindow(session_->Window()));
  }
  ASSERT_TRUE(at::SavePng(session_->Window(), PngPath("trelm_settings_scale_hints.png")));
  EXPECT_TRUE(scale_.device->Requests().empty()) << "a refused profile goes nowhere";
  // Corrected values turn the hints grey and the profile goes to the scale.
  Profile(page, L"170", L"30");
  ClickButton(page, W::IDC_OK);
  ASSERT_TRUE(session_->WaitClosed());
  EXPECT_EQ(scale_.device->Device().User(2).height, 170);
}

// A height or an age that is no whole number is asked for again by the platform's own
// question, and the field gets the focus; the hints stay as they were and nothing goes
// to the scale.
TEST_F(ScalePage, AFieldThatIsNoNumberIsAskedFor) {
  HWND page = OpenScaleTab();
  struct Case {
    const wchar_t *height, *age;
    int field;
  } cases[] = {{L"abc", L"30", W::IDC_HEIGHT}, {L"170", L"三十", W::IDC_AGE}, {L"", L"30", W::IDC_HEIGHT},
               {L"170cm", L"", W::IDC_HEIGHT}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.field);
    Profile(page, c.height, c.age);
    at::Click(GetDlgItem(page, W::IDC_OK));
    HWND question = at::WaitForWindow(L"trelm", kPatience);
    ASSERT_NE(question, nullptr) << "no question";
    at::WaitIdle(question);
    EXPECT_NE(at::FindControlByText(question, L"请输入一个整数。"), nullptr);
    at::Click(at::FindControlByText(question, L"确定"));
    EXPECT_EQ(at::WaitForWindowGone(question, kPatience), nullptr);
    at::WaitIdle(page);
    HWND focus = nullptr;
    client_.OnUiThread([&] { focus = ::GetFocus(); });
    EXPECT_EQ(focus, GetDlgItem(page, c.field));
    EXPECT_EQ(HintFlag(true), 0);
    EXPECT_EQ(HintFlag(false), 0);
    EXPECT_TRUE(IsWindow(session_->Window()));
  }
  EXPECT_TRUE(scale_.device->Requests().empty()) << "a refused profile goes nowhere";
}

TEST_F(ScalePage, AScaleThatDoesNotAnswerGivesTheNotice) {
  session_ = std::make_unique<SettingsSession>(client_, 7, 0);
  session_->SelectTab(1);
  scale_.device->InjectFault(sim::HealthHidFault::Silence);
  ClickButton(session_->Page(1), W::IDC_OK);
  ASSERT_TRUE(AnswerNotice(L"设置失败，请将设备切换到计步界面后重试。"));
  EXPECT_TRUE(IsWindow(session_->Window()));
}

// Behind the Bluetooth adapter: the profile goes over the link; an adapter that answers
// for a scale that is gone hands the lost link to the main window without a notice.
TEST_F(ScalePage, BehindTheAdapter) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtScaleDevice bt;
  bt.Start(client_);
  sim::HealthDevice& scale = bt.device->Device();
  {
    session_ = std::make_unique<SettingsSession>(client_, 7, 0);
    session_->SelectTab(1);
    HWND page = session_->Page(1);
    Profile(page, L"250", L"99");
    ClickButton(page, W::IDC_OK);
    ASSERT_TRUE(session_->WaitClosed());
    EXPECT_EQ(scale.User(2).height, 250);
    EXPECT_EQ(scale.User(2).age, 99);
  }
  session_ = std::make_unique<SettingsSession>(client_, 7, 0);
  session_->SelectTab(1);
  bt.adapter->InjectFault(sim::BtFault::LinkLost);
  ClickButton(session_->Page(1), W::IDC_OK);
  EXPECT_TRUE(WaitForLinkDropped(client_)) << "code 1531 with -1 dropped the link";
  // The main window tells of the lost link and closes the settings window, which goes
  // once that notice has been answered (the page's click waits inside it); the page has
  // added no notice of its own.
  ASSERT_TRUE(AnswerNotice(kLinkDroppedNotice));
  ASSERT_TRUE(session_->WaitClosed());
  EXPECT_EQ(WaitForNotice(L"设置失败，请将设备切换到计步界面后重试。", 300).hwnd, nullptr);
}

}  // namespace
