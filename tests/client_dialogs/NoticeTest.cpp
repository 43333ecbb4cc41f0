// The notice window: where its text, picture and buttons go, how it ends, message 1125,
// its fade-in and its drag, driven like a user while it runs modally.
#include <atomic>
#include <vector>

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogTestSupport.h"
#include "ZolviTip.h"
#include "platform/win/Clock.h"

using namespace dlgtest;

namespace {

constexpr int kCancel = CZolviTip::IDC_CANCEL_BUTTON, kOk = CZolviTip::IDC_OK_BUTTON;
constexpr int kTitle = CZolviTip::IDC_TITLE, kText = CZolviTip::IDC_TEXT, kClose = 1048;
// Button slots in client coordinates, each 120 by 30 in the row from y 144 to 174. The tests
// compare them exactly, so a shift of one pixel fails.
const CRect kLeft(47, 144, 167, 174), kRight(228, 144, 348, 174), kCentre(137, 144, 257, 174);

// The character takes one UTF-16 unit, so n is both the character count and the string length; 0
// gives an empty text.
std::wstring TextOfLength(int n) { return std::wstring(static_cast<size_t>(n), L'测'); }

// The driver runs on a second thread but has ended when this returns, so a test can read what its
// lambda captured by reference without a lock. The window is found by kNoticeTitle, so a notice
// with another caption would not be found.
INT_PTR RunNotice(CZolviTip& tip, const std::function<void(HWND)>& driver) {
  return RunModal([&] { return tip.DoModal(); }, kNoticeTitle, driver);
}

class Notice : public DialogTest {};

}  // namespace

