/*
 * Shows the kind, model and serial number of one device record. OnInitDialog reads the record,
 * picks one of two row layouts by the serial's length, fills the fields and registers the label
 * looks; the record must stay valid until then. On each colour request OnCtlColor tries the label
 * table first, then the three value fields, then the base class.
 */
#include "ZolviDeviceInfoDlg.h"

#include <cstring>

#include "AppLook.h"
#include "ClientUtil.h"
#include "DialogStyle.h"

namespace {

constexpr const wchar_t* kCaption = L"设备信息";
constexpr RECT kDeviceInfoCloseButton{366, 1, 384, 28};
constexpr UINT kDeviceInfoCloseNormal = 167, kDeviceInfoCloseSelected = 161, kDeviceInfoCloseFocus = 163, kDeviceInfoCloseDisabled = 167;
constexpr COLORREF kDeviceInfoTextColour = RGB(51, 51, 51);
constexpr COLORREF kDeviceInfoWhite = RGB(255, 255, 255);
// Serial numbers of this length and longer take the wide layout.
constexpr int kWideSerial = 25;

struct KindName {
  const char* kind;
  const wchar_t* shown;
};
constexpr KindName kKinds[] = {
    {"PEDO", L"计步器"}, {"SPHY", L"血压计"}, {"GLUC", L"血糖仪"}, {"WEIGHT", L"体重秤"}};

// A fixed text of the record, which may fill its field without a terminator.
template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
  // The length stops at the field's end, so an 8-byte field with no terminator gives its 8
  // characters and nothing past them is read.
  return std::string(field, strnlen(field, N));
}

// Where the three rows go: labels and edits side by side, further left for long serials.
struct RowPlaces {
  int labelX, editX, serialWidth;
};
// Both layouts set the edits 60 right of the labels and end the serial field at 360 (173 + 187 and
// 113 + 247); the wide one gains its extra 60 on the left.
constexpr RowPlaces kNarrow{113, 173, 187};
constexpr RowPlaces kWide{53, 113, 247};

}  // namespace

// Both buttons need their own entry, because the OnOK and OnCancel inherited from CZolviBandDialog
// do nothing.
BEGIN_MESSAGE_MAP(CZolviDeviceInfoDlg, CZolviBandDialog)
  ON_BN_CLICKED(CZolviDeviceInfoDlg::IDC_CLOSE, &CZolviDeviceInfoDlg::OnEnd)
  ON_BN_CLICKED(CZolviDeviceInfoDlg::IDC_OK, &CZolviDeviceInfoDlg::OnEnd)
  ON_WM_CTLCOLOR()
END_MESSAGE_MAP()

CZolviDeviceInfoDlg::CZolviDeviceInfoDlg(CWnd* parent, const MachineInfo* info)
    : CZolviBandDialog(IDD, parent, {VK_RETURN, VK_ESCAPE, VK_SPACE}), m_pInfo(info) {}

// The match is exact and case-sensitive; a null or unknown kind gives an empty text.
CString CZolviDeviceInfoDlg::GetKindText(const char* kind) {
  for (const KindName& k : kKinds)
    if (kind && std::strcmp(kind, k.kind) == 0) return k.shown;
  return CString();
}

// For the model ZE400 everything up to and including the first '@' is dropped, so "AB@123" shows
// as "123"; without an '@' the serial stays whole.
CString CZolviDeviceInfoDlg::SerialText(const MachineInfo& info) {
  std::string serial = FieldText(info.serialNumber);
  if (FieldText(info.model) == "ZE400") {
    const auto at = serial.find('@');
    if (at != std::string::npos) serial.erase(0, at + 1);
  }
  return CClientUtil::AnsiToCString(serial.c_str());
}

void CZolviDeviceInfoDlg::DoDataExchange(CDataExchange* dx) {
  CZolviBandDialog::DoDataExchange(dx);
  DDX_Control(dx, IDC_OK, m_btnOk);
}

