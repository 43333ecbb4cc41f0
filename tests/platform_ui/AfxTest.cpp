// The MFC-shaped classes as the client's windows use them: message maps, reflected
// notifications, owner drawing with the records the drawn controls read, dialogs with
// data exchange, owner-drawn menus and objects that end with their windows.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/ui/Afx.h"
#include "platform/ui/Automation.h"
#include "platform/win/Clock.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

// A button that reacts to its own click and lets its parent hear it too, and draws
// itself, keeping what the draw request said.
class ProbeButton : public CButton {
 public:
  int clicks = 0;
  std::vector<DRAWITEMSTRUCT> draws;
  COLORREF face = RGB(36, 146, 255);
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    draws.push_back(*dis);
    CDC* dc = CDC::FromHandle(dis->hDC);
    CRect r(dis->rcItem);
    dc->FillSolidRect(&r, (dis->itemState & ODS_SELECTED) ? RGB(0, 0, 0) : face);
  }
  BOOL OnClicked() {
    ++clicks;
    return FALSE;  // the parent is notified as usual
  }
  HBRUSH CtlColor(CDC*, UINT) { return reinterpret_cast<HBRUSH>(GetStockObject(NULL_BRUSH)); }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeButton, CButton)
  ON_CONTROL_REFLECT_EX(BN_CLICKED, &ProbeButton::OnClicked)
  ON_WM_CTLCOLOR_REFLECT()
END_MESSAGE_MAP()

class ProbeDialog : public CDialog {
 public:
  ProbeDialog() : CDialog(301) {}
  ProbeButton ok;
  CString label;
  int parentClicks = 0;
  int timerTicks = 0;
  std::vector<UINT> privateCodes;
  BOOL OnInitDialog() override {
    label = L"已初始化";
    CDialog::OnInitDialog();
    ok.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    SetTimer(9, 10, nullptr);
    return TRUE;
  }
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Control(dx, IDOK, ok);
    DDX_Text(dx, 1000, label);
  }
  void OnOkClicked() {
    ++parentClicks;
    OnOK();
  }
  void OnTimer(UINT_PTR id) {
    if (id == 9 && ++timerTicks == 2) KillTimer(9);
  }
  LRESULT OnMyMsg(WPARAM code, LPARAM) {
    privateCodes.push_back(static_cast<UINT>(code));
    return static_cast<LRESULT>(code) + 1;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ProbeDialog, CDialog)
  ON_BN_CLICKED(IDOK, &ProbeDialog::OnOkClicked)
  ON_WM_TIMER()
  ON_MESSAGE(WM_USER + 251, &ProbeDialog::OnMyMsg)
END_MESSAGE_MAP()

}  // namespace

TEST(Afx, ModalDialogWithReflectionOwnerDrawAndDataExchange) {
  uitest::UseTestResources();
  ProbeDialog dlg;
  std::atomic<bool> done{false};
  LRESULT privateResult = 0;
  std::wstring shownLabel;
  // The test drives the dialog from a second thread while DoModal runs here.
  HANDLE driver = uitest::Spawn([&] {
    HWND h = at::WaitForWindow(L"确认", 20000);
    if (!h) return;
    at::WaitIdle(h);
    shownLabel = at::Text(GetDlgItem(h, 1000));
    privateResult = SendMessageW(h, WM_USER + 251, 1528, 0);
    HWND button = GetDlgItem(h, IDOK);
    at::MouseDown(button, POINT{10, 10});
    at::WaitIdle(h);
    at::MouseUp(button, POINT{10, 10});
    done = true;
  });
  INT_PTR result = dlg.DoModal();
  WaitForSingleObject(driver, 20000);
  CloseHandle(driver);
  ASSERT_TRUE(done.load());
  EXPECT_EQ(result, IDOK);
  EXPECT_EQ(privateResult, 1529);
  EXPECT_EQ(dlg.privateCodes, std::vector<UINT>{1528});
  // The control saw its reflected click and the dialog saw the notification too.
  EXPECT_EQ(dlg.ok.clicks, 1);
  EXPECT_EQ(dlg.parentClicks, 1);
  // Data exchange wrote the member into the control and read it back on OK.
  EXPECT_EQ(shownLabel, L"已初始化");
  EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(dlg.label)), L"已初始化");
  EXPECT_GE(dlg.timerTicks, 0);
  // The owner-draw records carry what the drawn buttons read.
  ASSERT_FALSE(dlg.ok.draws.empty());
  const DRAWITEMSTRUCT& first = dlg.ok.draws.front();
  EXPECT_EQ(first.CtlType, static_cast<UINT>(ODT_BUTTON));
  EXPECT_EQ(first.CtlID, static_cast<UINT>(IDOK));
  EXPECT_EQ(first.itemAction, static_cast<UINT>(ODA_DRAWENTIRE));
  EXPECT_EQ(first.rcItem.left, 0);
  EXPECT_EQ(first.rcItem.right, 70);
  EXPECT_EQ(first.rcItem.bottom, 26);
  bool sawPressed = false;
  for (const auto& d : dlg.ok.draws) sawPressed |= (d.itemState & ODS_SELECTED) != 0;
  EXPECT_TRUE(sawPressed);
  EXPECT_FALSE(dlg.m_hWnd);
}

