// The list view's header as MFC code reaches it: the header object of a list, the
// header laid out again when columns change, and column widths dragged at a divider.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/ui/Afx.h"
#include "platform/ui/Automation.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

// A parent that keeps the header notifications its list passes on, and may refuse a
// divider drag as the client's locked lists do.
class HeaderParent : public CWnd {
 public:
  std::vector<int> codes;
  std::vector<int> widths;  // the width each notification carried, or -1
  bool refuseTrack = false;
  bool refuseChange = false;
  BOOL OnNotify(WPARAM wp, LPARAM lp, LRESULT* result) override {
    auto* nm = reinterpret_cast<NMHEADERW*>(lp);
    int code = static_cast<int>(nm->hdr.code);
    if (code <= HDN_FIRST && code > HDN_FIRST - 100) {
      codes.push_back(code);
      widths.push_back(nm->pitem && (nm->pitem->mask & HDI_WIDTH) ? nm->pitem->cxy : -1);
      if ((code == HDN_BEGINTRACKW && refuseTrack) || (code == HDN_ITEMCHANGINGW && refuseChange)) {
        *result = TRUE;
        return TRUE;
      }
    }
    return CWnd::OnNotify(wp, lp, result);
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(HeaderParent, CWnd)
END_MESSAGE_MAP()

// A header whose height its owner chooses, as the client's taller header does.
class TallHeader : public CHeaderCtrl {
 public:
  int height = 24;
  LRESULT OnLayout(WPARAM, LPARAM lp) {
    LRESULT done = Default();
    auto* layout = reinterpret_cast<HDLAYOUT*>(lp);
    layout->pwpos->cy = height;
    layout->prc->top = layout->pwpos->y + height;
    return done;
  }
  DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TallHeader, CHeaderCtrl)
  ON_MESSAGE(HDM_LAYOUT, &TallHeader::OnLayout)
END_MESSAGE_MAP()

class ListHeader : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, L"", WS_POPUP | WS_VISIBLE, CRect(100, 100, 500, 400), nullptr, 0));
    ASSERT_TRUE(list_.Create(WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 360, 260), &parent_, 41));
    list_.InsertColumn(0, L"设备类型", LVCFMT_LEFT, 80);
    list_.InsertColumn(1, L"设备型号", LVCFMT_LEFT, 120);
    list_.InsertItem(0, L"计步器");
    list_.SetItemText(0, 1, L"RX442");
    uitest::Pump();
  }
  void TearDown() override { parent_.DestroyWindow(); }

  HWND Header() { return reinterpret_cast<HWND>(list_.SendMessage(LVM_GETHEADER)); }
  int HeaderHeight() {
    RECT r;
    ::GetWindowRect(Header(), &r);
    return r.bottom - r.top;
  }
  int FirstRowTop() {
    RECT r{};
    return list_.GetItemRect(0, &r, LVIR_BOUNDS) ? r.top : -1;
  }
  // Drags the divider after `column` by `dx`, the press a pixel left of it.
  void DragDivider(int column, int dx) {
    RECT r;
    ASSERT_TRUE(::SendMessageW(Header(), HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&r)));
    at::Drag(Header(), POINT{r.right - 1, r.bottom / 2}, dx, 0);
    uitest::Pump();
  }

  HeaderParent parent_;
  CListCtrl list_;
};

TEST_F(ListHeader, HeaderObjectOfAListIsAHeaderControl) {
  CHeaderCtrl* header = list_.GetHeaderCtrl();
  ASSERT_NE(header, nullptr);
  EXPECT_EQ(header->m_hWnd, Header());
  EXPECT_NE(dynamic_cast<CHeaderCtrl*>(static_cast<CWnd*>(header)), nullptr);
  EXPECT_EQ(header->GetItemCount(), 2);
  // Asked again, the same wrapper; the window keeps no object of it.
  EXPECT_EQ(list_.GetHeaderCtrl(), header);
  EXPECT_EQ(CWnd::FromHandlePermanent(Header()), nullptr);
  // A header taken over by an object is that object.
  TallHeader own;
  ASSERT_TRUE(own.SubclassWindow(Header()));
  EXPECT_EQ(list_.GetHeaderCtrl(), &own);
  own.UnsubclassWindow();
  EXPECT_NE(dynamic_cast<CHeaderCtrl*>(static_cast<CWnd*>(list_.GetHeaderCtrl())), nullptr);
}

