// The health toolbox opened from the main window's menu: its six calculators' checks (in
// each page's order, with the edges of every range) and results, the hint box that shows
// a message for a second and goes with a change of tab, and a picture of each page with
// its result.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppLook.h"
#include "SettingsTestSupport.h"
#include "ZolviHealthToolboxDlg.h"
#include "ZolviMessageBox.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace {

using namespace settingstest;

constexpr UINT kMenuToolbox = 32798;
constexpr int kClose = 1036;

// The tabs in order.
enum Tab { kStandardWeight, kIndex, kSport, kMetabolism, kEnergy, kNutrients };
constexpr int kButtons[] = {1259, 1277, 1296, 1304, 1318, 1330};

const wchar_t kHeightPrompt[] = L"请输入身高";
const wchar_t kWeightPrompt[] = L"请输入体重";
const wchar_t kTimePrompt[] = L"请输入运动时间";
const wchar_t kHeightRange[] = L"身高输入范围：140～299";
const wchar_t kWeightRange[] = L"体重输入范围：10.0～999.9";
const wchar_t kTimeRange[] = L"时间输入范围：0～1440";

using Texts = std::vector<std::pair<int, const wchar_t*>>;
using Choices = std::vector<std::pair<int, int>>;

struct Case {
  Tab tab;
  Texts inputs;
  Choices choices;
  const wchar_t* hint;  // null: the calculation goes through
  Texts results;
};

BOOL CALLBACK FindHintBox(HWND window, LPARAM found) {
  if (!GetDlgItem(window, CZolviMessageBox::IDC_HINT)) return TRUE;
  *reinterpret_cast<HWND*>(found) = window;
  return FALSE;
}

class HealthToolbox : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  // The look the toolbox opens with.
  virtual void BeforeOpening() {}
  void SetUp() override {
    SkipFadeIn(client_);
    BeforeOpening();
    client_.Main().useRealDialogs = true;
    PostMessageW(client_.Main().m_hWnd, WM_COMMAND, kMenuToolbox, 0);
    window_ = at::WaitForWindow(CZolviHealthToolboxDlg::kTitle, kPatience);
    ASSERT_NE(window_, nullptr);
    WaitOpaque(window_);
    EnumWindows(&FindHintBox, reinterpret_cast<LPARAM>(&hintBox_));
    ASSERT_NE(hintBox_, nullptr);
  }
  void TearDown() override {
    client_.OnUiThread([] { AppLook().m_bIs96Dpi = 1; });
    if (!window_ || !IsWindow(window_)) return;
    ClickButton(window_, kClose);
    EXPECT_EQ(at::WaitForWindowGone(window_, kPatience), nullptr) << "the close button ends the toolbox";
  }

  // Where page `index` stands in the tab control.
  POINT PagePlace(int index) const {
    RECT r{};
    GetWindowRect(Page(index), &r);
    POINT p{r.left, r.top};
    ScreenToClient(TabControl(), &p);
    return p;
  }
  HWND TabControl() const { return at::FindControl(window_, CZolviHealthToolboxDlg::IDC_TAB); }
  HWND Page(int index) const { return TabPage(TabControl(), index); }
  void SelectTab(int index) { ClickTab(TabControl(), index); }
  std::wstring HintText() const { return TextOf(hintBox_, CZolviMessageBox::IDC_HINT); }
  bool HintShown() const { return IsWindowVisible(hintBox_) != 0; }

  // Types the inputs, makes the choices and presses the page's button; the hint text it
  // gave, empty when none.
  std::wstring Calculate(const Case& c) {
    if (SendMessageW(TabControl(), TCM_GETCURSEL, 0, 0) != c.tab) SelectTab(c.tab);
    HWND page = Page(c.tab);
    for (const auto& [id, text] : c.inputs) SetText(page, id, text);
    for (const auto& [id, index] : c.choices) {
      HWND list = GetDlgItem(page, id);
      SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
      SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(list));
    }
    SetText(hintBox_, CZolviMessageBox::IDC_HINT, L"");
    ClickButton(page, kButtons[c.tab]);
    return HintText();
  }

  Environment env_;
  ClientWindows client_;
  HWND window_ = nullptr;
  HWND hintBox_ = nullptr;
};