BOOL CZolviDeviceInfoDlg::OnInitDialog() {
  CZolviBandDialog::OnInitDialog();
  SetDialogIcon(kIcon);
  PlaceControl(IDC_TITLE, 17, 16, 200, 30);
  LoadBackground();
  SizeToBackground();
  // The main window's exit closes the dialog by this caption.
  SetWindowText(kCaption);
  m_whiteBrush.CreateSolidBrush(kDeviceInfoWhite);

  const MachineInfo empty{};
  // A null record is replaced by a default one, so the code below needs no null checks. The
  // reference to the local holds only within this method.
  const MachineInfo& info = m_pInfo ? *m_pInfo : empty;
  // Measures the serial as it stands in the record, before SerialText drops any part of it.
  PlaceRows(static_cast<int>(strnlen(info.serialNumber, sizeof info.serialNumber)));

  m_btnCloseInfo.Create(L"关", WS_CHILD | WS_VISIBLE | BS_BITMAP | BS_OWNERDRAW, kDeviceInfoCloseButton, this, IDC_CLOSE);
  // The button takes the bitmap's size only if the bitmaps load; otherwise it keeps the 18 by 27
  // of its rectangle.
  if (m_btnCloseInfo.LoadBitmaps(kDeviceInfoCloseNormal, kDeviceInfoCloseSelected, kDeviceInfoCloseFocus, kDeviceInfoCloseDisabled)) m_btnCloseInfo.SizeToContent();
  ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_DIAGSHADE, AppLook().m_themeColor, kDeviceInfoWhite, kDeviceInfoWhite);

  SetDlgItemText(IDC_KIND, GetKindText(FieldText(info.deviceKind).c_str()));
  SetDlgItemText(IDC_MODEL, CClientUtil::AnsiToCString(FieldText(info.model).c_str()));
  SetDlgItemText(IDC_SERIAL, SerialText(info));

  const CAppLook& look = AppLook();
  m_labels.Set(IDC_TITLE, look.m_fontTitle, kDeviceInfoWhite);
  for (int id : {IDC_KIND_LABEL, IDC_MODEL_LABEL, IDC_SERIAL_LABEL}) m_labels.Set(id, look.TextFont(), kDeviceInfoTextColour);
  StartFadeIn();
  return TRUE;
}

void CZolviDeviceInfoDlg::PlaceRows(int serialLength) {
  const RowPlaces& at = serialLength < kWideSerial ? kNarrow : kWide;
  PlaceControl(IDC_KIND_LABEL, at.labelX, 74, 60, 16);
  PlaceControl(IDC_KIND, at.editX, 73, 147, 16);
  PlaceControl(IDC_MODEL_LABEL, at.labelX, 108, 60, 16);
  PlaceControl(IDC_MODEL, at.editX, 110, 147, 16);
  PlaceControl(IDC_SERIAL_LABEL, at.labelX, 145, 60, 16);
  PlaceControl(IDC_SERIAL, at.editX, 145, at.serialWidth, 16);
}

void CZolviDeviceInfoDlg::OnEnd() { EndDialog(0); }

HBRUSH CZolviDeviceInfoDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  // Apply returns null for a control outside the table, which lets the value fields and everything
  // else fall through.
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  // The read-only edits: the labels' colour on white.
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  // Windows asks for a read-only edit's colours with the message for static controls, so these are
  // recognised by id and not by ctlColor.
  if (id == IDC_KIND || id == IDC_MODEL || id == IDC_SERIAL) {
    dc->SetTextColor(kDeviceInfoTextColour);
    // The text background must match the brush, or the characters would stand on boxes of another
    // colour.
    dc->SetBkColor(kDeviceInfoWhite);
    // The brush is used after this handler returns, so it has to be a member and not a local.
    return m_whiteBrush;
  }
  return CZolviBandDialog::OnCtlColor(dc, wnd, ctlColor);
}
