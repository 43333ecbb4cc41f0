#include "ZolviHeatDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kDescription = RGB(61, 158, 253), kUnit = RGB(102, 102, 102), kCaption = RGB(102, 102, 102),
                   kValue = RGB(255, 102, 0);

const Spec kSpec{
    "ZolviHeatDlg",
    "::OnInitDialog",
    {{Input::Height, 1312}, {Input::Weight, 1314}},
    {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1318,
    {1317, 1316, 1315},
    {},
    {{1310, Font::Body, kDescription}, {1313, Font::Body, kUnit}, {1319, Font::Body, kUnit},
     {1317, Font::Title, kCaption}, {1315, Font::Title, kCaption}, {1316, Font::TitleBold, kValue}},
    RGB(102, 102, 102),
};

}  // namespace

ZolviHeatDlg::ZolviHeatDlg(CZolviHealthToolboxDlg* toolbox) : CHealthCalculatorDlg(IDD, toolbox, kSpec) {}

void ZolviHeatDlg::ShowResult(const calc::Values& values) {
  const float energy = health_calc::DailyEnergy(values.height, static_cast<float>(values.weight));
  CString text;
  text.Format(L"%.1f", static_cast<double>(energy));
  ShowResultText(1316, text);
}