TEST_F(HealthToolbox, OpensFromTheMenuWithItsSixTabs) {
  const wchar_t* labels[] = {L"标准体重", L"身体质量指数", L"运动卡路里", L"基础代谢", L"热量摄入标准", L"日常膳食营养"};
  const std::vector<std::wstring> shown = TabLabelsOf(TabControl());
  ASSERT_EQ(shown.size(), 6u);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(shown[static_cast<size_t>(i)], labels[i]);
    EXPECT_EQ(IsWindowVisible(Page(i)) != 0, i == 0) << "only the first page shows";
  }
  EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk("打开工具箱")), std::string::npos);
  // The inputs show their prompts and the results wait for a first calculation.
  EXPECT_EQ(TextOf(Page(kStandardWeight), 1251), kHeightPrompt);
  EXPECT_EQ(TextOf(Page(kStandardWeight), 1252), kWeightPrompt);
  EXPECT_EQ(TextOf(Page(kSport), 1292), kTimePrompt);
  EXPECT_FALSE(Shown(Page(kStandardWeight), 1256));
  EXPECT_FALSE(HintShown());
}

// Every check of every page, in the page's order, with the edges of the ranges.
TEST_F(HealthToolbox, ChecksInEachPagesOrder) {
  const Case cases[] = {
      // Standard weight: height text, height range, weight text, weight range.
      {kStandardWeight, {{1251, L""}, {1252, L"65"}}, {}, kHeightPrompt, {}},
      {kStandardWeight, {{1251, kHeightPrompt}, {1252, L"65"}}, {}, kHeightPrompt, {}},
      {kStandardWeight, {{1251, L"139"}, {1252, L"65"}}, {}, kHeightRange, {}},
      {kStandardWeight, {{1251, L"300"}, {1252, L""}}, {}, kHeightRange, {}},
      {kStandardWeight, {{1251, L"170"}, {1252, kWeightPrompt}}, {}, kWeightPrompt, {}},
      {kStandardWeight, {{1251, L"170"}, {1252, L"9.9"}}, {}, kWeightRange, {}},
      {kStandardWeight, {{1251, L"170"}, {1252, L"1000"}}, {}, kWeightRange, {}},
      // 140 - 105 = 35; 10 / 1.4² = 5.1.
      {kStandardWeight, {{1251, L"140"}, {1252, L"10"}}, {}, nullptr, {{1256, L"35"}, {1258, L"偏轻"}}},
      // 299 - 105 = 194; 999.9 / 2.99² = 111.8.
      {kStandardWeight, {{1251, L"299"}, {1252, L"999.9"}}, {}, nullptr, {{1256, L"194"}, {1258, L"肥胖"}}},
      // Index: both texts first, then both ranges.
      {kIndex, {{1271, L""}, {1273, L""}}, {}, kHeightPrompt, {}},
      {kIndex, {{1271, L"300"}, {1273, L""}}, {}, kWeightPrompt, {}},
      {kIndex, {{1271, L"139"}, {1273, L"9.9"}}, {}, kHeightRange, {}},
      {kIndex, {{1271, L"299"}, {1273, L"9.9"}}, {}, kWeightRange, {}},
      {kIndex, {{1271, L"140"}, {1273, L"1000"}}, {}, kWeightRange, {}},
      // 10 / 1.4² = 10 / 1.96 = 5.102; 999.9 / 2.99² = 999.9 / 8.9401 = 111.844.
      {kIndex, {{1271, L"140"}, {1273, L"10"}}, {}, nullptr, {{1276, L"5.10"}}},
      {kIndex, {{1271, L"299"}, {1273, L"999.9"}}, {}, nullptr, {{1276, L"111.84"}}},
      // Sport: the sport, the time text and range, the weight text and range.
      {kSport, {{1292, L"20"}, {1294, L"60"}}, {{1291, 0}}, L"请选择运动类型", {}},
      {kSport, {{1292, L""}, {1294, L""}}, {{1291, 8}}, kTimePrompt, {}},
      {kSport, {{1292, L"1441"}, {1294, L""}}, {{1291, 8}}, kTimeRange, {}},
      {kSport, {{1292, L"-1"}, {1294, L"60"}}, {{1291, 8}}, kTimeRange, {}},
      {kSport, {{1292, L"1440"}, {1294, kWeightPrompt}}, {{1291, 8}}, kWeightPrompt, {}},
      {kSport, {{1292, L"1440"}, {1294, L"9.9"}}, {{1291, 8}}, kWeightRange, {}},
      {kSport, {{1292, L"0"}, {1294, L"1000"}}, {{1291, 8}}, kWeightRange, {}},
      // 0 minutes burn nothing; reading, 1440 min x 999.9 kg x 21 / 1000 = 30236.976.
      {kSport, {{1292, L"0"}, {1294, L"10"}}, {{1291, 8}}, nullptr, {{1299, L"0.00"}}},
      {kSport, {{1292, L"1440"}, {1294, L"999.9"}}, {{1291, 11}}, nullptr, {{1299, L"30236.98"}}},
      // Metabolism: sex, age, weight text and range.
      {kMetabolism, {{1302, L"55"}}, {{1300, 0}, {1301, 2}}, L"请选择性别", {}},
      {kMetabolism, {{1302, L"55"}}, {{1300, 2}, {1301, 0}}, L"请选择年龄", {}},
      {kMetabolism, {{1302, L""}}, {{1300, 2}, {1301, 2}}, kWeightPrompt, {}},
      {kMetabolism, {{1302, L"9.9"}}, {{1300, 2}, {1301, 2}}, kWeightRange, {}},
      {kMetabolism, {{1302, L"1000"}}, {{1300, 2}, {1301, 2}}, kWeightRange, {}},
      // Man 18~30: 10 x 15.2 + 680 = 832; man over 60: 999.9 x 13.4 + 490 = 13888.66.
      {kMetabolism, {{1302, L"10"}}, {{1300, 1}, {1301, 1}}, nullptr, {{1308, L"832.00"}}},
      {kMetabolism, {{1302, L"999.9"}}, {{1300, 1}, {1301, 3}}, nullptr, {{1308, L"13888.66"}}},
      // Daily energy: as the standard weight page.
      {kEnergy, {{1312, L""}, {1314, L""}}, {}, kHeightPrompt, {}},
      {kEnergy, {{1312, L"300"}, {1314, L""}}, {}, kHeightRange, {}},
      {kEnergy, {{1312, L"299"}, {1314, L""}}, {}, kWeightPrompt, {}},
      {kEnergy, {{1312, L"299"}, {1314, L"1000"}}, {}, kWeightRange, {}},
      // 140 cm, 10 kg: index 5.1, thin: 35 x (140 - 105) = 1225.
      {kEnergy, {{1312, L"140"}, {1314, L"10"}}, {}, nullptr, {{1316, L"1225.0"}}},
      // 299 cm, 999.9 kg: index 111.8, obese: 20 x 194 = 3880.
      {kEnergy, {{1312, L"299"}, {1314, L"999.9"}}, {}, nullptr, {{1316, L"3880.0"}}},
      // Nutrients: as the standard weight page.
      {kNutrients, {{1323, L""}, {1320, L"65"}}, {}, kHeightPrompt, {}},
      {kNutrients, {{1323, L"139"}, {1320, L"65"}}, {}, kHeightRange, {}},
      {kNutrients, {{1323, L"170"}, {1320, L""}}, {}, kWeightPrompt, {}},
      {kNutrients, {{1323, L"170"}, {1320, L"9.9"}}, {}, kWeightRange, {}},
      // A pasted text that reads as no number is out of every range.
      {kIndex, {{1271, L"170"}, {1273, L"nan"}}, {}, kWeightRange, {}},
      {kMetabolism, {{1302, L"NAN(1)"}}, {{1300, 1}, {1301, 1}}, kWeightRange, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "tab " << c.tab << " first input "
                                    << plat::WideToUtf8(c.inputs.empty() ? L"" : c.inputs[0].second));
    const std::wstring hint = Calculate(c);
    EXPECT_EQ(hint, c.hint ? c.hint : L"");
    for (const auto& [id, text] : c.results) {
      EXPECT_EQ(TextOf(Page(c.tab), id), text) << id;
      EXPECT_TRUE(Shown(Page(c.tab), id)) << id;
    }
  }
}