TEST_F(Notice, TextAndPicturePlaceFollowTheTextLength) {
  struct Case {
    int length;
    bool fixed;
    CRect text;
    bool picture;
    POINT pictureAt;
  };
  // The lengths sit on both sides of each change: 0, 1 to 8, 9 to 14, 15 to 21, and 22 up. The
  // text's right edge stays at 370 while its left edge moves from 186 to 153 to 114 as the text
  // grows. With the fixed layout the length no longer matters: 5 and 30 give the same places.
  const Case cases[] = {
      {0, false, {114, 89, 370, 142}, false, {0, 0}},  {1, false, {186, 88, 370, 142}, true, {103, 69}},
      {8, false, {186, 88, 370, 142}, true, {103, 69}},  {9, false, {153, 88, 370, 142}, true, {84, 69}},
      {14, false, {153, 88, 370, 142}, true, {84, 69}},  {15, false, {114, 88, 370, 142}, true, {45, 69}},
      {21, false, {114, 88, 370, 142}, true, {45, 69}},  {22, false, {114, 76, 370, 142}, true, {45, 70}},
      {5, true, {114, 50, 370, 142}, true, {45, 70}},    {30, true, {114, 50, 370, 142}, true, {45, 70}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("length " + std::to_string(c.length) + (c.fixed ? " fixed" : ""));
    const NoticeLayout layout = NoticeLayoutFor(c.length, c.fixed);
    EXPECT_EQ(layout.hasPicture, c.picture);
    // Without a picture, pictureAt is only a filler, so the position is not compared.
    if (c.picture) {
      EXPECT_EQ(CPoint(layout.picture), CPoint(c.pictureAt));
    }

    CZolviTip tip(nullptr, TextOfLength(c.length).c_str(), 0, 0);
    // The switch is a member and not a constructor argument, so it has to be set before RunNotice
    // opens the window.
    tip.m_bFixedLayout = c.fixed ? 1 : 0;
    CRect shown;
    std::wstring text;
    INT_PTR result = RunNotice(tip, [&](HWND h) {
      shown = ClientRectOf(h, kText);
      text = TextOf(h, kText);
      // The click ends the dialog, so the rectangle and text are read before it, while the
      // controls still exist.
      ClickControl(h, kOk);
    });
    EXPECT_EQ(shown, c.text);
    EXPECT_EQ(text, TextOfLength(c.length));
    EXPECT_EQ(result, IDOK);
  }
}

TEST_F(Notice, PictureKindsAndButtonModesPlaceTheButtons) {
  struct Button {
    bool visible;
    CRect at;
    const wchar_t* text;
  };
  struct Case {
    int kind, mode;
    Button cancel, ok;
    const wchar_t* title;
    CRect text;  // empty: where the length puts it
  };
  // The notice text below has ten characters, which falls in the 9 to 14 band of the layout test,
  // hence the left edge at 153.
  const CRect byLength(153, 88, 370, 142);
  // Hidden buttons have expected places and captions too. Kinds 0 and 1 put OK in the centre
  // without a cancel button, kinds 2 and -1 use the left and right slots, and kind 3 with mode 2
  // swaps them. Mode 5 hides OK but keeps its slot: right for kind 2, centre for kind 0.
  const Case cases[] = {
      {0, 0, {false, kLeft, L"取  消"}, {true, kCentre, L"确  定"}, L"提示", {}},
      {1, 0, {false, kLeft, L"取  消"}, {true, kCentre, L"确  定"}, L"提示", {}},
      {1, 1, {false, kLeft, L"否"}, {true, kCentre, L"是"}, L"提示", {}},
      {2, 0, {true, kLeft, L"取  消"}, {true, kRight, L"确  定"}, L"提示", {}},
      {-1, 1, {true, kLeft, L"否"}, {true, kRight, L"是"}, L"提示", {}},
      {3, 2, {true, kRight, L"稍后进行"}, {true, kLeft, L"马上绑定"}, L"提示", {121, 64, 350, 125}},
      {2, 3, {false, kLeft, L"取  消"}, {false, kRight, L"确  定"}, L"时间同步", {}},
      {2, 5, {true, kLeft, L"取  消"}, {false, kRight, L"确  定"}, L"提示", {}},
      {0, 5, {false, kLeft, L"取  消"}, {false, kCentre, L"确  定"}, L"提示", {}},
      {2, 4, {true, kLeft, L"取  消"}, {true, kRight, L"确  定"}, L"提示", {}},
      {2, 6, {true, kLeft, L"取  消"}, {true, kRight, L"确  定"}, L"提示", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind) + " mode " + std::to_string(c.mode));
    // Modes 3 and 6 close by themselves a few program seconds after they open: the clock
    // stands still while the notice is looked at.
    const plat::ClockHold hold;
    CZolviTip tip(nullptr, L"请连接设备后再试一次", c.kind, c.mode);
    INT_PTR result = RunNotice(tip, [&](HWND h) {
      EXPECT_EQ(Visible(h, kCancel), c.cancel.visible);
      EXPECT_EQ(ClientRectOf(h, kCancel), c.cancel.at);
      EXPECT_EQ(TextOf(h, kCancel), c.cancel.text);
      EXPECT_EQ(Visible(h, kOk), c.ok.visible);
      EXPECT_EQ(ClientRectOf(h, kOk), c.ok.at);
      EXPECT_EQ(TextOf(h, kOk), c.ok.text);
      EXPECT_EQ(TextOf(h, kTitle), c.title);
      EXPECT_EQ(at::Text(h), L"提示");  // the caption other windows close notices by
      EXPECT_EQ(ClientRectOf(h, kText), c.text.IsRectNull() ? byLength : c.text);
      EXPECT_EQ(ClientRectOf(h, kTitle), CRect(17, 16, 217, 46));
      EXPECT_EQ(ClientRectOf(h, kClose).TopLeft(), CPoint(366, 1));
      EXPECT_TRUE(Visible(h, kClose));
      // The close button is visible in each of these cases, also where mode 3 hides both others,
      // so one way of ending serves the whole table.
      ClickControl(h, kClose);
    });
    EXPECT_EQ(result, IDCANCEL);
  }
}

