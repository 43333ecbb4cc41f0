/*
 * Works out basal metabolism from two choice lists and a weight. FillChoices loads the lists while
 * the page is set up; after the checks ShowResult passes the chosen positions straight on to the
 * formula.
 */
#include "ZolviMetabolizeDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kMetabolizeDescription = RGB(61, 158, 253), kMetabolizeUnit = RGB(102, 102, 102), kMetabolizeCaption = RGB(102, 102, 102),
                   kMetabolizeValue = RGB(255, 102, 0);
constexpr int kSexList = 1300, kAgeList = 1301;

const Spec kMetabolizeSpec{
    "ZolviMetabolizeDlg",
    "::OnInitDialog",
    {{Input::Sex, kSexList}, {Input::Age, kAgeList}, {Input::Weight, 1302}},
    {{Input::Sex, Check::Choice}, {Input::Age, Check::Choice}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1304,
    {1305, 1308, 1309},
    {},
    {{1306, Font::Body, kMetabolizeDescription}, {1303, Font::Body, kMetabolizeUnit}, {1305, Font::Title, kMetabolizeCaption},
     {1309, Font::Title, kMetabolizeCaption}, {1308, Font::TitleBold, kMetabolizeValue}},
    RGB(102, 102, 102),
};

}  // namespace

ZolviMetabolizeDlg::ZolviMetabolizeDlg(CZolviHealthToolboxDlg* toolbox) : CHealthCalculatorDlg(IDD, toolbox, kMetabolizeSpec) {}

// The position of each entry is the number Metabolism expects, so the order must not change. Entry
// 0 is the prompt, which the Choice checks refuse while it is selected.
void ZolviMetabolizeDlg::FillChoices() {
  if (CComboBox* sex = Choice(kSexList)) {
    for (const wchar_t* s : {L"请选择性别", L"男", L"女"}) sex->AddString(s);
    sex->SetCurSel(0);
  }
  if (CComboBox* age = Choice(kAgeList)) {
    for (const wchar_t* s : {L"请选择年龄", L"18~30", L"31~60", L"60岁以上"}) age->AddString(s);
    age->SetCurSel(0);
  }
}

void ZolviMetabolizeDlg::ShowResult(const calc::Values& values) {
  // 70 kg with the second entry after the prompt in both lists: 70 x 8.6 + 830, shown as
  // "1432.00".
  const float metabolism = health_calc::Metabolism(static_cast<float>(values.weight), values.sex, values.age);
  CString text;
  text.Format(L"%0.2f", static_cast<double>(metabolism));
  ShowResultText(1308, text);
}
