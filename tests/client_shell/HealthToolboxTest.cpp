// The health toolbox opened from the main window's menu: its six calculators' checks (in
// each page's order, with the edges of every range) and results, the hint box that shows
// a message for a second and goes with a change of tab, and a picture of each page with
// its result.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "AppLook.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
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

// The client's look made for a screen of `dpi` from before the windows are made; 96 again
// after they are gone.
class ScreenDpi {
 public:
  explicit ScreenDpi(int dpi) : dpi_(dpi) {
    if (dpi_ != 96) theApp.InitLook(dpi_, dpi_);
  }
  ~ScreenDpi() {
    if (dpi_ != 96) theApp.InitLook(96, 96);
  }
  ScreenDpi(const ScreenDpi&) = delete;
  ScreenDpi& operator=(const ScreenDpi&) = delete;

 private:
  int dpi_;
};

class HealthToolbox : public ::testing::Test {
 protected:
  explicit HealthToolbox(int dpi = 96) : dpi_(dpi) {}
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

  // Each page at its widest result, pictured as `look`: no result prints over a text.
  void CheckWidestResults(const std::string& look);

  Environment env_;
  ScreenDpi dpi_;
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

// --- where the results print --------------------------------------------------------

// A box of drawn pixels, edges included, in the toolbox window's coordinates.
struct InkBox {
  int left, top, right, bottom;
  bool Meets(const InkBox& o) const {
    return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom;
  }
};

// The labels of a page that show a text.
std::vector<HWND> TextLabels(HWND page) {
  std::vector<HWND> labels;
  for (HWND c = GetWindow(page, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) {
    wchar_t kind[16] = {};
    GetClassNameW(c, kind, 16);
    const LONG_PTR type = GetWindowLongPtrW(c, GWL_STYLE) & SS_TYPEMASK;
    if (std::wstring(kind) == WC_STATIC && IsWindowVisible(c) && !at::Text(c).empty() && type != SS_BITMAP &&
        type != SS_ICON)
      labels.push_back(c);
  }
  return labels;
}

// What one label draws: the pixels that change when it shows alone over the page, as
// boxes of its words (ink apart by more than a few blank columns).
std::vector<InkBox> Words(ClientWindows& client, HWND window, HWND label, const std::vector<HWND>& all) {
  auto snap = [&](bool shown) {
    client.OnUiThread([&] {
      for (HWND l : all) ShowWindow(l, SW_HIDE);
      if (shown) ShowWindow(label, SW_SHOW);
    });
    at::WaitIdle(label);
    return std::make_unique<at::Snapshot>(window);
  };
  const auto bare = snap(false), drawn = snap(true);
  RECT r{}, w{};
  GetWindowRect(label, &r);
  GetWindowRect(window, &w);
  OffsetRect(&r, -w.left, -w.top);
  std::vector<InkBox> words;
  int blank = 0;
  for (int x = std::max<int>(r.left, 0); x < std::min<int>(r.right, drawn->Width()); ++x) {
    int top = -1, bottom = -1;
    for (int y = std::max<int>(r.top, 0); y < std::min<int>(r.bottom, drawn->Height()); ++y) {
      const at::Pixel a = bare->At(x, y), b = drawn->At(x, y);
      if (std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)}) < 48) continue;
      if (top < 0) top = y;
      bottom = y;
    }
    if (top < 0) {
      ++blank;
      continue;
    }
    if (words.empty() || blank >= 3) {
      words.push_back({x, top, x, bottom});
    } else {
      InkBox& word = words.back();
      word = {word.left, std::min(word.top, top), x, std::max(word.bottom, bottom)};
    }
    blank = 0;
  }
  return words;
}

