// The report list of the bound-device page: drawn rows, the tall flat header and the
// unbind buttons that follow the rows.
#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <vector>

#include "client/foundation/ListCtrlCl.h"
#include "AppLook.h"
#include "platform/ui/Automation.h"
#include "platform/ui/Presenter.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace {

namespace automation = plat::ui::automation;
constexpr UINT kUnbind = WM_USER + 500;  // 1524

struct Click {
  WPARAM row;
  LPARAM column;
};

// The page the list sits on: a window of the class library, which hands owner-draw
// messages back to its controls, recording the unbind messages.
class Page : public CWnd {
 public:
  std::vector<Click> clicks;

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override {
    if (msg == kUnbind) clicks.push_back({wp, static_cast<LPARAM>(lp)});
    return CWnd::WindowProc(msg, wp, lp);
  }
};

class ListCtrlCl : public ::testing::Test {
 protected:
  void SetUp() override {
    AppLook().InitLook(96, 96);
    ASSERT_TRUE(page_.CreateEx(0, nullptr, L"设置", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 260), nullptr, 0));
    parent_ = page_.m_hWnd;
  }
  void TearDown() override {
    list_.reset();
    if (IsWindow(parent_)) page_.DestroyWindow();
  }
  // A report list from a layout, taken over as a dialog's member would be.
  HWND MakeList(int height = 220) {
    static int id = 1100;
    return CreateWindowExW(0, WC_LISTVIEW, L"", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_SINGLESEL, 10, 10, 400, height,
                           parent_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(++id)), nullptr, nullptr);
  }
  // The bound-device list as the settings page builds it.
  CListCtrlCl& DeviceList(int rows, int height = 220) {
    list_ = std::make_unique<CListCtrlCl>();
    CListCtrlCl& l = *list_;
    EXPECT_TRUE(l.SubclassWindow(MakeList(height)));
    l.SetRowHeight(36);
    l.SetHeaderHeightScale(1.6f);
    l.SetHeaderTextColor(RGB(95, 174, 254));
    l.SetHeaderLineColor(RGB(191, 218, 255));
    l.SetItemTextColor(RGB(124, 138, 150));
    l.SetGridLineColor(RGB(221, 221, 221));
    l.SetHeaderBackground(255, 255, 255, 0);
    l.LockHeaderColumns(1);
    l.SetLineInsets(15, 0, 15, 0);
    l.SetRowButtonOffsets(0, 11, 0, -8);
    l.SetCellTextInsets(0, 0);
    l.InsertColumn(0, L"设备类型", 2, 85, 0, 18);
    l.InsertColumn(1, L"设备型号", 0, 125, 1, -20);
    l.InsertColumn(2, L"绑定日期", 2, 100, 2, 20);
    l.InsertColumn(3, L"操作", 0, 80, 3, -5);
    const wchar_t* kinds[] = {L"计步器", L"血糖仪", L"体重秤", L"血压计"};
    for (int i = 0; i < rows; ++i) {
      l.InsertItem(i, kinds[i % 4]);
      l.SetItemText(i, 1, (L"RX" + std::to_wstring(442 + i)).c_str());
      l.SetItemText(i, 2, L"2026-12-14");
      l.CreateCellButton(i, 3, parent_);
    }
    return l;
  }
  int HeaderHeight(HWND list) {
    HWND header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    RECT r;
    GetWindowRect(header, &r);
    return r.bottom - r.top;
  }
  RECT InParent(HWND h) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT*>(&r), 2);
    return r;
  }

  Page page_;
  HWND parent_ = nullptr;
  std::unique_ptr<CListCtrlCl> list_;
  std::vector<Click>& clicks_ = page_.clicks;
};

TEST_F(ListCtrlCl, RowAndHeaderHeights) {
  HWND plain = MakeList();
  int systemHeader = HeaderHeight(plain);
  RECT plainRow{LVIR_BOUNDS, 0, 0, 0};
  LVITEMW item{};
  SendMessageW(plain, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&item));
  item.pszText = const_cast<wchar_t*>(L"x");
  SendMessageW(plain, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  ASSERT_TRUE(SendMessageW(plain, LVM_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&plainRow)));

  // Row height 0 keeps the system height.
  CListCtrlCl zero;
  ASSERT_TRUE(zero.SubclassWindow(MakeList()));
  zero.InsertColumn(0, L"a", 0, 50, 0, 0);
  zero.InsertItem(0, L"x");
  CRect r;
  ASSERT_TRUE(zero.GetItemRect(0, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.Height(), plainRow.bottom - plainRow.top);

  CListCtrlCl& l = DeviceList(2);
  // The header takes its height at the list's next layout (the page sizing it).
  l.SetWindowPos(nullptr, 0, 0, 400, 230, SWP_NOMOVE | SWP_NOZORDER);
  ASSERT_TRUE(l.GetItemRect(0, &r, LVIR_BOUNDS));
  EXPECT_EQ(r.Height(), 36);
  EXPECT_EQ(HeaderHeight(l.m_hWnd), static_cast<int>(1.6f * static_cast<float>(systemHeader)));
  EXPECT_EQ(l.m_Header.m_Format, CString(L"1010"));  // centre, left, centre, left
  EXPECT_FALSE(l.GetStyle() & WS_HSCROLL);
  EXPECT_TRUE(l.GetStyle() & LVS_OWNERDRAWFIXED);
}

