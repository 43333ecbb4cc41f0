/*
 * Shows a notice with a text, a picture and up to two buttons, laid out from tables when it opens.
 * The length of the text picks the place of text and picture, the button mode then places the
 * buttons, and the picture kind may override that. While it is open, UM_DIALOG_NOTIFY can replace
 * the text, show or hide the OK button and start the closing timer. The result is IDOK for the OK
 * button, 0 for the cancel button or the timer, and -1 for WM_CLOSE.
 */
#include "ZolviTip.h"

#include "AppLook.h"
#include "ClientMessages.h"
#include "DialogStyle.h"
#include "ResourceImage.h"

namespace {

constexpr UINT kTipBackground = 151;
constexpr UINT kIcon = 217;
constexpr const wchar_t* kTimeSyncTitle = L"时间同步";
constexpr RECT kCloseButton{366, 1, 384, 28};
constexpr int kTextRight = 370, kTextBottom = 142;
constexpr int kPictureSize = 48;
constexpr COLORREF kPictureKey = RGB(255, 255, 255);
constexpr COLORREF kTextColour = RGB(51, 51, 51);
constexpr COLORREF kTitleColour = RGB(255, 255, 255);
constexpr COLORREF kButtonText = RGB(255, 255, 255);
// A press in this strip drags the notice.
constexpr RECT kDragStrip{0, 0, 460, 50};
constexpr int kButtonW = 120, kButtonH = 30;
constexpr POINT kLeftButton{47, 144}, kRightButton{228, 144}, kCentreButton{137, 144};

// Text place, picture place: the longer the text, the further left both start.
struct LengthRow {
  int maxLength;
  POINT text;
  bool picture;
  POINT pictureAt;
};
// Searched from the top, so the rows must stay in rising order of maxLength. A text of 10
// characters passes 0 and 8 and stops at 14; one of 22 matches none and takes kLongText. Outside
// the fixed layout, only an empty text goes without a picture.
constexpr LengthRow kLengthRows[] = {
    {0, {114, 89}, false, {0, 0}},
    {8, {186, 88}, true, {103, 69}},
    {14, {153, 88}, true, {84, 69}},
    {21, {114, 88}, true, {45, 69}},
};
constexpr LengthRow kLongText{-1, {114, 76}, true, {45, 70}};
constexpr LengthRow kFixed{-1, {114, 50}, true, {45, 70}};

// What a button mode does to the two buttons.
struct ButtonPlace {
  const wchar_t* text;  // null keeps the template's
  POINT at;
  bool visible;
};
struct ModeRow {
  int mode;
  ButtonPlace cancel, ok;
  UINT autoCloseMs;        // 0: stays open
  const wchar_t* title;    // null keeps the caller's
  bool moveText;           // the text label goes beside the picture
};
// A mode without a row here, such as 4, leaves the buttons, title and timer as they are.
constexpr ModeRow kModes[] = {
    {0, {nullptr, kLeftButton, true}, {nullptr, kRightButton, true}, 0, nullptr, false},
    {1, {L"否", kLeftButton, true}, {L"是", kRightButton, true}, 0, nullptr, false},
    {2, {L"稍后进行", kRightButton, true}, {L"马上绑定", kLeftButton, true}, 0, nullptr, true},
    {3, {nullptr, {-1, -1}, false}, {nullptr, {-1, -1}, false}, 5000, kTimeSyncTitle, false},
    {5, {nullptr, kLeftButton, true}, {nullptr, kRightButton, false}, 0, nullptr, false},
    {6, {nullptr, kLeftButton, true}, {nullptr, kRightButton, true}, 4000, nullptr, false},
};
constexpr RECT kMovedText{121, 64, 121 + 229, 64 + 61};

void PlaceButton(CWnd& button, const ButtonPlace& place) {
  if (place.text) button.SetWindowText(place.text);
  // A negative x marks a button that stays hidden and needs no place.
  if (place.at.x >= 0) button.MoveWindow(place.at.x, place.at.y, kButtonW, kButtonH);
  button.ShowWindow(place.visible ? SW_SHOW : SW_HIDE);
}

}  // namespace

NoticeLayout NoticeLayoutFor(int length, bool fixedLayout) {
  const LengthRow* row = &kLongText;
  if (fixedLayout) {
    row = &kFixed;
  } else {
    for (const LengthRow& r : kLengthRows)
      if (length <= r.maxLength) {
        row = &r;
        break;
      }
  }
  // The text ends at the same right and bottom edge in every layout; 10 characters give the
  // rectangle 153, 88, 370, 142 and the picture at 84, 69.
  return {CRect(row->text.x, row->text.y, kTextRight, kTextBottom), row->picture, row->pictureAt};
}

BEGIN_MESSAGE_MAP(CZolviTip, CZolviDialogBase)
  ON_BN_CLICKED(CZolviTip::IDC_OK_BUTTON, &CZolviTip::OnOkButton)
  ON_BN_CLICKED(CZolviTip::IDC_CANCEL_BUTTON, &CZolviTip::OnCancelButton)
  ON_WM_TIMER()
  ON_WM_CLOSE()
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviTip::OnDialogNotify)
END_MESSAGE_MAP()

CZolviTip::CZolviTip(CWnd* parent, const CString& text, int pictureKind, int buttonMode, DWORD textStyle)
    : CZolviDialogBase(IDD, parent, kTipBackground),
      m_strText(text),
      m_strTitle(kNoticeTitle),
      m_nPictureKind(pictureKind),
      m_nButtonMode(buttonMode),
      m_dwTextStyle(textStyle) {}

void CZolviTip::SetTitle(LPCWSTR title) { m_strTitle = title ? title : L""; }