// The cancel button gives 0, the close button and Escape give IDCANCEL, which is 2, and WM_CLOSE
// gives -1. A notice that closes itself gives 0 as well, so 0 alone does not tell a timeout from a
// cancel.
TEST_F(Notice, EachWayOfEndingGivesItsResult) {
  struct Case {
    const char* name;
    int kind, mode;
    std::function<void(HWND)> act;
    INT_PTR result;
    int closesAfterMs;  // program time after the act when the notice closes itself; 0: never
  };
  // The inner lambda copies id, because the parameter is gone by the time the driver runs the act.
  auto click = [](int id) { return [id](HWND h) { ClickControl(h, id); }; };
  const std::wstring done = L"设备时间已同步";
  const Case cases[] = {
      {"confirm", 2, 0, click(kOk), IDOK, 0},
      {"cancel", 2, 0, click(kCancel), 0, 0},
      {"close button", 2, 0, click(kClose), IDCANCEL, 0},
      {"WM_CLOSE", 2, 0, [](HWND h) { SendMessageW(h, WM_CLOSE, 0, 0); }, -1, 0},
      {"Escape", 2, 0, [](HWND h) { at::Key(h, VK_ESCAPE); }, IDCANCEL, 0},
      {"mode 3 closes itself", 0, 3, [](HWND) {}, 0, 5000},
      {"mode 6 closes itself", 2, 6, [](HWND) {}, 0, 4000},
      {"1125 code 3", 0, 5,
       [&](HWND h) {
         // SendMessageW returns only after the notice's thread has handled the message, so the
         // label can be read on the next line without waiting for idle.
         EXPECT_EQ(SendMessageW(h, UM_DIALOG_NOTIFY, 3, reinterpret_cast<LPARAM>(done.c_str())), 0);
         EXPECT_EQ(TextOf(h, kText), done);
         EXPECT_TRUE(Visible(h, kOk));
       },
       0, 4000},
      {"1125 code 4", 0, 5,
       [&](HWND h) {
         EXPECT_EQ(SendMessageW(h, UM_DIALOG_NOTIFY, 4, reinterpret_cast<LPARAM>(done.c_str())), 0);
         EXPECT_EQ(TextOf(h, kText), L"数据读取中");  // the text stays
         EXPECT_FALSE(Visible(h, kOk));
       },
       0, 1000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Held, so the notice is there to be read however slow the machine; a step closes it.
    plat::ClockHold hold;
    CZolviTip tip(nullptr, L"数据读取中", c.kind, c.mode);
    INT_PTR result = RunNotice(tip, [&](HWND h) {
      c.act(h);
      if (!c.closesAfterMs) return;
      // Stops one millisecond short to pin the delay from both sides: for 5000 the clock moves
      // 4999, the window must still exist, and the last 1 closes it.
      plat::StepClock(c.closesAfterMs - 1);
      at::WaitIdle(h);
      EXPECT_TRUE(IsWindow(h)) << "closed before its time";
      plat::StepClock(1);
    });
    EXPECT_EQ(result, c.result);
  }
}

TEST_F(Notice, DialogMessageReplacesTheTextAndShowsOrHidesTheButton) {
  CZolviTip tip(nullptr, L"网络连接异常，请稍后重试", 0, 5);
  INT_PTR result = RunNotice(tip, [&](HWND h) {
    EXPECT_FALSE(Visible(h, kOk));
    EXPECT_FALSE(Visible(h, kCancel));
    struct Step {
      WPARAM code;
      std::wstring text;
      std::wstring shown;
      bool okVisible;
    };
    // The steps build on each other, so their order matters. Code 7 must leave the text and the
    // hidden button of the code 1 step before it, and the final code 0 shows that an empty text
    // still brings the button back.
    const Step steps[] = {
        {0, L"数据上传完成", L"数据上传完成", true},
        {1, L"正在读取数据", L"正在读取数据", false},
        {7, L"未知的代码", L"正在读取数据", false},  // other codes do nothing
        {0, L"", L"", true},
    };
    for (const Step& s : steps) {
      SCOPED_TRACE("code " + std::to_string(s.code));
      EXPECT_EQ(SendMessageW(h, UM_DIALOG_NOTIFY, s.code, reinterpret_cast<LPARAM>(s.text.c_str())), 0);
      EXPECT_EQ(TextOf(h, kText), s.shown);
      EXPECT_TRUE(Visible(h, kText));
      EXPECT_EQ(Visible(h, kOk), s.okVisible);
    }
    // A posted code carries no text: the label empties.
    PostMessageW(h, UM_DIALOG_NOTIFY, 1, 0);
    // Unlike the sends above, a post returns before the notice has handled it, so reading the
    // label at once could still find the old text.
    at::WaitIdle(h);
    EXPECT_EQ(TextOf(h, kText), L"");
    // The posted code 1 hid the button again; code 0 brings it back so that it can be clicked.
    EXPECT_EQ(SendMessageW(h, UM_DIALOG_NOTIFY, 0, reinterpret_cast<LPARAM>(L"完成")), 0);
    EXPECT_EQ(ClientRectOf(h, kOk), kCentre);
    ClickControl(h, kOk);
  });
  EXPECT_EQ(result, IDOK);
}

namespace {

// A notice that writes down the layered alpha after each fade tick and at its first paint.
class FadeProbe : public CZolviTip {
 public:
  using CZolviTip::CZolviTip;
  // These fields need no lock: WindowProc fills them on the test thread during DoModal, and the
  // test reads them there after RunNotice has returned.
  std::vector<int> ticks;
  // -1 means no paint seen yet. An alpha is never negative, so the first WM_PAINT that is recorded
  // shuts out later ones.
  int firstPaintAlpha = -1;
  bool layeredAtFirstPaint = false;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    // Taken before the base call, because handling a message can destroy the window; the IsWindow
    // check then skips the probes.
    HWND h = m_hWnd;
    LRESULT r = CZolviTip::WindowProc(msg, wp, lp);
    if (!::IsWindow(h)) return r;
    // Read after the base class has handled the tick, so the value is the alpha this tick left
    // behind.
    if (msg == WM_TIMER && wp == kFadeTimer) ticks.push_back(LayeredAlpha(h));
    if (msg == WM_PAINT && firstPaintAlpha < 0) {
      layeredAtFirstPaint = (GetWindowLongPtrW(h, GWL_EXSTYLE) & WS_EX_LAYERED) != 0;
      firstPaintAlpha = LayeredAlpha(h);
    }
    return r;
  }
};

}  // namespace

