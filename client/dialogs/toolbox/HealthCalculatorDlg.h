#pragma once
// What the six calculator pages of the health toolbox share: their inputs (edits with a
// placeholder, choice lists), the checks in each page's order with the family's messages
// shown for a second in the toolbox's hint box, the button, the result labels that show
// from the first result on, and the look. A page says what it reads and how it shows
// its result; everything else is here.
#include <functional>
#include <memory>
#include <vector>

#include "LabelLooks.h"
#include "NumEdit.h"
#include "ShadeButtonST.h"
#include "platform/ui/AfxControls.h"
#include "platform/ui/AfxDialog.h"

class CZolviHealthToolboxDlg;

namespace calc {

enum class Input { Height, Weight, Time, Sport, Sex, Age };
enum class Check { Text, Range, Choice };

struct InputControl {
  Input input;
  int id;
};
struct CheckStep {
  Input input;
  Check check;
};
struct Place {
  int id, x, y, w, h;
};
// Fonts of the look: the client's body, title and bold title fonts, and the nutrient
// page's own Arial and its bold copy.
enum class Font { Body, Title, TitleBold, Arial, ArialBold };
struct Look {
  int id;
  Font font;
  COLORREF colour;
};

struct Spec {
  const char* className;  // for the log
  const char* initSuffix; // "::OnInitDialog" or, on one page, "::OnInitDialog()"
  std::vector<InputControl> inputs;
  std::vector<CheckStep> checks;
  int buttonId;
  std::vector<int> results;  // hidden until the first result
  std::vector<Place> places; // empty: the template's layout; else the page is 380 x 270
  std::vector<Look> looks;
  COLORREF editText;  // of the placeholders
};

// What the inputs held when every check passed.
struct Values {
  int height = 0;
  double weight = 0;
  int minutes = 0;
  int sport = 0;
  int sex = 0;
  int age = 0;
};

const wchar_t* Placeholder(Input input);
const wchar_t* RangeMessage(Input input);
const wchar_t* ChoiceMessage(Input input);
// Checks the texts (and the choices' selections) in the page's order: empty when all
// hold, else the first broken rule's message. `text` gives an edit's text, `choice` a
// list's selection.
CString Validate(const Spec& spec, const std::function<CString(int id)>& text, const std::function<int(int id)>& choice,
                 Values& values);

}  // namespace calc

class CHealthCalculatorDlg : public CDialog {
 public:
  CHealthCalculatorDlg(UINT templateId, CZolviHealthToolboxDlg* toolbox, const calc::Spec& spec);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  static constexpr UINT_PTR kHintTimer = 1;
  static constexpr UINT kHintMs = 1000;

 protected:
  // The result of values that passed the checks.
  virtual void ShowResult(const calc::Values& values) = 0;
  // Fills the page's choice lists.
  virtual void FillChoices() {}
  // A result label: hidden, given its text, shown again; `shown` labels (captions and
  // units) show with it.
  void ShowResultText(int id, const CString& text);
  void ShowHint(const CString& text);
  CComboBox* Choice(int id);
  // The width of `text` as the label `id` draws it, in the font the page gives it.
  int DrawnWidth(int id, const CString& text);

  void OnOK() override {}
  void OnCancel() override {}
  BOOL OnCommand(WPARAM wp, LPARAM lp) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnTimer(UINT_PTR id);
  DECLARE_MESSAGE_MAP()

  CZolviHealthToolboxDlg* m_pToolbox;
  const calc::Spec& m_spec;

 private:
  void Calculate();
  HFONT FontOf(calc::Font font) const;
  // The edit shows its input's placeholder.
  bool ShowsPlaceholder(HWND edit) const;

  std::vector<std::unique_ptr<CNumEdit>> m_edits;
  std::vector<std::unique_ptr<CComboBox>> m_choices;
  CShadeButtonST m_btnCalculate;
  CLabelLooks m_labels;
  CBrush m_brWhite;
  CFont m_fontArial, m_fontArialBold;
};
