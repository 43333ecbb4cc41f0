// The wait protocol of message 1125 (codes 0 to 3) through a page of its own: a worker
// thread posts and sends the codes while the page runs on the test thread.
#include <atomic>
#include <vector>

#include "ClientMessages.h"
#include "DialogTestSupport.h"
#include "WaitTipProtocol.h"
#include "platform/ui/AfxApp.h"
#include "platform/ui/AfxDialog.h"
#include "platform/win/Clock.h"

using namespace dlgtest;

namespace {

constexpr int kStateLabel = 1001;
// Asks the page on its own thread whether its wait notice runs.
constexpr UINT kQueryShown = WM_APP + 1;

// The page hands its own type to the template, so the static g_pWaitTip belongs to TestPage alone
// and is not shared with pages of other types.
class TestPage : public CWnd, public CWaitTipPage<TestPage> {
 public:
  TestPage() {
    CreateEx(0, nullptr, L"测试页", WS_POPUP | WS_VISIBLE, CRect(150, 150, 650, 450), nullptr, 0);
    // The page is the parent of the label, so its window has to exist before this call.
    m_label.Create(L"", WS_CHILD | WS_VISIBLE, CRect(10, 10, 300, 40), this, kStateLabel);
  }
  ~TestPage() override { DestroyWindow(); }

  CString m_strState = L"未开始";
  std::vector<WPARAM> otherCodes;

 protected:
  // DDX_Text copies in the direction dx asks for; code 0 uses the one from the member to the
  // label.
  void DoDataExchange(CDataExchange* dx) override { DDX_Text(dx, kStateLabel, m_strState); }
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == UM_DIALOG_NOTIFY) {
      // OnWaitCode returns false for a code outside the protocol, which the page then keeps for
      // itself. The answer is 0 in both cases.
      if (!OnWaitCode(wp)) otherCodes.push_back(wp);
      return 0;
    }
    // Packs two states into one number: the flag in the ones and the pointer in the tens. 11 means
    // both are set, 0 neither; 1 or 10 would mean that they disagree.
    if (msg == kQueryShown) return m_bWaitTipShown + (g_pWaitTip ? 10 : 0);
    return CWnd::WindowProc(msg, wp, lp);
  }

 private:
  CStatic m_label;
};

CString Text(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

class WaitProtocol : public DialogTest {
 protected:
  // The wait notice shown by code 1: found, idle, checked.
  static HWND WaitNotice() {
    HWND h = at::WaitForWindow(kNoticeTitle, Patience());
    if (h) at::WaitIdle(h);
    return h;
  }
};

}  // namespace

TEST_F(WaitProtocol, CodeOneWaitsWithoutButtonsAndCodeTwoShowsTheButton) {
  TestPage page;
  HANDLE worker = Spawn([&] {
    // Posted, so the worker does not wait for the handler and can go on to look for the notice.
    PostMessageW(page, UM_DIALOG_NOTIFY, 1, 0);
    HWND h = WaitNotice();
    // Inside the lambda a failed ASSERT leaves only the worker's function; the test itself goes on
    // to Join.
    ASSERT_TRUE(h);
    EXPECT_EQ(TextOf(h, CZolviTip::IDC_TEXT), std::wstring(Text(157)));
    EXPECT_EQ(TextOf(h, CZolviTip::IDC_TITLE), std::wstring(Text(106)));
    EXPECT_FALSE(Visible(h, CZolviTip::IDC_OK_BUTTON));
    EXPECT_FALSE(Visible(h, CZolviTip::IDC_CANCEL_BUTTON));
    EXPECT_EQ(SendMessageW(page, kQueryShown, 0, 0), 11);
    WaitOpaque(h);
    Save(h, "trelm_wait_notice.png");

    // Code 2 is sent while the notice is open: when the call returns, text 157 must have become
    // 158 and the button must be visible, in the same window.
    EXPECT_EQ(SendMessageW(page, UM_DIALOG_NOTIFY, 2, 0), 0);
    EXPECT_TRUE(Visible(h, CZolviTip::IDC_OK_BUTTON));
    EXPECT_EQ(TextOf(h, CZolviTip::IDC_TEXT), std::wstring(Text(158)));
    ClickControl(h, CZolviTip::IDC_OK_BUTTON);
    EXPECT_FALSE(at::WaitForWindowGone(h, Patience()));
    EXPECT_EQ(SendMessageW(page, kQueryShown, 0, 0), 0);
  });
  // The worker's sent messages are answered on this thread, so messages must still be dispatched
  // while it waits. After it, the page's members can be read directly.
  Join(worker);
  EXPECT_EQ(page.m_bWaitTipShown, 0);
  EXPECT_EQ(CWaitTipPage<TestPage>::g_pWaitTip, nullptr);
}

