// The user selection: one button per distinct name, its size and places by the number of
// users, the answer by click, OK, the timer, Enter and Escape; and the main window's
// choice of the bound user whose account it shows.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "BrowserRecorder.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "ZolviSelectUserDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace shelltest;

// A client rectangle of a control.
CRect ControlRect(HWND dialog, int id) {
  HWND control = at::FindControl(dialog, id);
  RECT r{};
  // A missing control gives an empty rectangle, so the comparison in the test fails instead of
  // measuring an invalid handle.
  if (!control) return CRect();
  GetWindowRect(control, &r);
  POINT tl{r.left, r.top};
  ScreenToClient(dialog, &tl);
  // Only the top left corner is converted to the dialog's coordinates; width and height are the
  // same in both systems and are added to it.
  return CRect(tl.x, tl.y, tl.x + r.right - r.left, tl.y + r.bottom - r.top);
}

// The program time after which the dialog answers by itself.
constexpr std::int64_t kAnswersAfterMs = 10000;

// Names of users 1 to 4 in order, with an empty text where no user is bound. Only pointers are
// kept, so the texts must outlive the dialog's thread; the tests pass literals.
struct Names {
  const wchar_t* n[4];
};

class UserSelect : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.2); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  // The dialog run modally on a thread of its own; the window once it is ready. It
  // answers by itself after a while: the clock stands still until it has answered.
  HWND Open(const Names& names) {
    // The clock is held before the thread starts, so none of the dialog's ten seconds can pass
    // while the test looks for it.
    hold_.emplace();
    // names is captured by value, since the caller's object may be a temporary that is gone while
    // the dialog still runs.
    result_ = std::async(std::launch::async, [names] {
      CZolviSelectUserDlg dialog(nullptr, names.n[0], names.n[1], names.n[2], names.n[3]);
      return dialog.DoModal();
    });
    HWND hwnd = at::WaitForWindow(L"提示", 20000);
    if (hwnd) at::WaitIdle(hwnd);
    return hwnd;
  }
  // Waits in real time for the dialog to end, then lets the clock go. -100 stands for no answer
  // and matches no user number, so a dialog that hangs fails the comparison instead of blocking in
  // get().
  INT_PTR Answer() {
    const bool answered = result_.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    hold_.reset();
    return answered ? result_.get() : -100;
  }

  Environment env_;
  // A future from std::async waits for its thread when it is destroyed. Members go in reverse
  // order: the hold first, so the dialog's own timer can end it, then this, and the environment
  // last.
  std::future<INT_PTR> result_;
  std::optional<plat::ClockHold> hold_;  // let go before a dialog left open is waited for
};

// Empty names and repeats are dropped, but each entry left keeps the number of the slot it first
// came from. A, B, A and an empty name give A as 1 and B as 2; an empty first slot leaves B as 2
// at position 0.
TEST(UserSelectCompaction, DistinctNamesKeepTheirFirstUserNumber) {
  struct Case {
    Names names;
    std::vector<std::pair<std::wstring, int>> entries;
  };
  const Case cases[] = {
      {{{L"A", L"B", L"A", L""}}, {{L"A", 1}, {L"B", 2}}},
      {{{L"", L"B", L"C", L"D"}}, {{L"B", 2}, {L"C", 3}, {L"D", 4}}},
      {{{L"甲", L"", L"丙", L""}}, {{L"甲", 1}, {L"丙", 3}}},
      {{{L"A", L"B", L"C", L"D"}}, {{L"A", 1}, {L"B", 2}, {L"C", 3}, {L"D", 4}}},
      {{{L"A", L"A", L"A", L"A"}}, {{L"A", 1}}},
  };
  for (const Case& c : cases) {
    CZolviSelectUserDlg dialog(nullptr, c.names.n[0], c.names.n[1], c.names.n[2], c.names.n[3]);
    dialog.CompactUsers();
    ASSERT_EQ(dialog.UserCount(), static_cast<int>(c.entries.size()));
    for (size_t i = 0; i < c.entries.size(); ++i) {
      EXPECT_EQ(std::wstring(dialog.Entry(static_cast<int>(i)).name.GetString()), c.entries[i].first);
      EXPECT_EQ(dialog.Entry(static_cast<int>(i)).userNumber, c.entries[i].second);
      EXPECT_EQ(dialog.Entry(static_cast<int>(i)).position, static_cast<int>(i));
    }
    // Slots past the count must be empty, so no name from before the compaction is left behind.
    for (size_t i = c.entries.size(); i < 4; ++i) EXPECT_TRUE(dialog.Entry(static_cast<int>(i)).name.IsEmpty());
  }
}

