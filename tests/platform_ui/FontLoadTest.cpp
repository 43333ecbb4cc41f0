// The font system loaded on a thread of its own at a program's start: each case runs in
// a process of its own, as the load happens once per process.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ostream>
#include <string>

#include "platform/gdi/FontConfig.h"
#include "platform/gdi/WinGdi.h"

namespace {

// The first text comes while the loader may still be loading: it gets the fonts our
// alias file names, from the one configuration both share.
void TextDuringTheLoad() {
  plat::gdi::StartFontLoad();
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontW(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, L"宋体");
  HGDIOBJ old = SelectObject(dc, font);
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc, L"健康行走", 4, &size);
  SelectObject(dc, old);
  DeleteObject(font);
  DeleteDC(dc);
  const bool song = plat::gdi::ResolvedFamily(L"宋体").rfind("AR PL UMing", 0) == 0;
  const bool hei = plat::gdi::ResolvedFamily(L"微软雅黑") == "WenQuanYi Micro Hei";
  // Four CJK letters of a 12-pixel font: each about as wide as it is high.
  const bool sized = measured && size.cx >= 40 && size.cx <= 56 && size.cy >= 12 && size.cy <= 20;
  std::exit(song && hei && sized ? 0 : 1);
}

// The program ends while the loader still loads: the exit waits for it and ends cleanly.
void ExitDuringTheLoad() {
  plat::gdi::StartFontLoad();
  std::exit(0);
}

// Started twice (a second call is no second load): the first text still gets its fonts.
void StartedTwice() {
  plat::gdi::StartFontLoad();
  plat::gdi::StartFontLoad();
  std::exit(plat::gdi::ResolvedFamily(L"微软雅黑") == "WenQuanYi Micro Hei" ? 0 : 1);
}

struct Case {
  const char* name;
  void (*run)();
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class FontLoad : public ::testing::TestWithParam<Case> {};

TEST_P(FontLoad, EndsWellInAProcessOfItsOwn) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(GetParam().run(), ::testing::ExitedWithCode(0), "");
}

INSTANTIATE_TEST_SUITE_P(Moments, FontLoad,
                         ::testing::Values(Case{"TextDuringTheLoad", TextDuringTheLoad},
                                           Case{"ExitDuringTheLoad", ExitDuringTheLoad},
                                           Case{"StartedTwice", StartedTwice}),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

}  // namespace