TEST_F(ListCtrlCl, RendersRowsHeaderAndButtons) {
  CListCtrlCl& l = DeviceList(3);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  ASSERT_TRUE(plat::ui::SaveWindowPng(parent_, ::testing::TempDir() + "device_list.png"));
  automation::Snapshot shot(parent_);
  auto count = [&](RECT area, automation::Pixel want) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
      for (int x = area.left; x < area.right; ++x)
        if (shot.At(x, y) == want) ++n;
    return n;
  };
  RECT header = InParent(l.m_Header.m_hWnd);
  // Header: the line colour along its top, headings in the header text colour.
  EXPECT_EQ(shot.At(header.left + 40, header.top), (automation::Pixel{191, 218, 255, 255}));
  EXPECT_GT(count(header, {95, 174, 254, 255}), 20);
  // Rows: the grid line under row 0 starts 15 pixels in; the row text in its colour.
  CRect row;
  ASSERT_TRUE(l.GetItemRect(0, &row, LVIR_BOUNDS));
  POINT origin{10, 10};
  int lineY = origin.y + row.bottom - 1;
  EXPECT_EQ(shot.At(origin.x + row.left + 20, lineY), (automation::Pixel{221, 221, 221, 255}));
  EXPECT_NE(shot.At(origin.x + row.left + 5, lineY), (automation::Pixel{221, 221, 221, 255}));
  RECT rowArea{origin.x + row.left, origin.y + row.top, origin.x + row.left + 310, origin.y + row.bottom - 1};
  EXPECT_GT(count(rowArea, {124, 138, 150, 255}), 10);
  // Buttons: white with blue text, in the last column, 11 pixels below the row top.
  ASSERT_EQ(l.m_mButton.size(), 3u);
  RECT b = InParent(l.m_mButton[0]->m_hWnd);
  EXPECT_EQ(b.top, origin.y + row.top + 11);
  EXPECT_EQ(b.bottom, origin.y + row.bottom - 8);
  EXPECT_GT(count(b, {61, 158, 253, 255}), 10);
  EXPECT_EQ(shot.At(b.left + 1, b.top + 1), (automation::Pixel{255, 255, 255, 255}));
  EXPECT_EQ(automation::Text(l.m_mButton[0]->m_hWnd), L"解除绑定");
}

TEST_F(ListCtrlCl, ButtonClickReportsRowAndColumn) {
  CListCtrlCl& l = DeviceList(3);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  automation::Click(l.m_mButton[1]->m_hWnd);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].row, 1u);
  EXPECT_EQ(clicks_[0].column, 3);
  EXPECT_EQ(l.m_mButton[1]->GetDlgCtrlID(), 4663);  // ids count from 4662
}

TEST_F(ListCtrlCl, ScrollingMovesButtonsWithTheirRows) {
  CListCtrlCl& l = DeviceList(8, 200);  // fewer rows fit than there are
  ASSERT_TRUE(automation::WaitIdle(parent_));
  int page = l.GetCountPerPage();
  ASSERT_LT(page, 8);
  // Making the later rows visible for their buttons scrolled the list down.
  int top = l.GetTopIndex();
  ASSERT_EQ(top, 8 - page);
  auto besideTheirRows = [&](int top) {
    for (int r = 0; r < top; ++r) EXPECT_FALSE(IsWindowVisible(l.m_mButton[r]->m_hWnd)) << r;
    for (int r = top; r < top + page; ++r) {
      EXPECT_TRUE(IsWindowVisible(l.m_mButton[r]->m_hWnd)) << r;
      CRect cell;
      ASSERT_TRUE(l.GetItemRect(r, &cell, LVIR_BOUNDS));
      RECT b;
      GetWindowRect(l.m_mButton[r]->m_hWnd, &b);
      l.ScreenToClient(&b);
      EXPECT_EQ(b.top, cell.top + 11) << r;
      EXPECT_EQ(b.bottom, cell.bottom - 8) << r;
    }
  };
  besideTheirRows(top);
  // Scrolling up by one row: the layout runs again at the scroll's end.
  l.Scroll(CSize(0, -36));
  ASSERT_TRUE(automation::WaitIdle(parent_));
  ASSERT_EQ(l.GetTopIndex(), top - 1);
  besideTheirRows(top - 1);
  // A click still reports the row's position.
  automation::Click(l.m_mButton[top]->m_hWnd);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].row, static_cast<WPARAM>(top));
}

