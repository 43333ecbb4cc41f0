/*
 * Shows the day's energy need for a height and weight that the base class has read and checked,
 * formatted with one decimal into label 1316.
 */
#include "ZolviHeatDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kHeatDescription = RGB(61, 158, 253), kHeatUnit = RGB(102, 102, 102), kHeatCaption = RGB(102, 102, 102),
                   kHeatValue = RGB(255, 102, 0);

// An unfilled or out-of-range height is reported before the weight is looked at. The three result
// labels stay hidden until the first calculation.
const Spec kHeatSpec{
    "ZolviHeatDlg",
    "::OnInitDialog",
    {{Input::Height, 1312}, {Input::Weight, 1314}},
    {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1318,
    {1317, 1316, 1315},
    {},
    {{1310, Font::Body, kHeatDescription}, {1313, Font::Body, kHeatUnit}, {1319, Font::Body, kHeatUnit},
     {1317, Font::Title, kHeatCaption}, {1315, Font::Title, kHeatCaption}, {1316, Font::TitleBold, kHeatValue}},
    RGB(102, 102, 102),
};

}  // namespace

ZolviHeatDlg::ZolviHeatDlg(CZolviHealthToolboxDlg* toolbox) : CHealthCalculatorDlg(IDD, toolbox, kHeatSpec) {}

void ZolviHeatDlg::ShowResult(const calc::Values& values) {
  // 180 cm and 90 kg give an index of about 27.8, so 25 x 75 is shown as "1875.0".
  const float energy = health_calc::DailyEnergy(values.height, static_cast<float>(values.weight));
  CString text;
  text.Format(L"%.1f", static_cast<double>(energy));
  ShowResultText(1316, text);
}