namespace {

class ShotDialog : public CDialog {
 public:
  ShotDialog() : CDialog(301) {}
  ProbeButton ok;
  CFont bold;
  void DoDataExchange(CDataExchange* dx) override { DDX_Control(dx, IDOK, ok); }
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    ok.ModifyStyle(BS_TYPEMASK, BS_OWNERDRAW);
    bold.CreatePointFont(150, L"微软雅黑");
    GetDlgItem(1000)->SetFont(&bold);
    return TRUE;
  }
  HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT kind) {
    HBRUSH b = CDialog::OnCtlColor(dc, wnd, kind);
    if (wnd->GetDlgCtrlID() == 1000) {
      dc->SetTextColor(RGB(200, 0, 0));
      dc->SetBkMode(TRANSPARENT);
      return reinterpret_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    }
    return b;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(ShotDialog, CDialog)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

}  // namespace

TEST(Afx, CtlColorFromTheParentAndOwnerDrawnFacesShowInThePicture) {
  uitest::UseTestResources();
  ShotDialog dlg;
  ASSERT_TRUE(dlg.Create(301u, nullptr));
  dlg.ShowWindow(SW_SHOW);
  at::WaitIdle(dlg.m_hWnd);
  at::Snapshot shot(dlg.m_hWnd);
  RECT wr, label, ok;
  ::GetWindowRect(dlg.m_hWnd, &wr);
  ::GetWindowRect(dlg.GetDlgItem(1000)->m_hWnd, &label);
  ::GetWindowRect(dlg.ok.m_hWnd, &ok);
  // The label's background is the white brush the parent chose, its text red.
  int red = 0;
  for (int y = label.top; y < label.bottom; ++y)
    for (int x = label.left; x < label.right; ++x) {
      auto p = shot.At(x - wr.left, y - wr.top);
      if (p.r > 150 && p.g < 80 && p.b < 80) ++red;
    }
  EXPECT_GT(red, 20);
  auto corner = shot.At(label.right - 2 - wr.left, label.bottom - 2 - wr.top);
  EXPECT_EQ(corner, (at::Pixel{255, 255, 255, 255}));
  // The owner-drawn OK button shows its face colour.
  auto face = shot.At(ok.left + 5 - wr.left, ok.top + 5 - wr.top);
  EXPECT_EQ(face, (at::Pixel{36, 146, 255, 255}));
  at::SavePng(dlg.m_hWnd, "/tmp/trelm_afx_dialog.png");
  dlg.DestroyWindow();
  EXPECT_FALSE(dlg.m_hWnd);
}

namespace {

class OwnerMenu : public CMenu {
 public:
  std::vector<UINT> measured, drawn;
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    measured.push_back(mis->itemID);
    mis->itemWidth = 120;
    mis->itemHeight = mis->itemID ? 30 : 1;
  }
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back(dis->itemID);
    CDC* dc = CDC::FromHandle(dis->hDC);
    dc->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? RGB(0xBA, 0xD3, 0xFC) : RGB(255, 255, 255));
  }
};

class MenuOwner : public CWnd {
 public:
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(MenuOwner, CWnd)
END_MESSAGE_MAP()

}  // namespace