// The worked examples of each formula, each page's picture with its result.
TEST_F(HealthToolbox, WorkedExamples) {
  struct Example {
    Case c;
    const char* png;
  } examples[] = {
      // 170 - 105 = 65; 65 / 1.7² = 65 / 2.89 = 22.49: normal (18.5 to below 24).
      {{kStandardWeight, {{1251, L"170"}, {1252, L"65"}}, {}, nullptr, {{1256, L"65"}, {1258, L"正常"}}},
       "trelm_toolbox_standard_weight.png"},
      {{kIndex, {{1271, L"170"}, {1273, L"65"}}, {}, nullptr, {{1276, L"22.49"}}}, "trelm_toolbox_bmi.png"},
      // Fast running (187.5), 20 min, 60 kg: 20 x 60 x 187.5 / 1000 = 225.
      {{kSport, {{1292, L"20"}, {1294, L"60"}}, {{1291, 8}}, nullptr, {{1299, L"225.00"}}},
       "trelm_toolbox_sport.png"},
      // Woman 31~60, 55 kg: 55 x 8.6 + 830 = 473 + 830 = 1303.
      {{kMetabolism, {{1302, L"55"}}, {{1300, 2}, {1301, 2}}, nullptr, {{1308, L"1303.00"}}},
       "trelm_toolbox_metabolism.png"},
      // 170 cm, 65 kg: normal, 30 x min(65, 65) = 1950.
      {{kEnergy, {{1312, L"170"}, {1314, L"65"}}, {}, nullptr, {{1316, L"1950.0"}}}, "trelm_toolbox_energy.png"},
      // T = 1950: protein 1950 x 0.15 x 0.25 = 73.1 to 1950 x 0.2 x 0.25 = 97.5; carbohydrate
      // 1950 x 0.5 x 0.25 = 243.75 to 1950 x 0.6 x 0.25 = 292.5; fat 1950 x 0.2 / 9 = 43.3 to
      // 1950 x 0.3 / 9 = 65.0; fibre fixed.
      {{kNutrients, {{1323, L"170"}, {1320, L"65"}}, {}, nullptr,
        {{1331, L"73.1-97.5"}, {1335, L"243.8-292.5"}, {1337, L"43.3-65.0"}, {1338, L"25-30"}}},
       "trelm_toolbox_nutrients.png"},
  };
  for (const Example& e : examples) {
    SCOPED_TRACE(e.png);
    EXPECT_EQ(Calculate(e.c), L"");
    for (const auto& [id, text] : e.c.results) EXPECT_EQ(TextOf(Page(e.c.tab), id), text) << id;
    ASSERT_TRUE(at::SavePng(window_, PngPath(e.png)));
  }
  // The bands of the judgement and of the daily energy at 170 cm (1.7² = 2.89): 53.4 kg is
  // 18.48 and 53.5 kg 18.51; 69.3 kg 23.98 and 69.4 kg 24.01; 80.9 kg 27.99 and 81 kg
  // 28.03. The energy: thin 35 x 65 = 2275, normal 30 x min(65, w), overweight 25 x 65 =
  // 1625, obese 20 x 65 = 1300; 60 kg is below the standard weight: 30 x 60 = 1800.
  struct Band {
    const wchar_t* weight;
    const wchar_t* judgement;
    const wchar_t* energy;
  } bands[] = {
      {L"53.4", L"偏轻", L"2275.0"}, {L"53.5", L"正常", L"1605.0"}, {L"60", L"正常", L"1800.0"},
      {L"69.3", L"正常", L"1950.0"}, {L"69.4", L"超重", L"1625.0"}, {L"80.9", L"超重", L"1625.0"},
      {L"81", L"肥胖", L"1300.0"},
  };
  for (const Band& b : bands) {
    SCOPED_TRACE(plat::WideToUtf8(b.weight));
    Calculate({kStandardWeight, {{1251, L"170"}, {1252, b.weight}}, {}, nullptr, {}});
    EXPECT_EQ(TextOf(Page(kStandardWeight), 1258), b.judgement);
    Calculate({kEnergy, {{1312, L"170"}, {1314, b.weight}}, {}, nullptr, {}});
    EXPECT_EQ(TextOf(Page(kEnergy), 1316), b.energy);
  }
}