// The fade lasts the fade step per timer period up to opaque, 51 ms, however the ticks
// come: on time (the platform's shortest period is 10 ms) or all at once after a UI
// thread busy for a quarter of a second.
TEST_F(Notice, FadesInFromTransparentToOpaqueInFiftyOneMilliseconds) {
  struct Case {
    const char* name;
    int fade;
    int stepMs;  // program time between two looks
    std::vector<int> ticks;
    DWORD lastsMs;
  };
  // The alpha grows by 5 per millisecond, and 255 / 5 is 51. Ticks every 10 ms give 50, 100 and so
  // on to 250, and the sixth, at 60 ms, would give 300 and is capped at 255. A single tick after
  // 250 ms goes straight to 255.
  const Case cases[] = {
      {"ticks on time", 1, 10, {50, 100, 150, 200, 250, 255}, 60},
      {"one tick after a busy quarter second", 1, 250, {255}, 250},
      {"fade-in switch clear", 0, 10, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppLook().m_bDialogFadeIn = c.fade;
    const plat::ClockHold hold;
    FadeProbe tip(nullptr, L"请连接设备", 0, 0);
    INT_PTR result = RunNotice(tip, [&](HWND h) {
      at::WaitIdle(h);
      // Ten looks are more than the six that the slowest case needs, so a stuck fade fails the
      // check below instead of looping forever.
      for (int i = 0; i < 10 && LayeredAlpha(h) != 255; ++i) {
        plat::StepClock(c.stepMs);
        at::WaitIdle(h);
      }
      EXPECT_EQ(LayeredAlpha(h), 255);
      plat::StepClock(200);  // had the timer not stopped, more ticks would come
      at::WaitIdle(h);
      if (c.fade) ExpectFrameAndBorder(h);
      ClickControl(h, kOk);
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(tip.ticks, c.ticks);
    if (c.fade) {
      EXPECT_TRUE(tip.layeredAtFirstPaint);
      EXPECT_EQ(tip.firstPaintAlpha, 0);
      EXPECT_EQ(tip.m_nAlpha, 255);
      EXPECT_EQ(tip.m_bFading, 0);
      // The end is the time of the tick that reached opaque and not the nominal 51 ms, hence 60
      // and 250.
      EXPECT_EQ(tip.m_dwFadeEnd - tip.m_dwFadeStart, c.lastsMs);
    } else {
      EXPECT_FALSE(tip.layeredAtFirstPaint);
    }
  }
}

TEST_F(Notice, DragsByTheTopStripOnly) {
  CZolviTip tip(nullptr, L"请连接设备", 2, 0);
  INT_PTR result = RunNotice(tip, [&](HWND h) {
    const POINT start = WindowOrigin(h);
    // The point lies between the title label, which ends at x 217, and the close button, which
    // starts at x 366, so the press lands on the dialog itself.
    at::Drag(h, {300, 30}, 40, 25);
    at::WaitIdle(h);
    const POINT moved = WindowOrigin(h);
    EXPECT_EQ(moved.x, start.x + 40);
    EXPECT_EQ(moved.y, start.y + 25);
    // This point is clear of the text, which starts at x 186 for five characters, and of the
    // buttons, which start at y 144. No control takes the press.
    at::Drag(h, {20, 120}, 40, 25);  // below the strip: stays
    at::WaitIdle(h);
    EXPECT_EQ(WindowOrigin(h).x, moved.x);
    EXPECT_EQ(WindowOrigin(h).y, moved.y);
    ClickControl(h, kOk);
  });
  EXPECT_EQ(result, IDOK);
}

TEST_F(Notice, DrawsFrameTitleAndTextAndIsSavedForEachPicture) {
  struct Case {
    int kind, mode;
    const wchar_t* text;
    const char* png;
  };
  // None of these modes closes by itself, so the clock can run freely here and the fade finishes
  // on its own.
  const Case cases[] = {
      {0, 0, L"请连接设备", "trelm_notice_exclamation.png"},
      {1, 0, L"数据上传成功！", "trelm_notice_check.png"},
      {2, 1, L"是否绑定当前账号？", "trelm_notice_question.png"},
      {0, 5, L"网络连接异常，请稍后重试", "trelm_notice_wait.png"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.png);
    CZolviTip tip(nullptr, c.text, c.kind, c.mode);
    RunNotice(tip, [&](HWND h) {
      // While the window is still fading its pixels are not at full strength, so the picture and
      // the colour checks wait for opaque.
      WaitOpaque(h);
      Save(h, c.png);
      ExpectFrameAndBorder(h);
      // The text in its colour inside its label; the title in white inside its own.
      EXPECT_GT(InkNear(h, kText, RGB(51, 51, 51)), 20);
      EXPECT_GT(InkNear(h, kTitle, RGB(255, 255, 255)), 20);
      // WM_CLOSE ends each case alike, including mode 5, which shows no OK button to click.
      SendMessageW(h, WM_CLOSE, 0, 0);
    });
  }
}