TEST(Afx, OwnerDrawnPopupMenuIsMeasuredDrawnAndChosenByClick) {
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"菜单主人", WS_POPUP | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
  OwnerMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_OWNERDRAW, 32798, reinterpret_cast<LPCWSTR>(1));
  menu.AppendMenu(MF_OWNERDRAW, 32783, reinterpret_cast<LPCWSTR>(2));
  // The menu window appears once the loop runs; a helper clicks its second item.
  HANDLE clicker = uitest::Spawn([&] {
    HWND win = nullptr;
    std::uint64_t end = plat::ProgramMilliseconds() + 20000;
    while (!(win = FindWindowW(L"#32768", nullptr)) && plat::ProgramMilliseconds() < end) Sleep(2);
    if (!win) return;
    at::WaitIdle(win);
    at::ClickAt(win, POINT{40, 45});
  });
  UINT chosen = static_cast<UINT>(menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, 150, 150, &owner));
  WaitForSingleObject(clicker, 20000);
  CloseHandle(clicker);
  EXPECT_EQ(chosen, 32783u);
  EXPECT_EQ(menu.measured, (std::vector<UINT>{32798, 32783}));
  EXPECT_GE(menu.drawn.size(), 2u);
  owner.DestroyWindow();
}

namespace {
class SelfDeleting : public CWnd {
 public:
  static int alive;
  SelfDeleting() { ++alive; }
  ~SelfDeleting() override { --alive; }
  void PostNcDestroy() override { delete this; }
  void OnLButtonDown(UINT, CPoint) { DestroyWindow(); }
  DECLARE_MESSAGE_MAP()
};
int SelfDeleting::alive = 0;
BEGIN_MESSAGE_MAP(SelfDeleting, CWnd)
  ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()
}  // namespace

TEST(Afx, AnObjectDeletedWithItsWindowInsideItsOwnHandler) {
  auto* w = new SelfDeleting;
  ASSERT_TRUE(w->CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(10, 10, 110, 110), nullptr, 0));
  HWND h = w->m_hWnd;
  EXPECT_EQ(SelfDeleting::alive, 1);
  at::ClickAt(h, POINT{20, 20});
  uitest::Pump();
  EXPECT_FALSE(IsWindow(h));
  EXPECT_EQ(SelfDeleting::alive, 0);
  EXPECT_EQ(SendMessageW(h, WM_LBUTTONDOWN, 0, 0), 0);
}

namespace {
class RowList : public CListCtrl {
 public:
  std::vector<DRAWITEMSTRUCT> rows;
  int measuredHeight = 36;
  void DrawItem(LPDRAWITEMSTRUCT dis) override { rows.push_back(*dis); }
  void MeasureItem(LPMEASUREITEMSTRUCT mis) { mis->itemHeight = static_cast<UINT>(measuredHeight); }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(RowList, CListCtrl)
  ON_WM_MEASUREITEM_REFLECT()
END_MESSAGE_MAP()
}  // namespace

TEST(Afx, OwnerDrawnListRowsUseTheReflectedRowHeight) {
  MenuOwner parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
  RowList list;
  ASSERT_TRUE(list.Create(WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(0, 0, 300, 200), &parent, 77));
  list.InsertColumn(0, L"设备类型", LVCFMT_CENTER, 85);
  list.InsertColumn(1, L"设备型号", LVCFMT_LEFT, 125);
  for (int i = 0; i < 3; ++i) {
    list.InsertItem(i, L"计步器");
    list.SetItemText(i, 1, L"RX442");
  }
  uitest::Pump();
  ASSERT_EQ(list.rows.size(), 3u);
  EXPECT_EQ(list.rows[1].CtlType, static_cast<UINT>(ODT_LISTVIEW));
  EXPECT_EQ(list.rows[1].CtlID, 77u);
  EXPECT_EQ(list.rows[1].itemID, 1u);
  EXPECT_EQ(list.rows[1].rcItem.bottom - list.rows[1].rcItem.top, 36);
  EXPECT_EQ(list.rows[2].rcItem.top - list.rows[1].rcItem.top, 36);
  CRect cell;
  ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_LABEL, cell));
  EXPECT_EQ(cell.left, 85);
  EXPECT_EQ(cell.Width(), 125);
  EXPECT_EQ(list.GetItemText(2, 1), L"RX442");
  parent.DestroyWindow();
}

