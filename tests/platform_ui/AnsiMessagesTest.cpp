// The A forms of the message calls: texts cross in GBK on the caller's side and wide
// on the window's; a message that points to a text cannot be queued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/WinUser.h"
#include "tests/platform_ui/UiTestSupport.h"

using namespace uitest;

namespace {

// "体重秤" (scale) and "血压计" (blood-pressure monitor) in GBK and wide.
const char kScaleGbk[] = "\xCC\xE5\xD6\xD8\xB3\xD3";
// Three characters in wide form but six bytes in GBK, two for each; the lengths expected below, 6
// from A calls and 3 from W calls, follow from this.
const wchar_t kScale[] = L"\u4F53\u91CD\u79E4";
const char kMonitorGbk[] = "\xD1\xAA\xD1\xB9\xBC\xC6";

LPARAM Text(const char* text) { return reinterpret_cast<LPARAM>(text); }

class AnsiMessages : public ::testing::Test {
 protected:
  void SetUp() override {
    window_ = MakeWindow([](HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcW(h, m, w, l); });
    ASSERT_TRUE(window_);
  }
  void TearDown() override { DestroyWindow(window_); }

  // The child belongs to window_, so destroying that window in TearDown destroys the child too and
  // the tests need not.
  HWND Child(const wchar_t* cls, DWORD style) {
    return CreateWindowExW(0, cls, L"", WS_CHILD | WS_VISIBLE | style, 10, 10, 150, 24, window_, nullptr, nullptr, nullptr);
  }

  HWND window_ = nullptr;
};

TEST_F(AnsiMessages, WindowTextCrossesInGbk) {
  EXPECT_TRUE(SendMessageA(window_, WM_SETTEXT, 0, Text(kScaleGbk)));
  wchar_t wide[16];
  GetWindowTextW(window_, wide, 16);
  EXPECT_EQ(std::wstring(wide), kScale);
  EXPECT_EQ(SendMessageA(window_, WM_GETTEXTLENGTH, 0, 0), 6);  // bytes, not characters
  EXPECT_EQ(SendMessageW(window_, WM_GETTEXTLENGTH, 0, 0), 3);

  char buffer[16];
  EXPECT_EQ(SendMessageA(window_, WM_GETTEXT, sizeof buffer, Text(buffer)), 6);
  EXPECT_EQ(std::string(buffer), kScaleGbk);
  // Room for three bytes holds one character: the second is never cut in half.
  EXPECT_EQ(SendMessageA(window_, WM_GETTEXT, 4, Text(buffer)), 2);
  EXPECT_EQ(std::string(buffer), std::string(kScaleGbk, 2));

  EXPECT_TRUE(SetWindowTextA(window_, kMonitorGbk));
  // Room for five bytes, one of them for the terminator, leaves four: two whole characters of the
  // three.
  EXPECT_EQ(GetWindowTextA(window_, buffer, 5), 4);
  EXPECT_EQ(std::string(buffer), std::string(kMonitorGbk, 4));
}

TEST_F(AnsiMessages, ComboBoxItemsCrossInGbk) {
  HWND combo = Child(WC_COMBOBOX, CBS_DROPDOWNLIST);
  ASSERT_TRUE(combo);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, Text(kScaleGbk)), 0);
  // Inserting at 0 moves the scale text to 1, so COM3 then lands at 2; the lookups below rely on
  // this order.
  EXPECT_EQ(SendMessageA(combo, CB_INSERTSTRING, 0, Text(kMonitorGbk)), 0);
  EXPECT_EQ(SendMessageA(combo, CB_ADDSTRING, 0, Text("COM3")), 2);

  wchar_t wide[16];
  EXPECT_EQ(SendMessageW(combo, CB_GETLBTEXT, 1, reinterpret_cast<LPARAM>(wide)), 3);
  EXPECT_EQ(std::wstring(wide), kScale);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 1, 0), 6);
  char buffer[16] = {};
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 1, Text(buffer)), 6);
  EXPECT_EQ(std::string(buffer), kScaleGbk);
  // Only indexes 0 to 2 exist; the failure must come back as CB_ERR, not as a converted length.
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXTLEN, 7, 0), CB_ERR);
  EXPECT_EQ(SendMessageA(combo, CB_GETLBTEXT, 7, Text(buffer)), CB_ERR);

  // A start of -1 searches from the first item. The exact search needs the whole text, while
  // CB_FINDSTRING takes a prefix and ignores case, so "com" finds COM3.
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), Text(kScaleGbk)), 1);
  EXPECT_EQ(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(-1), Text("com")), 2);
  EXPECT_EQ(SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1), Text(kMonitorGbk)), 0);
  EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 0);
}

