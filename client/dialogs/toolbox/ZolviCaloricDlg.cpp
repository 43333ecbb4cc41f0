/*
 * Shows how much protein, carbohydrate, fat and fibre a day's energy need calls for. Once the base
 * class has checked height and weight, ShowResult derives the energy from them, splits it into
 * nutrient ranges and writes each range into its own label.
 */
#include "ZolviCaloricDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kCaloricDescription = RGB(61, 158, 253), kCaloricUnit = RGB(102, 102, 102), kCaloricCaption = RGB(102, 102, 102),
                   kCaloricValue = RGB(255, 102, 0);
constexpr int kProtein = 1331, kCarbohydrate = 1335, kFat = 1337, kFibre = 1338;

// Height is checked completely before weight, so a height out of range is reported even while the
// weight is unfilled. The empty list of places keeps the template's layout. The results include
// captions and units besides the four values, so that all of them stay hidden until the first
// result.
const Spec kCaloricSpec{
    "ZolviCaloricDlg",
    "::OnInitDialog",
    {{Input::Height, 1323}, {Input::Weight, 1320}},
    {{Input::Height, Check::Text}, {Input::Height, Check::Range}, {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1330,
    {1321, 1326, 1327, 1328, 1329, kProtein, kCarbohydrate, kFat, kFibre, 1332, 1333, 1334, 1336},
    {},
    {{1322, Font::Body, kCaloricDescription}, {1324, Font::Body, kCaloricUnit}, {1325, Font::Body, kCaloricUnit},
     {1321, Font::Title, kCaloricCaption},
     {1326, Font::Arial, kCaloricCaption}, {1327, Font::Arial, kCaloricCaption}, {1328, Font::Arial, kCaloricCaption},
     {1329, Font::Arial, kCaloricCaption}, {1332, Font::Arial, kCaloricCaption}, {1333, Font::Arial, kCaloricCaption},
     {1334, Font::Arial, kCaloricCaption}, {1336, Font::Arial, kCaloricCaption}, {kProtein, Font::ArialBold, kCaloricValue},
     {kCarbohydrate, Font::ArialBold, kCaloricValue}, {kFat, Font::ArialBold, kCaloricValue}, {kFibre, Font::ArialBold, kCaloricValue}},
    RGB(102, 102, 102),
};

// One decimal on both ends, also for whole numbers: 67.5 and 90 give "67.5-90.0".
CString Range(double low, double high) {
  CString text;
  text.Format(L"%.1f-%.1f", low, high);
  return text;
}

}  // namespace

ZolviCaloricDlg::ZolviCaloricDlg(CZolviHealthToolboxDlg* toolbox) : CHealthCalculatorDlg(IDD, toolbox, kCaloricSpec) {}

void ZolviCaloricDlg::ShowResult(const calc::Values& values) {
  // The weight is narrowed to float before the formula, so its index bands are decided in single
  // precision.
  const float energy = health_calc::DailyEnergy(values.height, static_cast<float>(values.weight));
  const health_calc::Nutrients n = health_calc::DailyNutrients(energy);
  ShowResultText(kProtein, Range(n.proteinLow, n.proteinHigh));
  ShowResultText(kCarbohydrate, Range(n.carbohydrateLow, n.carbohydrateHigh));
  ShowResultText(kFat, Range(n.fatLow, n.fatHigh));
  // The fibre range is fixed and does not depend on the inputs.
  ShowResultText(kFibre, L"25-30");
}