TEST_F(HealthToolbox, HintBoxShowsForASecondAndGoesWithTheTab) {
  constexpr std::int64_t kSecond = CHealthCalculatorDlg::kHintMs;
  // The hint's second passes only as the test steps the clock.
  plat::ClockHold hold;
  const Case firstResult{kIndex, {{1271, L"170"}, {1273, L"65"}}, {}, nullptr, {}};
  ASSERT_EQ(Calculate(firstResult), L"");
  // A failed calculation says why and leaves the last result shown.
  ASSERT_EQ(Calculate({kIndex, {{1271, L"139"}, {1273, L"65"}}, {}, nullptr, {}}), kHeightRange);
  EXPECT_TRUE(HintShown());
  EXPECT_EQ(TextOf(Page(kIndex), 1276), L"22.49");
  ASSERT_TRUE(at::SavePng(hintBox_, PngPath("trelm_toolbox_hint.png")));
  // A second message replaces the first and starts its second again.
  plat::StepClock(kSecond / 2);
  EXPECT_EQ(Calculate({kIndex, {{1271, L"170"}, {1273, L"1000"}}, {}, nullptr, {}}), kWeightRange);
  plat::StepClock(kSecond - 1);
  at::WaitIdle(window_);
  EXPECT_TRUE(HintShown());
  // The second ends.
  plat::StepClock(1);
  at::WaitIdle(window_);
  EXPECT_FALSE(HintShown()) << "the hint goes after its second";
  // A change of tab hides a hint at once.
  Calculate({kIndex, {{1271, L""}, {1273, L"65"}}, {}, nullptr, {}});
  ASSERT_TRUE(HintShown());
  SelectTab(kSport);
  EXPECT_FALSE(HintShown());
}

