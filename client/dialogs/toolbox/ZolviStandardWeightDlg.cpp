/*
 * Shows the standard weight for a height and judges the entered weight by its body-mass index. The
 * standard weight sits inside a sentence: an owner-drawn caption paints the words before and after
 * a gap, and a separate value label is laid over that gap. ValueSlot measures the gap for both
 * PlaceValue and OnDrawItem, so label and words agree. After a new value the label must be placed
 * again and the caption redrawn.
 */
#include "ZolviStandardWeightDlg.h"

#include <algorithm>

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr int kCaption = 1255, kValue = 1256;
constexpr COLORREF kStandardWeightDescription = RGB(61, 158, 253), kStandardWeightUnit = RGB(124, 138, 150), kStandardWeightCaption = RGB(102, 102, 102),
                   kStandardWeightValue = RGB(255, 102, 0);

// The rectangles of 1255 and 1256 overlap on purpose, the value lying within the caption's line.
// The left and width given for 1256 are only a start, as PlaceValue works them out anew.
const Spec kStandardWeightSpec{
    "CZolviStandardWeightDlg",
    "::OnInitDialog()",
    {{Input::Height, 1251}, {Input::Weight, 1252}},
    {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1259,
    {kCaption, kValue, 1257, 1258},
    {{1250, 25, 2, 335, 25}, {1251, 25, 35, 132, 20}, {1253, 163, 37, 25, 22}, {1252, 225, 35, 132, 20},
     {1254, 363, 37, 25, 22}, {1255, 25, 125, 225, 30}, {1256, 110, 125, 40, 30}, {1257, 25, 154, 225, 30},
     {1258, 110, 154, 40, 30}, {1259, 25, 75, 121, 32}},
    {{1250, Font::Body, kStandardWeightDescription}, {1253, Font::Body, kStandardWeightUnit}, {1254, Font::Body, kStandardWeightUnit},
     {1255, Font::Title, kStandardWeightCaption}, {1257, Font::Title, kStandardWeightCaption}, {1256, Font::TitleBold, kStandardWeightValue},
     {1258, Font::Title, kStandardWeightValue}},
    RGB(133, 133, 133),
};

}  // namespace

CZolviStandardWeightDlg::CZolviStandardWeightDlg(CZolviHealthToolboxDlg* toolbox)
    : CHealthCalculatorDlg(IDD, toolbox, kStandardWeightSpec) {}

// An owner-drawn static asks its parent to paint it through WM_DRAWITEM, so the caption depends on
// this entry.
BEGIN_MESSAGE_MAP(CZolviStandardWeightDlg, CHealthCalculatorDlg)
  ON_WM_DRAWITEM()
END_MESSAGE_MAP()

BOOL CZolviStandardWeightDlg::OnInitDialog() {
  // The base goes first: it moves the controls to their places and sets up the fonts that
  // PlaceValue measures with.
  const BOOL result = CHealthCalculatorDlg::OnInitDialog();
  // The caption draws its words around the value's slot.
  if (CWnd* caption = GetDlgItem(kCaption)) caption->ModifyStyle(SS_TYPEMASK, SS_OWNERDRAW);
  PlaceValue();
  return result;
}

// The caption's run of spaces keeps the value's place between "标准体重：" and "公斤". Its
// width depends on the font: it widens to hold the value with a space on either side.
CZolviStandardWeightDlg::Slot CZolviStandardWeightDlg::ValueSlot() {
  CString caption, value;
  GetDlgItemText(kCaption, caption);
  GetDlgItemText(kValue, value);
  Slot slot;
  const int first = caption.Find(L' ');
  // A caption without a space has no gap to measure, and the slot goes back as it was constructed.
  if (first < 0) return slot;
  int last = first;
  while (last < caption.GetLength() && caption[last] == L' ') ++last;
  slot.lead = caption.Left(first);
  slot.tail = caption.Mid(last);
  slot.left = DrawnWidth(kCaption, slot.lead);
  // Suppose the lead is 70 pixels wide, the spaces 40 and a single space 4. A value of 24 needs
  // 32, so the slot keeps its 40 and ends at 110; a value of 40 needs 48 and pushes the end to
  // 118.
  const int spaces = DrawnWidth(kCaption, caption.Left(last)) - slot.left;
  const int room = DrawnWidth(kValue, value) + 2 * DrawnWidth(kCaption, L" ");
  slot.right = slot.left + std::max(spaces, room);
  return slot;
}

void CZolviStandardWeightDlg::PlaceValue() {
  CWnd* caption = GetDlgItem(kCaption);
  CWnd* value = GetDlgItem(kValue);
  if (!caption || !value) return;
  const Slot slot = ValueSlot();
  CRect captionPlace, valuePlace;
  caption->GetWindowRect(&captionPlace);
  value->GetWindowRect(&valuePlace);
  // MoveWindow takes a child's position in the page's client coordinates, while GetWindowRect
  // gives screen ones.
  ScreenToClient(&captionPlace);
  ScreenToClient(&valuePlace);
  // Centred in the slot, as wide as the slot at least.
  const int width = std::max(valuePlace.Width(), slot.right - slot.left);
  // For a slot from 70 to 110, a label 30 wide grows to 40 and starts at 70; one 60 wide keeps its
  // width and starts at (180 - 60) / 2 = 60, reaching over both ends equally.
  value->MoveWindow(captionPlace.left + (slot.left + slot.right - width) / 2, valuePlace.top, width,
                    valuePlace.Height());
}

void CZolviStandardWeightDlg::OnDrawItem(int id, LPDRAWITEMSTRUCT dis) {
  if (id != kCaption) {
    CHealthCalculatorDlg::OnDrawItem(id, dis);
    return;
  }
  // In the caption's own font and colour, as the page gives them to a label.
  const int saved = ::SaveDC(dis->hDC);
  ::SendMessageW(m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dis->hDC), reinterpret_cast<LPARAM>(dis->hwndItem));
  // Measured afresh on each paint, so the tail follows the value's current text.
  const Slot slot = ValueSlot();
  ::TextOutW(dis->hDC, 0, 0, slot.lead, slot.lead.GetLength());
  ::TextOutW(dis->hDC, slot.right, 0, slot.tail, slot.tail.GetLength());
  ::RestoreDC(dis->hDC, saved);
}

void CZolviStandardWeightDlg::ShowResult(const calc::Values& values) {
  m_nStandardWeight = health_calc::StandardWeight(values.height);
  m_dIndex = health_calc::BodyMassIndex(values.height, values.weight);
  CString text;
  text.Format(L"%d", m_nStandardWeight);
  // The text has to be set before PlaceValue runs, because the slot is measured from what the
  // label holds at that moment.
  ShowResultText(kValue, text);
  // The slot follows the value's width; the caption draws again around it.
  PlaceValue();
  if (CWnd* caption = GetDlgItem(kCaption)) {
    caption->ShowWindow(SW_HIDE);
    caption->ShowWindow(SW_SHOW);
  }
  // For 170 cm and 60 kg the value is 65, and the index of about 20.8 gives "正常" here.
  ShowResultText(1258, health_calc::WeightJudgement(m_dIndex));
}
