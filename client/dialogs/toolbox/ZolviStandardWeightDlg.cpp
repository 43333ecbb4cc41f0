#include "ZolviStandardWeightDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kStandardWeightDescription = RGB(61, 158, 253), kStandardWeightUnit = RGB(124, 138, 150), kStandardWeightCaption = RGB(102, 102, 102),
                   kStandardWeightValue = RGB(255, 102, 0);

const Spec kStandardWeightSpec{
    "CZolviStandardWeightDlg",
    "::OnInitDialog()",
    {{Input::Height, 1251}, {Input::Weight, 1252}},
    {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1259,
    {1255, 1256, 1257, 1258},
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

void CZolviStandardWeightDlg::ShowResult(const calc::Values& values) {
  m_nStandardWeight = health_calc::StandardWeight(values.height);
  m_dIndex = health_calc::BodyMassIndex(values.height, values.weight);
  CString text;
  text.Format(L"%d", m_nStandardWeight);
  ShowResultText(1256, text);
  ShowResultText(1258, health_calc::WeightJudgement(m_dIndex));
}