TEST_F(WaitProtocol, CodeThreeClosesTheWaitNoticeAndARepeatedCodeOneOpensNoSecond) {
  TestPage page;
  HANDLE worker = Spawn([&] {
    // Both codes are queued before the worker looks for the notice, so the repeat meets a wait
    // that is already under way.
    PostMessageW(page, UM_DIALOG_NOTIFY, 1, 0);
    PostMessageW(page, UM_DIALOG_NOTIFY, 1, 0);
    HWND h = WaitNotice();
    ASSERT_TRUE(h);
    EXPECT_EQ(SendMessageW(page, kQueryShown, 0, 0), 11);  // the second code 1 has run meanwhile
    EXPECT_EQ(SendMessageW(page, UM_DIALOG_NOTIFY, 3, 0), 0);
    EXPECT_FALSE(at::WaitForWindowGone(h, Patience()));
    // Searches by title instead of by the old handle, so a second notice left behind would be
    // found too.
    EXPECT_EQ(at::FindTopLevel(kNoticeTitle), nullptr);
    EXPECT_EQ(SendMessageW(page, kQueryShown, 0, 0), 0);
    // With nothing waiting, code 3 does nothing.
    EXPECT_EQ(SendMessageW(page, UM_DIALOG_NOTIFY, 3, 0), 0);
  });
  Join(worker);
  EXPECT_EQ(page.m_bWaitTipShown, 0);
}

TEST_F(WaitProtocol, CodeTwoWithoutWaitNoticeShowsANoticeAndReturnsWhenItCloses) {
  TestPage page;
  // Written by the sender thread and read by the user thread, hence atomic.
  std::atomic<bool> returned{false};
  HANDLE sender = Spawn([&] {
    SendMessageW(page, UM_DIALOG_NOTIFY, 2, 0);
    returned = true;
  });
  // A second thread is needed because the first one is stuck in SendMessageW until the notice
  // closes.
  HANDLE user = Spawn([&] {
    HWND h = WaitNotice();
    ASSERT_TRUE(h);
    EXPECT_EQ(TextOf(h, CZolviTip::IDC_TEXT), std::wstring(Text(132)));
    EXPECT_EQ(TextOf(h, CZolviTip::IDC_TITLE), std::wstring(Text(106)));
    EXPECT_TRUE(Visible(h, CZolviTip::IDC_OK_BUTTON));
    EXPECT_FALSE(Visible(h, CZolviTip::IDC_CANCEL_BUTTON));
    // Gives a handler that returns too early the time to show it; without the pause the next check
    // could pass by mere timing.
    plat::SleepProgramMs(100);
    EXPECT_FALSE(returned.load());  // the sender waits for the user
    ClickControl(h, CZolviTip::IDC_OK_BUTTON);
  });
  // The user thread is joined first, because its click is what lets the sender come back.
  Join(user);
  Join(sender);
  EXPECT_TRUE(returned.load());
  EXPECT_EQ(CWaitTipPage<TestPage>::g_pWaitTip, nullptr);
}

TEST_F(WaitProtocol, CodeZeroShowsTheMembersAndOtherCodesAreThePagesOwn) {
  TestPage page;
  page.m_strState = L"已同步";
  // Sent straight from the test thread: none of these codes opens a notice, so nothing blocks and
  // no worker is needed.
  EXPECT_EQ(page.SendMessage(UM_DIALOG_NOTIFY, 0, 0), 0);
  EXPECT_EQ(TextOf(page, kStateLabel), L"已同步");
  page.SendMessage(UM_DIALOG_NOTIFY, 4, 0);
  page.SendMessage(UM_DIALOG_NOTIFY, 12, 0);
  // Code 0 is missing from the list because the protocol took it; 4 and 12 arrive in the order
  // sent.
  EXPECT_EQ(page.otherCodes, (std::vector<WPARAM>{4, 12}));
}