// Each page at the widest result its formula gives within the inputs' limits: no result
// prints over another text of the page.
void HealthToolbox::CheckWidestResults(const std::string& look) {
  struct Widest {
    Case c;
    std::vector<int> results;  // the labels of the values
    const char* png;
  } pages[] = {
      // Every height from 140 to 299 gives three digits at most: 299 - 105 = 194; the
      // judgements are two characters each.
      {{kStandardWeight, {{1251, L"299"}, {1252, L"999.9"}}, {}, nullptr, {{1256, L"194"}, {1258, L"肥胖"}}},
       {1256, 1258}, "standard_weight.png"},
      // The largest index: the heaviest at the shortest, 999.9 / 1.4² = 510.15.
      {{kIndex, {{1271, L"140"}, {1273, L"999.9"}}, {}, nullptr, {{1276, L"510.15"}}}, {1276}, "bmi.png"},
      // The largest factor (skipping rope, 198) for a day at 999.9 kg: 1440 x 999.9 x 198 / 1000.
      {{kSport, {{1292, L"1440"}, {1294, L"999.9"}}, {{1291, 4}}, nullptr, {{1299, L"285091.49"}}}, {1299},
       "sport.png"},
      // The largest factor (a man of 18~30, 15.2): 999.9 x 15.2 + 680.
      {{kMetabolism, {{1302, L"999.9"}}, {{1300, 1}, {1301, 1}}, nullptr, {{1308, L"15878.48"}}}, {1308},
       "metabolism.png"},
      // Thin at the tallest: 35 x (299 - 105); the other bands give 30 x 194 at most.
      {{kEnergy, {{1312, L"299"}, {1314, L"10"}}, {}, nullptr, {{1316, L"6790.0"}}}, {1316}, "energy.png"},
      // The same day's energy, 6790: carbohydrate 848.75 to 1018.5 g is the widest range.
      {{kNutrients, {{1323, L"299"}, {1320, L"10"}}, {}, nullptr,
        {{1331, L"254.6-339.5"}, {1335, L"848.8-1018.5"}, {1337, L"150.9-226.3"}, {1338, L"25-30"}}},
       {1331, 1335, 1337, 1338}, "nutrients.png"},
  };
  for (const Widest& p : pages) {
    const std::string png = "trelm_toolbox_widest_" + look + "_" + p.png;
    SCOPED_TRACE(png);
    ASSERT_EQ(Calculate(p.c), L"");
    HWND page = Page(p.c.tab);
    for (const auto& [id, text] : p.c.results) EXPECT_EQ(TextOf(page, id), text) << id;
    ASSERT_TRUE(at::SavePng(window_, PngPath(png)));
    const std::vector<HWND> labels = TextLabels(page);
    std::map<HWND, std::vector<InkBox>> words;
    for (HWND l : labels) words[l] = Words(client_, window_, l, labels);
    client_.OnUiThread([&] {
      for (HWND l : labels) ShowWindow(l, SW_SHOW);
    });
    for (int id : p.results) {
      HWND value = GetDlgItem(page, id);
      const std::vector<InkBox>& drawn = words[value];
      ASSERT_FALSE(drawn.empty()) << id << " draws nothing";
      InkBox whole = drawn.front();
      for (const InkBox& w : drawn)
        whole = {whole.left, std::min(whole.top, w.top), w.right, std::max(whole.bottom, w.bottom)};
      for (HWND other : labels) {
        if (other == value) continue;
        for (const InkBox& word : words[other])
          EXPECT_FALSE(whole.Meets(word)) << plat::WideToUtf8(at::Text(value)) << " (" << id << ") prints over "
                                          << plat::WideToUtf8(at::Text(other)) << " (" << GetDlgCtrlID(other)
                                          << ") at x " << word.left << " to " << word.right;
      }
    }
  }
}