TEST_F(AnsiMessages, EditReplacesItsSelectionWithGbkText) {
  HWND edit = Child(WC_EDIT, ES_AUTOHSCROLL);
  ASSERT_TRUE(edit);
  SetWindowTextW(edit, L"ab");
  // Equal start and end select nothing and put the caret between a and b, so the replacement is an
  // insertion.
  SendMessageA(edit, EM_SETSEL, 1, 1);
  SendMessageA(edit, EM_REPLACESEL, FALSE, Text(kScaleGbk));
  wchar_t wide[16];
  GetWindowTextW(edit, wide, 16);
  EXPECT_EQ(std::wstring(wide), std::wstring(L"a") + kScale + L"b");
}

TEST_F(AnsiMessages, OtherMessagesPassUnchanged) {
  std::vector<std::pair<WPARAM, LPARAM>> seen;
  HWND target = MakeWindow([&](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m != WM_APP) return DefWindowProcW(h, m, w, l);
    seen.emplace_back(w, l);
    return 42;
  });
  EXPECT_EQ(SendMessageA(target, WM_APP, 1, Text(kScaleGbk)), 42);
  EXPECT_TRUE(PostMessageA(target, WM_APP, 2, 3));
  Pump();
  // The sent value is compared by address: it must be the caller's own pointer, not a converted
  // copy. The posted pair comes second because it is recorded only when Pump dispatches it.
  EXPECT_EQ(seen, (std::vector<std::pair<WPARAM, LPARAM>>{{1, Text(kScaleGbk)}, {2, 3}}));
  // The handler holds a reference to seen, so the window has to go before seen does.
  DestroyWindow(target);
}

TEST_F(AnsiMessages, TextMessagesCannotBePosted) {
  HWND combo = Child(WC_COMBOBOX, CBS_DROPDOWNLIST);
  // A queued message is handled after the posting call has returned, when the caller's text or
  // buffer may no longer exist, so each of these must be refused in both forms.
  for (UINT message : {WM_SETTEXT, WM_GETTEXT, CB_ADDSTRING, CB_INSERTSTRING, CB_GETLBTEXT, CB_FINDSTRING,
                       CB_FINDSTRINGEXACT, CB_SELECTSTRING, EM_REPLACESEL}) {
    // Clearing the error first keeps the code left by an earlier call from satisfying the check.
    SetLastError(0);
    EXPECT_FALSE(PostMessageA(combo, message, 0, Text(kScaleGbk))) << message;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    SetLastError(0);
    EXPECT_FALSE(PostMessageW(combo, message, 0, reinterpret_cast<LPARAM>(kScale))) << message;
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MESSAGE_SYNC_ONLY));
    EXPECT_FALSE(PostThreadMessageW(GetCurrentThreadId(), message, 0, reinterpret_cast<LPARAM>(kScale)));
  }
  // Anything queued in spite of the refusals would be dispatched here; the empty list and empty
  // text show that nothing was.
  Pump();
  EXPECT_EQ(SendMessageW(combo, CB_GETCOUNT, 0, 0), 0);
  wchar_t wide[4];
  EXPECT_EQ(GetWindowTextW(combo, wide, 4), 0);
  // What carries no text pointer still posts.
  EXPECT_TRUE(PostMessageA(combo, WM_GETTEXTLENGTH, 0, 0));
  Pump();
}

}  // namespace