TEST_F(ListCtrlCl, DeletingAMiddleRowRemovesTheLastButton) {
  CListCtrlCl& l = DeviceList(4);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  CButtonEx* second = l.m_mButton[1];
  l.DeleteRow(1);
  EXPECT_EQ(l.GetItemCount(), 3);
  EXPECT_EQ(l.m_mButton.size(), 3u);
  EXPECT_EQ(l.m_mButton.count(3), 0u);
  EXPECT_EQ(l.m_mButton[1], second);  // buttons stay with row positions
  EXPECT_EQ(l.GetItemText(1, 1), CString(L"RX444"));
  ASSERT_TRUE(automation::WaitIdle(parent_));
  automation::Click(l.m_mButton[2]->m_hWnd);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  ASSERT_EQ(clicks_.size(), 1u);
  EXPECT_EQ(clicks_[0].row, 2u);
  // A row without a button is only deleted.
  CListCtrlCl plain;
  ASSERT_TRUE(plain.SubclassWindow(MakeList()));
  plain.InsertColumn(0, L"a", 0, 50, 0, 0);
  plain.InsertItem(0, L"x");
  plain.DeleteRow(0);
  EXPECT_EQ(plain.GetItemCount(), 0);
}

TEST_F(ListCtrlCl, LockedHeaderRefusesResizingAndItsCursor) {
  CListCtrlCl& l = DeviceList(1);
  ASSERT_TRUE(automation::WaitIdle(parent_));
  HCURSOR before = GetCursor();
  EXPECT_TRUE(::SendMessageW(l.m_Header.m_hWnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(l.m_Header.m_hWnd),
                             MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)));
  EXPECT_EQ(GetCursor(), before);  // no resize cursor
  // The header asks its list before a divider drag starts; a locked one refuses.
  auto beginTrack = [&](int code) {
    HDITEMW hdi{};
    NMHEADERW nm{{l.m_Header.m_hWnd, static_cast<UINT_PTR>(l.m_Header.GetDlgCtrlID()), static_cast<UINT>(code)}, 0, 0, &hdi};
    return l.SendMessage(WM_NOTIFY, nm.hdr.idFrom, reinterpret_cast<LPARAM>(&nm));
  };
  EXPECT_EQ(beginTrack(HDN_BEGINTRACKW), TRUE);
  EXPECT_EQ(beginTrack(HDN_BEGINTRACKA), TRUE);
  l.LockHeaderColumns(0);
  EXPECT_EQ(beginTrack(HDN_BEGINTRACKW), FALSE);
  EXPECT_EQ(beginTrack(HDN_BEGINTRACKA), FALSE);
}

TEST_F(ListCtrlCl, SelectedRowIsPaintedLikeAnyOther) {
  CListCtrlCl& l = DeviceList(2);
  l.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  // The custom-draw stages as the page reflects them to the list.
  auto stage = [&](DWORD drawStage, int row, NMLVCUSTOMDRAW& cd) {
    cd = NMLVCUSTOMDRAW{};
    cd.nmcd.hdr = {l.m_hWnd, static_cast<UINT_PTR>(l.GetDlgCtrlID()), static_cast<UINT>(NM_CUSTOMDRAW)};
    cd.nmcd.dwDrawStage = drawStage;
    cd.nmcd.dwItemSpec = static_cast<DWORD_PTR>(row);
    cd.clrText = RGB(1, 2, 3);
    return page_.SendMessage(WM_NOTIFY, cd.nmcd.hdr.idFrom, reinterpret_cast<LPARAM>(&cd));
  };
  NMLVCUSTOMDRAW cd;
  EXPECT_EQ(stage(CDDS_PREPAINT, 0, cd), CDRF_NOTIFYITEMDRAW);
  EXPECT_EQ(stage(CDDS_ITEMPREPAINT, 0, cd), CDRF_DODEFAULT);  // not selected: untouched
  EXPECT_EQ(cd.clrText, RGB(1, 2, 3));
  EXPECT_EQ(stage(CDDS_ITEMPREPAINT, 1, cd), CDRF_NOTIFYPOSTPAINT);
  EXPECT_EQ(cd.clrText, RGB(0, 0, 0));
  EXPECT_EQ(cd.clrTextBk, RGB(255, 255, 255));
  EXPECT_EQ(l.GetItemState(1, LVIS_SELECTED), 0u);  // painted as unselected
  stage(CDDS_ITEMPOSTPAINT, 1, cd);
  EXPECT_EQ(l.GetItemState(1, LVIS_SELECTED), static_cast<UINT>(LVIS_SELECTED));  // and selected again
}

}  // namespace
