/*
 * Runs a calculator page from the Spec its derived class hands over. OnInitDialog turns that table
 * into subclassed controls, fonts and colours; a click on the button then goes through OnCommand
 * to Calculate, which has Validate read the inputs and ends either in ShowHint or in the derived
 * class's ShowResult. Validate touches no window itself: it reads through two callbacks, so the
 * rules stay apart from the controls. The placeholder text doubles as state, since an edit counts
 * as unfilled while its text equals it.
 */
#include "HealthCalculatorDlg.h"

#include <cwchar>

#include "AppLook.h"
#include "CtrelmLogger.h"
#include "DialogStyle.h"
#include "ZolviHealthToolboxDlg.h"
#include "ZolviMessageBox.h"

namespace calc {
namespace {

struct Limits {
  double low, high;
};
// Both bounds are inclusive. RangeMessage spells out the same numbers for the user, so the two
// must change together.
Limits LimitsOf(Input input) {
  switch (input) {
    case Input::Height: return {140, 299};
    case Input::Weight: return {10.0, 999.9};
    case Input::Time: return {0, 1440};
    default: return {0, 0};
  }
}

}  // namespace

// The text has three uses: what an edit starts with, the mark of an unfilled edit, and the message
// when one is left unfilled. All of them must go on reading it from here, because the comparisons
// are exact.
const wchar_t* Placeholder(Input input) {
  switch (input) {
    case Input::Height: return L"请输入身高";
    case Input::Weight: return L"请输入体重";
    case Input::Time: return L"请输入运动时间";
    default: return L"";
  }
}

const wchar_t* RangeMessage(Input input) {
  switch (input) {
    case Input::Height: return L"身高输入范围：140～299";
    case Input::Weight: return L"体重输入范围：10.0～999.9";
    case Input::Time: return L"时间输入范围：0～1440";
    default: return L"";
  }
}

const wchar_t* ChoiceMessage(Input input) {
  switch (input) {
    case Input::Sport: return L"请选择运动类型";
    case Input::Sex: return L"请选择性别";
    case Input::Age: return L"请选择年龄";
    default: return L"";
  }
}

// Values are stored as their steps pass, so after a failure `values` may already hold earlier
// inputs; use it only when the returned text is empty. Text steps store nothing, so an edit whose
// number the page needs must have a Range step too.
CString Validate(const Spec& spec, const std::function<CString(int id)>& text, const std::function<int(int id)>& choice,
                 Values& values) {
  auto idOf = [&](Input input) {
    for (const InputControl& c : spec.inputs)
      if (c.input == input) return c.id;
    return 0;
  };
  for (const CheckStep& step : spec.checks) {
    const int id = idOf(step.input);
    if (step.check == Check::Choice) {
      const int selected = choice(id);
      // Index 0 is the prompt entry and -1 stands for no selection or no such list; neither is an
      // answer.
      if (selected <= 0) return ChoiceMessage(step.input);
      (step.input == Input::Sport ? values.sport : step.input == Input::Sex ? values.sex : values.age) = selected;
      continue;
    }
    const CString entered = text(id);
    if (step.check == Check::Text) {
      if (entered.IsEmpty() || entered == Placeholder(step.input)) return Placeholder(step.input);
      continue;
    }
    // Heights and times are whole numbers (their leading digits), weights decimals; the
    // bounds hold both ways, and a text that reads as no number ("nan") is within none.
    const double value = step.input == Input::Weight ? std::wcstod(entered, nullptr)
                                                     : static_cast<double>(std::wcstol(entered, nullptr, 10));
    // A height of "299.5" reads as 299 and passes, while a weight of "9.99" fails against 10.0.
    // Empty text reads as 0, which the range of Time accepts, so it takes the Text step before it
    // to refuse an unfilled time.
    const Limits limits = LimitsOf(step.input);
    if (!(value >= limits.low && value <= limits.high)) return RangeMessage(step.input);
    if (step.input == Input::Height) values.height = static_cast<int>(value);
    else if (step.input == Input::Time) values.minutes = static_cast<int>(value);
    else values.weight = value;
  }
  return CString();
}

}  // namespace calc

BEGIN_MESSAGE_MAP(CHealthCalculatorDlg, CDialog)
  ON_WM_CTLCOLOR()
  ON_WM_TIMER()
END_MESSAGE_MAP()

CHealthCalculatorDlg::CHealthCalculatorDlg(UINT templateId, CZolviHealthToolboxDlg* toolbox, const calc::Spec& spec)
    : CDialog(templateId, toolbox ? &toolbox->m_tabCtrl : nullptr), m_pToolbox(toolbox), m_spec(spec) {}