// Each further button adds 34 to the dialog's height and 39 to the top of the OK button: 200, 234,
// 268 and 144, 183, 222. The first row names three users but repeats one, so it counts as two.
TEST_F(UserSelect, SizeAndPlacesFollowTheNumberOfUsers) {
  struct Case {
    Names names;
    SIZE size;
    int okTop;
    int buttons;
    const char* png;
  };
  const Case cases[] = {
      {{{L"A", L"B", L"A", L""}}, {400, 200}, 144, 2, "select_user_two.png"},
      {{{L"", L"李四", L"王五", L"赵六"}}, {400, 234}, 183, 3, "select_user_three.png"},
      {{{L"张三", L"李四", L"王五", L"赵六"}}, {400, 268}, 222, 4, "select_user_four.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    HWND hwnd = Open(c.names);
    ASSERT_NE(hwnd, nullptr);
    RECT client{};
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, c.size.cx);
    EXPECT_EQ(client.bottom, c.size.cy);
    EXPECT_EQ(ControlRect(hwnd, CZolviSelectUserDlg::IDC_OK), CRect(140, c.okTop, 261, c.okTop + 30));
    int shown = 0;
    // The button ids have a gap at 1221, so they are listed and not counted up.
    for (int id : {1219, 1220, 1222, 1223}) shown += IsWindowVisible(at::FindControl(hwnd, id)) ? 1 : 0;
    EXPECT_EQ(shown, c.buttons);
    EXPECT_EQ(at::Text(at::FindControl(hwnd, 1210)), L"选择用户");
    EXPECT_TRUE(SaveOpaquePng(hwnd, c.png));
    at::Click(at::FindControl(hwnd, CZolviSelectUserDlg::IDC_OK));
    // Without a click the answer is the first bound user: 1 as a rule, 2 in the row whose first
    // name is empty.
    EXPECT_EQ(Answer(), c.names.n[0][0] ? 1 : 2);
  }
}

// Escape and the timer are not a cancel: each way out answers the button chosen last or, without a
// choice, the first bound user. The second button must answer 3, the user's number, and not its
// place 2.
TEST_F(UserSelect, EveryWayOutAnswersTheChosenUser) {
  enum Way { kOk, kEnter, kEscape, kTimer };
  struct Case {
    const char* name;
    int click;  // 0: no choice, else the button to click first
    Way way;
    INT_PTR answer;
  };
  // Users 1 and 3 bound: the second button is user 3.
  const Case cases[] = {
      {"second, OK", 1220, kOk, 3},         {"nothing, Enter", 0, kEnter, 1},
      {"second, Enter", 1220, kEnter, 3},   {"nothing, Escape", 0, kEscape, 1},
      {"second, Escape", 1220, kEscape, 3}, {"nothing, timer", 0, kTimer, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    HWND hwnd = Open({{L"甲", L"", L"丙", L""}});
    ASSERT_NE(hwnd, nullptr);
    if (c.click) at::Click(at::FindControl(hwnd, c.click));
    switch (c.way) {
      case kOk: at::Click(at::FindControl(hwnd, CZolviSelectUserDlg::IDC_OK)); break;
      case kEnter: at::Key(hwnd, VK_RETURN); break;
      case kEscape: at::Key(hwnd, VK_ESCAPE); break;
      case kTimer:
        // The clock has stood still since before the dialog opened, so this step ends at 9999 ms.
        // The dialog must still be there once its messages are handled, and one more millisecond
        // makes it answer.
        plat::StepClock(kAnswersAfterMs - 1);
        at::WaitIdle(hwnd);
        EXPECT_TRUE(IsWindow(hwnd)) << "answered before its time";
        plat::StepClock(1);
        break;
    }
    EXPECT_EQ(Answer(), c.answer);
    // The next round finds its dialog by the same caption, so this window has to be gone first.
    at::WaitForWindowGone(hwnd, 20000);
  }
}

// The bound user the main window shows after an upload of a multi-user device.
class BoundUserChoice : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.2); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  static GixBindQueryInfo User(int id, const char* nicknameUtf8, const char* token) {
    GixBindQueryInfo info;
    info.userid = id;
    // The nickname is stored in GBK while the literal is UTF-8.
    std::strncpy(info.nickname, plat::Utf8ToGbk(nicknameUtf8).c_str(), sizeof info.nickname - 1);
    std::strncpy(info.accessToken, token, sizeof info.accessToken - 1);
    return info;
  }

  Environment env_;
};