// Off 96 DPI the pages stand two pixels further up and left in the tab control.
class HealthToolboxOff96Dpi : public HealthToolbox {
 protected:
  void BeforeOpening() override {
    client_.OnUiThread([] { AppLook().m_bIs96Dpi = 0; });
  }
};

TEST_F(HealthToolbox, PagesStandInTheTabControlsPageArea) {
  RECT tab{};
  GetWindowRect(TabControl(), &tab);
  POINT corner{tab.left, tab.top};
  ScreenToClient(window_, &corner);
  EXPECT_EQ(corner.x, 12);
  EXPECT_EQ(corner.y, 70);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PagePlace(i).x, 121) << i;
    EXPECT_EQ(PagePlace(i).y, 3) << i;
  }
}

TEST_F(HealthToolboxOff96Dpi, PagesStandTwoPixelsFurtherOut) {
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(PagePlace(i).x, 119) << i;
    EXPECT_EQ(PagePlace(i).y, 1) << i;
  }
  RECT page{};
  GetWindowRect(Page(0), &page);
  RECT tab{};
  GetClientRect(TabControl(), &tab);
  EXPECT_EQ(page.right - page.left, tab.right - 6 - 119);
  EXPECT_EQ(page.bottom - page.top, tab.bottom - 6 - 1);
}

}  // namespace