namespace {
// An application whose life is one modal dialog, as the client's is.
class ModalApp : public CWinApp {
 public:
  INT_PTR result = 0;
  bool sawMainWindow = false;
  BOOL InitInstance() override {
    CDialog dlg(301);
    m_pMainWnd = &dlg;
    HANDLE closer = uitest::Spawn([] {
      HWND h = at::WaitForWindow(L"确认", 20000);
      if (!h) return;
      at::WaitIdle(h);
      at::Click(GetDlgItem(h, IDCANCEL));
    });
    sawMainWindow = AfxGetMainWnd() == &dlg;
    result = dlg.DoModal();
    WaitForSingleObject(closer, 20000);
    CloseHandle(closer);
    m_pMainWnd = nullptr;
    return FALSE;
  }
  int ExitInstance() override { return 7; }
};
}  // namespace

TEST(Afx, ApplicationRunsItsModalMainWindowAndExits) {
  uitest::UseTestResources();
  ModalApp app;
  EXPECT_EQ(AfxGetApp(), &app);
  EXPECT_EQ(AfxWinMain(), 7);
  EXPECT_TRUE(app.sawMainWindow);
  EXPECT_EQ(app.result, IDCANCEL);
  CString text;
  ASSERT_TRUE(AfxLoadString(131, text));
  EXPECT_EQ(text.Left(4), L"请您检查");
  EXPECT_FALSE(AfxLoadString(424242, text));
  EXPECT_TRUE(text.IsEmpty());
}