// Every input of the six pages: its hint in the page's grey, what is typed in the window
// text's colour, and the hint again in grey once the typed text is gone.
TEST_F(HealthToolbox, TypedValuesShowInTheWindowTextColourAndHintsInGrey) {
  constexpr COLORREF kLightGrey = RGB(133, 133, 133), kDarkGrey = RGB(102, 102, 102);
  struct Input {
    Tab tab;
    int id;
    const wchar_t* hint;
    COLORREF hintColour;
  } inputs[] = {
      {kStandardWeight, 1251, kHeightPrompt, kLightGrey}, {kStandardWeight, 1252, kWeightPrompt, kLightGrey},
      {kIndex, 1271, kHeightPrompt, kLightGrey},          {kIndex, 1273, kWeightPrompt, kLightGrey},
      {kSport, 1292, kTimePrompt, kLightGrey},            {kSport, 1294, kWeightPrompt, kLightGrey},
      {kMetabolism, 1302, kWeightPrompt, kDarkGrey},      {kEnergy, 1312, kHeightPrompt, kDarkGrey},
      {kEnergy, 1314, kWeightPrompt, kDarkGrey},          {kNutrients, 1323, kHeightPrompt, kDarkGrey},
      {kNutrients, 1320, kWeightPrompt, kDarkGrey},
  };
  // The darkest pixel inside the edit: its text's colour.
  auto textColour = [&](HWND edit) {
    at::WaitIdle(edit);
    at::Snapshot shot(window_);
    RECT r{}, w{};
    GetClientRect(edit, &r);
    MapWindowPoints(edit, nullptr, reinterpret_cast<POINT*>(&r), 2);
    GetWindowRect(window_, &w);
    at::Pixel darkest{255, 255, 255, 255};
    for (int y = r.top - w.top; y < r.bottom - w.top; ++y)
      for (int x = r.left - w.left; x < r.right - w.left; ++x) {
        const at::Pixel p = shot.At(x, y);
        if (p.r + p.g + p.b < darkest.r + darkest.g + darkest.b) darkest = p;
      }
    return RGB(darkest.r, darkest.g, darkest.b);
  };
  const COLORREF windowText = GetSysColor(COLOR_WINDOWTEXT);
  for (const Input& in : inputs) {
    SCOPED_TRACE(testing::Message() << "tab " << in.tab << " edit " << in.id);
    if (SendMessageW(TabControl(), TCM_GETCURSEL, 0, 0) != in.tab) SelectTab(in.tab);
    HWND edit = GetDlgItem(Page(in.tab), in.id);
    ASSERT_EQ(at::Text(edit), in.hint);
    EXPECT_EQ(textColour(edit), in.hintColour);
    SetText(Page(in.tab), in.id, L"65");
    EXPECT_EQ(textColour(edit), windowText);
    SetText(Page(in.tab), in.id, in.hint);
    EXPECT_EQ(textColour(edit), in.hintColour);
  }
}

// The standard weight's slot in its caption follows the value: after a wider value the
// page looks as it does after the narrower one alone, nothing of the wider left behind.
TEST_F(HealthToolbox, TheStandardWeightsCaptionDrawsAgainAroundEachValue) {
  const Case narrow{kStandardWeight, {{1251, L"170"}, {1252, L"65"}}, {}, nullptr, {}};
  const Case wide{kStandardWeight, {{1251, L"299"}, {1252, L"65"}}, {}, nullptr, {}};
  auto row = [&] {
    at::WaitIdle(window_);
    at::Snapshot shot(window_);
    RECT r{}, w{};
    GetWindowRect(GetDlgItem(Page(kStandardWeight), 1255), &r);
    GetWindowRect(window_, &w);
    std::vector<at::Pixel> pixels;
    for (int y = r.top - w.top; y < r.bottom - w.top; ++y)
      for (int x = r.left - w.left; x < r.right - w.left; ++x) pixels.push_back(shot.At(x, y));
    return pixels;
  };
  ASSERT_EQ(Calculate(narrow), L"");
  const std::vector<at::Pixel> alone = row();
  ASSERT_EQ(Calculate(wide), L"");
  EXPECT_NE(row(), alone);
  ASSERT_EQ(Calculate(narrow), L"");
  EXPECT_EQ(row(), alone);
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

// The client's fonts follow the screen's DPI (off 96 DPI from smaller point sizes, so that
// at 120 DPI they keep about their pixels), the pages' places do not.
class HealthToolboxAtDpi : public HealthToolbox, public ::testing::WithParamInterface<int> {
 protected:
  HealthToolboxAtDpi() : HealthToolbox(GetParam()) {}
};

TEST_P(HealthToolboxAtDpi, NoResultPrintsOverAnotherTextAtItsWidestValue) {
  CheckWidestResults(std::to_string(GetParam()) + "dpi");
}

INSTANTIATE_TEST_SUITE_P(Screens, HealthToolboxAtDpi, ::testing::Values(96, 120));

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