void CZolviTip::DoDataExchange(CDataExchange* dx) {
  CZolviDialogBase::DoDataExchange(dx);
  DDX_Control(dx, IDC_CANCEL_BUTTON, m_btnCancel);
  DDX_Control(dx, IDC_OK_BUTTON, m_btnOk);
  DDX_Control(dx, IDC_TITLE, m_labelTitle);
}

BOOL CZolviTip::OnInitDialog() {
  CZolviDialogBase::OnInitDialog();
  // Other windows close open notices by this caption.
  SetWindowText(kNoticeTitle);
  SetDialogIcon(kIcon);
  LoadBackground();
  SizeToBackground();
  PlaceControl(IDC_TITLE, 17, 16, 200, 30);

  m_layout = NoticeLayoutFor(m_strText.GetLength(), m_bFixedLayout != 0);
  // Created before ApplyButtonMode, since mode 2 moves this label and needs its window.
  m_labelText.Create(L"", m_dwTextStyle, m_layout.text, this, IDC_TEXT);
  CreateCloseButton(kCloseButton);
  StartFadeIn();

  // Runs before ApplyPictureKind, which hides cancel and centres OK for kinds 0 and 1 and so must
  // have the last word.
  ApplyButtonMode();
  const COLORREF skin = AppLook().m_themeColor;
  ShadeDialogButton(m_btnCancel, CShadeButtonST::SHS_DIAGSHADE, skin, kButtonText, kButtonText);
  ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_DIAGSHADE, skin, kButtonText, kButtonText);
  ApplyPictureKind();

  // The title font's face, at the size that keeps the longest title on one line.
  m_labels.Set(IDC_TITLE, AppLook().m_fontMedium, kTitleColour);
  m_labels.Set(IDC_TEXT, AppLook().TextFont(), kTextColour);
  m_labelText.SetWindowText(m_strText);
  m_btnOk.SetFocus();
  // Set only now, because mode 3 puts its own title in m_strTitle, over one given by SetTitle.
  m_labelTitle.SetWindowText(m_strTitle);
  // FALSE tells the dialog manager to leave the focus where SetFocus put it.
  return FALSE;
}

void CZolviTip::ApplyButtonMode() {
  for (const ModeRow& row : kModes) {
    if (row.mode != m_nButtonMode) continue;
    PlaceButton(m_btnCancel, row.cancel);
    PlaceButton(m_btnOk, row.ok);
    if (row.title) m_strTitle = row.title;
    if (row.moveText) m_labelText.MoveWindow(&kMovedText);
    if (row.autoCloseMs) SetTimer(kAutoCloseTimer, row.autoCloseMs, nullptr);
    return;
  }
}

void CZolviTip::ApplyPictureKind() {
  UINT picture = 154;
  if (m_nPictureKind == 0 || m_nPictureKind == 1) {
    picture = m_nPictureKind == 0 ? 155 : 153;
    m_btnCancel.ShowWindow(SW_HIDE);
    // Moves without showing: whether OK is visible stays as the button mode left it, so mode 5
    // with kind 0 ends up with no buttons.
    m_btnOk.MoveWindow(kCentreButton.x, kCentreButton.y, kButtonW, kButtonH);
  }
  LoadResourceImage(m_picture, picture, L"PNG");
}

void CZolviTip::PaintContent(CMemDC& memory) {
  // Also false until OnInitDialog has worked out the layout, so an earlier paint draws no picture.
  if (!m_layout.hasPicture) return;
  DrawKeyedPicture(*CDC::FromHandle(memory), m_picture, m_layout.picture.x, m_layout.picture.y, kPictureSize,
                   kPictureSize, kPictureKey);
}

// PtInRect leaves out the right and bottom edges, so row 49 is the last that drags.
bool CZolviTip::IsDragPoint(CPoint client) const { return ::PtInRect(&kDragStrip, client) != FALSE; }

LRESULT CZolviTip::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = CZolviDialogBase::WindowProc(msg, wp, lp);
  RedrawFrameAfter(*this, msg);
  return result;
}

void CZolviTip::OnOkButton() { EndDialog(IDOK); }

void CZolviTip::OnCancelButton() { EndDialog(0); }

void CZolviTip::OnTimer(UINT_PTR id) {
  if (id != kAutoCloseTimer) {
    CZolviDialogBase::OnTimer(id);
    return;
  }
  KillTimer(kAutoCloseTimer);
  EndDialog(0);
}

void CZolviTip::OnClose() {
  // Closed by message, not by a choice: DoModal gives -1.
  EndDialog(-1);
}

void CZolviTip::ReplaceText(const CString* text) {
  // Hidden and shown again, so the transparent label is drawn over fresh background.
  m_labelText.ShowWindow(SW_HIDE);
  if (text) m_labelText.SetWindowText(*text);
  m_labelText.ShowWindow(SW_SHOW);
}

// The layout chosen at opening stays, however long the new text is. SetTimer replaces a running
// timer of the same id, so code 4 can cut a 4 second wait down to 1 second from now; codes 0 and 1
// leave a running timer alone.
LRESULT CZolviTip::OnDialogNotify(WPARAM code, LPARAM text) {
  // The sender's text must stay valid until this line has run. A null gives an empty string, which
  // clears the label for codes 0, 1 and 3.
  const CString copied(reinterpret_cast<LPCWSTR>(text));
  switch (code) {
    case 0:
    case 3:
      ReplaceText(&copied);
      m_btnOk.ShowWindow(SW_SHOW);
      if (code == 3) SetTimer(kAutoCloseTimer, 4000, nullptr);
      break;
    case 1:
      ReplaceText(&copied);
      m_btnOk.ShowWindow(SW_HIDE);
      break;
    case 4:
      ReplaceText(nullptr);
      SetTimer(kAutoCloseTimer, 1000, nullptr);
      break;
    default: break;
  }
  return 0;
}