TEST_F(ListHeader, HeaderIsLaidOutAgainWhenColumnsChange) {
  TallHeader tall;
  ASSERT_TRUE(tall.SubclassWindow(Header()));
  tall.height = 40;
  list_.InsertColumn(2, L"绑定日期", LVCFMT_LEFT, 100);
  uitest::Pump();
  EXPECT_EQ(HeaderHeight(), 40);
  EXPECT_EQ(FirstRowTop(), 40);
  tall.height = 30;
  list_.SetColumnWidth(0, 90);
  uitest::Pump();
  EXPECT_EQ(HeaderHeight(), 30);
  EXPECT_EQ(FirstRowTop(), 30);
  tall.height = 36;
  list_.DeleteColumn(2);
  uitest::Pump();
  EXPECT_EQ(HeaderHeight(), 36);
  EXPECT_EQ(FirstRowTop(), 36);
  tall.UnsubclassWindow();
}

TEST_F(ListHeader, DraggingADividerResizesTheColumn) {
  DragDivider(0, 40);
  EXPECT_EQ(list_.GetColumnWidth(0), 120);
  EXPECT_EQ(list_.GetColumnWidth(1), 120);
  CRect cell;
  ASSERT_TRUE(list_.GetSubItemRect(0, 1, LVIR_LABEL, cell));
  EXPECT_EQ(cell.left, 120);
  // Tracking first, then the change; each tells the width of that moment.
  const std::vector<int>& c = parent_.codes;
  ASSERT_GE(c.size(), 5u);
  EXPECT_EQ(c.front(), HDN_BEGINTRACKW);
  EXPECT_EQ(parent_.widths.front(), 80);
  auto end = std::find(c.begin(), c.end(), HDN_ENDTRACKW);
  ASSERT_NE(end, c.end());
  EXPECT_NE(std::find(c.begin(), end, HDN_TRACKW), end);
  EXPECT_EQ(std::find(c.begin(), end, HDN_ITEMCHANGEDW), end);  // nothing changes while tracking
  EXPECT_EQ(parent_.widths[static_cast<size_t>(end - c.begin())], 120);
  ASSERT_EQ(c.end() - end, 3);
  EXPECT_EQ(end[1], HDN_ITEMCHANGINGW);
  EXPECT_EQ(end[2], HDN_ITEMCHANGEDW);
  EXPECT_EQ(parent_.widths.back(), 120);
  // Narrower again.
  DragDivider(0, -30);
  EXPECT_EQ(list_.GetColumnWidth(0), 90);
}

TEST_F(ListHeader, ARefusedTrackKeepsTheWidth) {
  parent_.refuseTrack = true;
  DragDivider(0, 40);
  EXPECT_EQ(list_.GetColumnWidth(0), 80);
  EXPECT_EQ(parent_.codes, std::vector<int>{HDN_BEGINTRACKW});
}

TEST_F(ListHeader, ARefusedChangeKeepsTheWidth) {
  parent_.refuseChange = true;
  DragDivider(0, 40);
  EXPECT_EQ(list_.GetColumnWidth(0), 80);
  EXPECT_EQ(parent_.codes.back(), HDN_ITEMCHANGINGW);
}

TEST_F(ListHeader, AFullDragHeaderChangesTheWidthWhileTracking) {
  ::SetWindowLongPtrW(Header(), GWL_STYLE, ::GetWindowLongPtrW(Header(), GWL_STYLE) | HDS_FULLDRAG);
  DragDivider(1, 30);
  EXPECT_EQ(list_.GetColumnWidth(1), 150);
  const std::vector<int>& c = parent_.codes;
  auto end = std::find(c.begin(), c.end(), HDN_ENDTRACKW);
  ASSERT_NE(end, c.end());
  EXPECT_NE(std::find(c.begin(), end, HDN_ITEMCHANGEDW), end);
}

}  // namespace
