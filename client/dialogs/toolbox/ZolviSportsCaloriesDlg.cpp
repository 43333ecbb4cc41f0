/*
 * Calculates the calories used by a sport from the chosen list entry, the minutes and the weight.
 * The list is filled from the formula module's own table, so its positions serve directly as sport
 * indices. ShowResult writes the number and then moves the unit label to stand right behind it.
 */
#include "ZolviSportsCaloriesDlg.h"

#include "HealthFormulas.h"

namespace {

using namespace calc;

constexpr COLORREF kSportsCaloriesDescription = RGB(61, 158, 253), kSportsCaloriesUnit = RGB(124, 138, 150), kSportsCaloriesCaption = RGB(102, 102, 102),
                   kSportsCaloriesValue = RGB(255, 102, 0);
constexpr int kSportList = 1291, kCaloriesValue = 1299, kCaloriesUnit = 1298;

// The sport is checked first, then the time, then the weight. The place of kCaloriesUnit is only
// its starting position, since ShowResult moves it for each result.
const Spec kSportsCaloriesSpec{
    "CZolviSportsCaloriesDlg",
    "::OnInitDialog",
    {{Input::Sport, kSportList}, {Input::Time, 1292}, {Input::Weight, 1294}},
    {{Input::Sport, Check::Choice}, {Input::Time, Check::Text}, {Input::Time, Check::Range},
     {Input::Weight, Check::Text}, {Input::Weight, Check::Range}},
    1296,
    {1297, kCaloriesUnit, kCaloriesValue},
    {{1290, 25, 2, 375, 17}, {kSportList, 25, 34, 131, 20}, {1292, 25, 74, 131, 20}, {1293, 163, 77, 25, 20},
     {1294, 225, 74, 132, 20}, {1295, 363, 77, 25, 20}, {1297, 25, 164, 80, 30}, {kCaloriesUnit, 142, 164, 48, 30},
     {kCaloriesValue, 105, 164, 95, 30}, {1296, 25, 114, 122, 32}},
    {{1290, Font::Body, kSportsCaloriesDescription}, {1293, Font::Body, kSportsCaloriesUnit}, {1295, Font::Body, kSportsCaloriesUnit},
     {kSportList, Font::Body, kSportsCaloriesCaption}, {1297, Font::Title, kSportsCaloriesCaption}, {kCaloriesUnit, Font::Title, kSportsCaloriesCaption},
     {kCaloriesValue, Font::TitleBold, kSportsCaloriesValue}},
    RGB(133, 133, 133),
};

}  // namespace

// Naming the base class chains the maps, so the base's colour and timer handlers go on working for
// this page.
BEGIN_MESSAGE_MAP(CZolviSportsCaloriesDlg, CHealthCalculatorDlg)
  ON_CBN_SELCHANGE(kSportList, &CZolviSportsCaloriesDlg::OnSportChosen)
END_MESSAGE_MAP()

CZolviSportsCaloriesDlg::CZolviSportsCaloriesDlg(CZolviHealthToolboxDlg* toolbox)
    : CHealthCalculatorDlg(IDD, toolbox, kSportsCaloriesSpec) {}

// Entries are added in table order, with the prompt at 0 selected to begin with. If the list
// sorted its entries, the indices would no longer match the factors.
void CZolviSportsCaloriesDlg::FillChoices() {
  CComboBox* list = Choice(kSportList);
  if (!list) return;
  for (int i = 0; i < health_calc::kSportCount; ++i) list->AddString(health_calc::SportName(i));
  list->SetCurSel(0);
}

void CZolviSportsCaloriesDlg::OnSportChosen() {
  if (CComboBox* list = Choice(kSportList)) m_nSport = list->GetCurSel();
}

void CZolviSportsCaloriesDlg::ShowResult(const calc::Values& values) {
  // 30 minutes of sport 4 at 60 kg: 30 x 60 x 198 / 1000, shown as "356.40".
  m_dCalories = health_calc::SportCalories(values.minutes, static_cast<float>(values.weight), values.sport);
  CString text;
  text.Format(L"%.2f", m_dCalories);
  ShowResultText(kCaloriesValue, text);
  // The unit follows the number, ten pixels a character.
  const int n = text.GetLength();
  if (CWnd* unit = GetDlgItem(kCaloriesUnit)) {
    // "356.40" has six characters, so the unit goes to 102 + 60 = 162. Top, width and height
    // repeat the label's place in the spec and must change along with it.
    unit->MoveWindow(102 + 10 * n, 164, 48, 30);
    unit->ShowWindow(SW_SHOW);
  }
}