// The result is the key in m_mapUsers, not the user id: a single user under key 3 gives 3, not 33.
// Two users with the same nickname leave one distinct name, so nothing is asked and the lower key,
// 1, is taken.
TEST_F(BoundUserChoice, WithoutADialogWhenThereIsNothingToAsk) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  int chosen = 0;
  client.OnUiThread([&] { chosen = w.SelectBoundUser(); });
  EXPECT_EQ(chosen, 1);  // nobody bound
  client.OnUiThread([&] {
    w.m_mapUsers = {{3, User(33, "丙", "tok-3")}};
    chosen = w.SelectBoundUser();
  });
  EXPECT_EQ(chosen, 3);
  client.OnUiThread([&] {
    w.m_mapUsers = {{1, User(11, "甲", "tok-1")}, {2, User(22, "甲", "tok-2")}};
    chosen = w.SelectBoundUser();
  });
  EXPECT_EQ(chosen, 1);
}

// Follows a choice through to the account the window shows: the second button stands for key 3,
// which leads to user id 33 with its token and greeting. Taking the button's place as the key
// would look for a user 2, who is not in the map.
TEST_F(BoundUserChoice, UsersOneAndThreeAnswerAUserThatExists) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  client.OnUiThread([&] { w.m_mapUsers = {{1, User(11, "甲", "tok-1")}, {3, User(33, "丙", "tok-3")}}; });
  struct Case {
    const char* name;
    int click;
    UINT key;  // 0: the OK button
    int userId;
    const wchar_t* greeting;
  };
  // The row for Enter follows a round that chose 丙 and still expects 甲, so an earlier choice must
  // not carry over into a new dialog.
  const Case cases[] = {
      {"click the second, OK", 1220, 0, 33, L"你好，丙"},
      {"Enter", 0, VK_RETURN, 11, L"你好，甲"},
      {"click the second, Escape", 1220, VK_ESCAPE, 33, L"你好，丙"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<plat::ClockHold> hold(std::in_place);  // until the dialog has answered
    // OnUiThread returns only when ApplySelectedUser does, and that waits for the dialog's answer.
    // It is called from another thread so that this one is free to click.
    auto applied = std::async(std::launch::async, [&] { client.OnUiThread([&] { w.ApplySelectedUser(); }); });
    HWND dialog = at::WaitForWindow(L"提示", 20000);
    ASSERT_NE(dialog, nullptr);
    at::WaitIdle(dialog);
    if (c.click) at::Click(at::FindControl(dialog, c.click));
    if (c.key)
      at::Key(dialog, c.key);
    else
      at::Click(at::FindControl(dialog, CZolviSelectUserDlg::IDC_OK));
    ASSERT_EQ(applied.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    hold.reset();
    int userId = 0;
    std::string token;
    int loggedIn = 0;
    CString caption, link;
    // The window's fields and texts are copied out on the UI thread, which owns them, and compared
    // here afterwards.
    client.OnUiThread([&] {
      userId = w.m_iUserId;
      token = w.m_szAccessToken;
      loggedIn = w.m_LoginInfo.loggedIn;
      caption = w.UserNameText();
      link = w.LoginLinkText();
    });
    EXPECT_EQ(userId, c.userId);
    EXPECT_EQ(token, c.userId == 33 ? "tok-3" : "tok-1");
    EXPECT_EQ(loggedIn, 1);
    EXPECT_EQ(std::wstring(caption.GetString()), c.greeting);
    EXPECT_EQ(std::wstring(link.GetString()), L"退出");
    at::WaitForWindowGone(dialog, 20000);
  }
}

}  // namespace
