// The feedback dialog against the fake portal: the checks that keep it open, and the
// report of type 2 with the contact, the comment and the newest lines of the merged log.
#include <gtest/gtest.h>

#include <fstream>

#include "SettingsTestSupport.h"
#include "ZolviSuggestionsDlg.h"
#include "platform/win/Clock.h"

namespace {

using namespace settingstest;
using F = CZolviSuggestionsDlg;

class Feedback : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    std::filesystem::create_directories(env_.LogFolder());
    std::ofstream log(env_.LogFolder() / "trelmNewAllLog.txt", std::ios::binary);
    for (int i = 1; i <= 1200; ++i) log << "step " << i << "\n";
    log << "<xml>secret</xml>\n";
  }
  HWND Open() {
    AbnormalReportInfo info;
    info.userId = 77;
    info.userName = L"walker";
    info.appName = L"DIVivezi";
    info.appVersion = L"6.5.3";
    modal_ = client_.PostToUiThread([this, info] {
      F dialog(&client_.Main(), &info);
      result_ = dialog.DoModal();
    });
    HWND window = at::WaitForWindow(L"意见反馈", kPatience);
    if (window) at::WaitIdle(window);
    return window;
  }
  bool Ended() { return modal_.wait_for(std::chrono::milliseconds(kPatience)) == std::future_status::ready; }

  Environment env_;
  ClientWindows client_;
  std::future<void> modal_;
  INT_PTR result_ = -1;
};

TEST_F(Feedback, ChecksKeepTheDialogOpen) {
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(SaveOpaquePng(dialog, "trelm_feedback.png"));
  // The hint was never replaced: no comment.
  ClickButton(dialog, F::IDC_SUBMIT);
  EXPECT_TRUE(AnswerNotice(L"请输入反馈意见"));
  SetText(dialog, F::IDC_COMMENT, L"计步很准");
  client_.OnUiThread([&] { static_cast<F*>(CWnd::FromHandlePermanent(dialog))->m_bContentPlaceholder = 0; });
  HWND kind = GetDlgItem(dialog, F::IDC_KIND);
  SendMessageW(kind, CB_SETCURSEL, 2, 0);
  SetText(dialog, F::IDC_CONTACT, L"12345");
  ClickButton(dialog, F::IDC_SUBMIT);
  EXPECT_TRUE(AnswerNotice(L"请输入正确的邮箱/QQ/手机号"));
  EXPECT_TRUE(IsWindow(dialog));
  EXPECT_TRUE(env_.Portal().Requests(fake::PortalPage::Abnormal).empty());
  ClickButton(dialog, F::IDC_CLOSE);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(result_, IDCANCEL);
}

TEST_F(Feedback, SubmitSendsTheReport) {
  HWND dialog = Open();
  ASSERT_NE(dialog, nullptr);
  // Filled in as a user does: a click into a field takes its hint away, then the typing.
  // The picture is taken once the dialog has painted what was typed.
  const std::pair<int, const wchar_t*> typed[] = {{F::IDC_COMMENT, L"计步很准"}, {F::IDC_CONTACT, L"walker@example.cn"}};
  for (const auto& [id, text] : typed) {
    HWND field = GetDlgItem(dialog, id);
    at::Click(field);
    at::Type(field, text);
  }
  ASSERT_TRUE(at::WaitIdle(dialog));
  EXPECT_EQ(TextOf(dialog, F::IDC_CONTACT), L"walker@example.cn");
  ASSERT_TRUE(at::SavePng(dialog, PngPath("trelm_feedback_filled.png")));
  ClickButton(dialog, F::IDC_SUBMIT);
  EXPECT_TRUE(Ended());
  EXPECT_EQ(result_, IDOK);
  Eventually([&] { return !env_.Portal().Requests(fake::PortalPage::Abnormal).empty(); });
  const auto sent = env_.Portal().Requests(fake::PortalPage::Abnormal);
  ASSERT_EQ(sent.size(), 1u);
  const std::string& body = sent[0].body;
  EXPECT_EQ(body.rfind("?&userid=77&username=walker&appname=DIVivezi&appversion=6.5.3&abnormal=", 0), 0u);
  EXPECT_NE(body.find("联系方式:  walker@example.cn(邮箱)<br>内容:  计步很准<br>"), std::string::npos);
  EXPECT_NE(body.find("<br>step 201<br>step 202"), std::string::npos);
  EXPECT_EQ(body.find("<br>step 200<br>"), std::string::npos);
  EXPECT_NE(body.find("<br>step 1200&environment="), std::string::npos);
  EXPECT_EQ(body.find("secret"), std::string::npos);
  EXPECT_NE(body.find("&type=2"), std::string::npos);
}

}  // namespace
