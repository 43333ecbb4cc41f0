/*
 * Describes the body-mass index page as a table and supplies its one result. The base class lays
 * out the controls and checks the inputs, then calls ShowResult, which formats the index into
 * label 1276.
 */
#include "ZolviBodyBMIDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kBmiDescription = RGB(61, 158, 253), kBmiUnit = RGB(124, 138, 150), kBmiCaption = RGB(102, 102, 102),
                   kBmiValue = RGB(255, 102, 0), kRanges = RGB(204, 204, 204);

// The initialisers follow the member order of Spec. Both Text checks stand before the Range
// checks, so an unfilled weight is reported before a height out of range. The base keeps only a
// reference to the table, which therefore has to outlive the page.
const Spec kBmiSpec{
    "CZolviBodyBMIDlg",
    "::OnInitDialog",
    {{Input::Height, 1271}, {Input::Weight, 1273}},
    {{Input::Height, Check::Text}, {Input::Weight, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Range}},
    1277,
    {1275, 1276},
    {{1269, 25, 2, 375, 17}, {1270, 25, 24, 375, 17}, {1271, 25, 55, 132, 20}, {1272, 163, 59, 25, 20},
     {1273, 225, 55, 132, 20}, {1274, 363, 59, 25, 20}, {1275, 25, 139, 45, 20}, {1276, 70, 139, 130, 20},
     {1278, 25, 174, 375, 20}, {1279, 25, 194, 375, 20}, {1280, 25, 214, 375, 20}, {1277, 25, 95, 122, 32}},
    {{1269, Font::Body, kBmiDescription}, {1270, Font::Body, kBmiDescription}, {1272, Font::Body, kBmiUnit},
     {1274, Font::Body, kBmiUnit}, {1275, Font::Title, kBmiCaption}, {1276, Font::TitleBold, kBmiValue},
     {1278, Font::Body, kRanges}, {1279, Font::Body, kRanges}, {1280, Font::Body, kRanges}},
    RGB(133, 133, 133),
};

}  // namespace

CZolviBodyBMIDlg::CZolviBodyBMIDlg(CZolviHealthToolboxDlg* toolbox) : CHealthCalculatorDlg(IDD, toolbox, kBmiSpec) {}

void CZolviBodyBMIDlg::ShowResult(const calc::Values& values) {
  // 170 cm and 65 kg give 65 / 2.89, shown as "22.49".
  m_dIndex = health_calc::BodyMassIndex(values.height, values.weight);
  CString text;
  text.Format(L"%.2f", m_dIndex);
  ShowResultText(1276, text);
}