HFONT CHealthCalculatorDlg::FontOf(calc::Font font) const {
  switch (font) {
    case calc::Font::Title: return AppLook().m_fontTitle;
    case calc::Font::TitleBold: return AppLook().m_fontTitleBold;
    case calc::Font::Arial: return static_cast<HFONT>(m_fontArial.m_hObject);
    case calc::Font::ArialBold: return static_cast<HFONT>(m_fontArialBold.m_hObject);
    default: return AppLook().m_fontBody;
  }
}

BOOL CHealthCalculatorDlg::OnInitDialog() {
  auto* log = CtrelmLogger::Instance();
  log->Log(1, "%s%s", m_spec.className, m_spec.initSuffix);
  CDialog::OnInitDialog();
  if (!m_spec.places.empty()) {
    // SWP_NOMOVE makes the two zeros count for nothing: only the size changes, and the page stays
    // where its parent put it.
    SetWindowPos(nullptr, 0, 0, 380, 270, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    for (const calc::Place& p : m_spec.places)
      if (CWnd* control = GetDlgItem(p.id)) control->MoveWindow(p.x, p.y, p.w, p.h);
  }
  m_brWhite.CreateSolidBrush(RGB(255, 255, 255));
  for (bool bold : {false, true}) {
    LOGFONTW lf{};
    // Eleven points at 96 dpi: (10560 + 360) / 720 is 15 in whole numbers, the 360 rounding to the
    // nearest pixel. The minus sign asks for a character height rather than a cell height.
    lf.lfHeight = -((110 * 96 + 360) / 720);
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    std::wcsncpy(lf.lfFaceName, L"Arial", LF_FACESIZE - 1);
    (bold ? m_fontArialBold : m_fontArial).CreateFontIndirect(&lf);
  }
  // Has to follow the loop above, since FontOf hands out the handles of the two Arial fonts
  // created there.
  for (const calc::Look& look : m_spec.looks) m_labels.Set(look.id, FontOf(look.font), look.colour);

  if (m_btnCalculate.SubclassDlgItem(static_cast<UINT>(m_spec.buttonId), this))
    ShadeDialogButton(m_btnCalculate, 2, AppLook().m_themeColor, RGB(255, 255, 255), RGB(255, 255, 255));
  for (int id : m_spec.results)
    if (CWnd* result = GetDlgItem(id)) result->ShowWindow(SW_HIDE);
  for (const calc::InputControl& c : m_spec.inputs) {
    if (c.input == calc::Input::Sport || c.input == calc::Input::Sex || c.input == calc::Input::Age) {
      // Held through unique_ptr, so that a growing vector moves only the pointer and not the
      // object attached to the window.
      auto list = std::make_unique<CComboBox>();
      if (list->SubclassDlgItem(static_cast<UINT>(c.id), this)) m_choices.push_back(std::move(list));
      continue;
    }
    auto edit = std::make_unique<CNumEdit>();
    // An id the template lacks is skipped; its edit later reads as empty text.
    if (!edit->SubclassDlgItem(static_cast<UINT>(c.id), this)) continue;
    edit->SetWindowText(calc::Placeholder(c.input));
    m_edits.push_back(std::move(edit));
  }
  // The lists must be subclassed by now: Choice, which the overrides use to find them, searches
  // only m_choices.
  FillChoices();
  log->Log(1, "%s初始化完成", m_spec.className);
  return TRUE;
}

// The page keeps ownership of the list. Null means that no list with this id was attached, so
// callers have to test for it.
CComboBox* CHealthCalculatorDlg::Choice(int id) {
  for (auto& list : m_choices)
    if (list->GetDlgCtrlID() == id) return list.get();
  return nullptr;
}

// Returning TRUE ends the handling of the message: Enter and Escape do not get to the dialog's
// default keys, and a space is neither typed into an edit nor presses a focused button.
BOOL CHealthCalculatorDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN && (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE))
    return TRUE;
  // A press on an edit that shows its placeholder empties it for typing.
  if (msg->message == WM_LBUTTONDOWN && ShowsPlaceholder(msg->hwnd)) ::SetWindowTextW(msg->hwnd, L"");
  return CDialog::PreTranslateMessage(msg);
}

// Compares the live text on each call instead of keeping a flag, so clearing or typing needs no
// bookkeeping. A window that is not one of the page's inputs gives false.
bool CHealthCalculatorDlg::ShowsPlaceholder(HWND edit) const {
  for (const calc::InputControl& c : m_spec.inputs) {
    CWnd* control = GetDlgItem(c.id);
    if (!control || control->m_hWnd != edit) continue;
    CString text;
    control->GetWindowText(text);
    return text == calc::Placeholder(c.input);
  }
  return false;
}