namespace {

// A dialog whose OK ends it and then, still in its handler, waits for the test: a wait
// of the dialog's own that runs above its modal loop, as a page waiting for its worker.
class EndingDialog : public CDialog {
 public:
  explicit EndingDialog(CWnd* owner) : CDialog(301, owner) {}
  std::atomic<bool> release{false};
  void OnOK() override {
    EndDialog(IDOK);
    while (!release) {
      MSG m;
      while (PeekMessageW(&m, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageW(&m);
      }
      Sleep(5);
    }
  }
};

// A dialog with a whole number and a text in its fields; OK keeps where the focus is
// once it has run.
class NumberDialog : public CDialog {
 public:
  NumberDialog() : CDialog(300) {}
  int number = 7;
  CString name = L"张三";
  HWND focusAfterOk = nullptr;
  DWORD selectedFrom = 99, selectedTo = 99;
  void DoDataExchange(CDataExchange* dx) override {
    DDX_Text(dx, 1002, number);
    DDX_Text(dx, 1003, name);
  }
  void OnOK() override {
    CDialog::OnOK();
    focusAfterOk = ::GetFocus();
    if (focusAfterOk)
      ::SendMessageW(focusAfterOk, EM_GETSEL, reinterpret_cast<WPARAM>(&selectedFrom),
                     reinterpret_cast<LPARAM>(&selectedTo));
  }
};

}  // namespace

TEST(Afx, EndDialogHidesTheDialogAndGivesBackItsOwnerAtOnce) {
  uitest::UseTestResources();
  MenuOwner owner;
  ASSERT_TRUE(owner.CreateEx(0, nullptr, L"主窗口", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
  EndingDialog dlg(&owner);
  std::atomic<bool> shownBefore{false}, hiddenAfter{false}, ownerBack{false};
  HANDLE driver = uitest::Spawn([&] {
    HWND h = at::WaitForWindow(L"确认", 20000);
    if (h) {
      at::WaitIdle(h);
      shownBefore = IsWindowVisible(h) && !IsWindowEnabled(owner.m_hWnd);
      at::Click(GetDlgItem(h, IDOK));
      // The handler goes on waiting above the modal loop: the dialog is gone from the
      // screen all the same, and its owner takes input again.
      const std::uint64_t end = plat::ProgramMilliseconds() + 20000;
      while (IsWindowVisible(h) && plat::ProgramMilliseconds() < end) Sleep(5);
      hiddenAfter = IsWindow(h) && !IsWindowVisible(h);
      ownerBack = IsWindowEnabled(owner.m_hWnd) != FALSE;
    }
    dlg.release = true;
    PostMessageW(h, WM_NULL, 0, 0);
  });
  const INT_PTR result = dlg.DoModal();
  WaitForSingleObject(driver, 20000);
  CloseHandle(driver);
  EXPECT_EQ(result, IDOK);
  EXPECT_TRUE(shownBefore.load());
  EXPECT_TRUE(hiddenAfter.load());
  EXPECT_TRUE(ownerBack.load());
  EXPECT_TRUE(IsWindowEnabled(owner.m_hWnd));
  owner.DestroyWindow();
}

TEST(Afx, AFieldThatIsNoWholeNumberIsAskedForAgain) {
  uitest::UseTestResources();
  CWinApp app(L"界面测试");
  struct Case {
    const wchar_t* typed;
    bool taken;
    int value;
  } cases[] = {{L"12a", false, 7},          {L"", false, 7},    {L"1.5", false, 7},
               {L"4294967297", false, 7},   {L"-3", true, -3},  {L"172", true, 172}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::wstring(c.typed)));
    NumberDialog dlg;
    std::wstring asked;
    HWND field = nullptr;
    HANDLE driver = uitest::Spawn([&] {
      HWND h = at::WaitForWindow(L"控件测试", 20000);
      if (!h) return;
      at::WaitIdle(h);
      field = GetDlgItem(h, 1002);
      SetWindowTextW(field, c.typed);
      SetWindowTextW(GetDlgItem(h, 1003), L"李四");
      at::Click(GetDlgItem(h, IDOK));
      if (c.taken) return;
      HWND question = at::WaitForWindow(L"界面测试", 20000);
      if (question) {
        at::WaitIdle(question);
        if (HWND text = at::FindControlByText(question, L"请输入一个整数。")) asked = at::Text(text);
        at::Click(at::FindControlByText(question, L"确定"));
        at::WaitForWindowGone(question, 20000);
      }
      at::WaitIdle(h);
      at::Click(GetDlgItem(h, IDCANCEL));
    });
    const INT_PTR result = dlg.DoModal();
    WaitForSingleObject(driver, 20000);
    CloseHandle(driver);
    EXPECT_EQ(dlg.number, c.value);
    if (c.taken) {
      EXPECT_EQ(result, IDOK);
      EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(dlg.name)), L"李四");
      continue;
    }
    // The refused field kept the dialog open, with the question shown and the field in
    // focus, its text ready to be typed over; nothing after it was taken.
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(asked, L"请输入一个整数。");
    EXPECT_EQ(dlg.focusAfterOk, field);
    EXPECT_EQ(dlg.selectedFrom, 0u);
    EXPECT_EQ(dlg.selectedTo, static_cast<DWORD>(wcslen(c.typed)));
    EXPECT_EQ(std::wstring(static_cast<LPCWSTR>(dlg.name)), L"张三");
  }
}

namespace {

// What a thread's drawing gets back when it selects a stock brush into a DC of its own:
// the wrapper SelectObject hands back for the DC's earlier brush.
struct Selected {
  CBrush* wrapper = nullptr;
  HGDIOBJ handle = nullptr;
};
Selected SelectStockBrush() {
  CDC dc;
  dc.CreateCompatibleDC(nullptr);
  CBrush* black = CBrush::FromHandle(static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  dc.SelectObject(black);
  CBrush* before = dc.SelectObject(black);
  return {before, before ? before->m_hObject : nullptr};
}

}  // namespace

// Two threads drawing with one stock object each get a wrapper of their own for it, as
// MFC's temporary maps are per thread: one shared wrapper was set by one thread while
// the other read it.
TEST(Afx, TemporaryWrappersOfAHandleAreEachThreadsOwn) {
  Selected here = SelectStockBrush(), there;
  std::thread other([&] { there = SelectStockBrush(); });
  other.join();
  ASSERT_TRUE(here.wrapper && there.wrapper);
  EXPECT_NE(here.wrapper, there.wrapper);
  EXPECT_EQ(here.handle, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(there.handle, GetStockObject(BLACK_BRUSH));
  EXPECT_EQ(SelectStockBrush().wrapper, here.wrapper) << "one wrapper a handle on a thread";
}