// The button's id is known only from the spec at run time, so the click is caught here rather than
// by an entry in the message map.
BOOL CHealthCalculatorDlg::OnCommand(WPARAM wp, LPARAM lp) {
  if (LOWORD(wp) == m_spec.buttonId && HIWORD(wp) == BN_CLICKED) {
    Calculate();
    return TRUE;
  }
  return CDialog::OnCommand(wp, lp);
}

// A missing edit reads as empty text and a missing list as -1, which the Text and Choice steps
// refuse, so a control absent from the template leads to a hint and not to a result.
void CHealthCalculatorDlg::Calculate() {
  calc::Values values;
  const CString message = calc::Validate(
      m_spec,
      [this](int id) {
        CString text;
        if (CWnd* edit = GetDlgItem(id)) edit->GetWindowText(text);
        return text;
      },
      [this](int id) {
        CComboBox* list = Choice(id);
        return list ? list->GetCurSel() : -1;
      },
      values);
  if (!message.IsEmpty()) {
    ShowHint(message);
    return;
  }
  ShowResult(values);
}

// A page with several results calls this once for each; the loop then just shows labels that are
// already visible. If the label itself is missing, nothing is shown at all.
void CHealthCalculatorDlg::ShowResultText(int id, const CString& text) {
  CWnd* label = GetDlgItem(id);
  if (!label) return;
  label->ShowWindow(SW_HIDE);
  label->SetWindowText(text);
  label->ShowWindow(SW_SHOW);
  // The captions and units of the results show with their values.
  for (int result : m_spec.results)
    if (CWnd* other = GetDlgItem(result)) other->ShowWindow(SW_SHOW);
}

// A DC fresh from GetDC holds the default font, so the control's own font is selected first and
// OnCtlColor may then replace it, as it does in painting. SendMessage returns only after that, so
// the measurement sees the final font. RestoreDC takes the font out again before the DC is
// released. A missing label measures 0.
int CHealthCalculatorDlg::DrawnWidth(int id, const CString& text) {
  CWnd* label = GetDlgItem(id);
  if (!label) return 0;
  HDC dc = ::GetDC(label->m_hWnd);
  const int saved = ::SaveDC(dc);
  // The page chooses the label's font as the label paints.
  ::SelectObject(dc, reinterpret_cast<HGDIOBJ>(label->SendMessage(WM_GETFONT)));
  ::SendMessageW(m_hWnd, WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(label->m_hWnd));
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text, text.GetLength(), &size);
  ::RestoreDC(dc, saved);
  ::ReleaseDC(label->m_hWnd, dc);
  return size.cx;
}

// Without a toolbox, or when the box's window could not be created, the message is dropped and no
// timer starts.
void CHealthCalculatorDlg::ShowHint(const CString& text) {
  CZolviMessageBox* hint = m_pToolbox ? m_pToolbox->HintBox() : nullptr;
  if (!hint || !hint->m_hWnd) return;
  hint->ShowHintLabel(text);
  hint->ShowWindow(SW_SHOW);
  // A new message starts its second again.
  SetTimer(kHintTimer, kHintMs, nullptr);
}

void CHealthCalculatorDlg::OnTimer(UINT_PTR id) {
  if (id != kHintTimer) {
    CDialog::OnTimer(id);
    return;
  }
  // A window timer repeats until it is killed; this makes it fire once for each hint.
  KillTimer(kHintTimer);
  if (CZolviMessageBox* hint = m_pToolbox ? m_pToolbox->HintBox() : nullptr; hint && hint->m_hWnd)
    hint->ShowWindow(SW_HIDE);
}

// The control paints its background with the returned brush after this call has ended, so the
// brush is a member that lives as long as the page.
HBRUSH CHealthCalculatorDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  if (ctlColor == kCtlColorEdit) {
    // The hints in the page's grey, what was typed in the window text's colour.
    dc->SetTextColor(wnd && ShowsPlaceholder(wnd->m_hWnd) ? m_spec.editText : ::GetSysColor(COLOR_WINDOWTEXT));
    dc->SetBkColor(RGB(255, 255, 255));
    return m_brWhite;
  }
  if (HBRUSH brush = m_labels.Apply(dc, wnd)) return brush;
  dc->SetBkMode(TRANSPARENT);
  return m_brWhite;
}
