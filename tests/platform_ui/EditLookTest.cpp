// The edit as it draws its text: clear of its frame, with the caret in the column before a
// character at every position, on one line or several, never on a character's pixels (the
// faint edges of smoothed characters aside).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/CommCtrl.h"
#include "platform/win/CodePage.h"
#include "tests/platform_ui/UiTestSupport.h"

namespace at = plat::ui::automation;

namespace {

// The client's edits draw in 宋体 of 9 points: 12 pixels at 96 DPI, 15 at 120.
struct Look {
  const char* name;
  const wchar_t* text;
  const wchar_t* face;
  int height;  // of the font, in pixels
  DWORD style;
};

const Look kLooks[] = {
    {"digits", L"8000", L"宋体", 12, ES_AUTOHSCROLL},
    {"a decimal", L"1.25", L"宋体", 12, ES_AUTOHSCROLL},
    {"Chinese", L"体重张三", L"宋体", 12, ES_AUTOHSCROLL},
    {"letters", L"BWH", L"宋体", 12, ES_AUTOHSCROLL},
    {"digits at 120 DPI", L"8000", L"宋体", 15, ES_AUTOHSCROLL},
    {"Chinese at 120 DPI", L"体重张三", L"宋体", 15, ES_AUTOHSCROLL},
    {"a number edit", L"1380", L"宋体", 12, ES_NUMBER},
    {"centred", L"8000", L"宋体", 12, ES_CENTER},
    {"on several lines", L"8000\r\n体重", L"宋体", 12, ES_MULTILINE},
};

// The edit's client part in its page's pixels.
RECT ClientInPage(HWND edit, HWND page) {
  RECT r;
  GetClientRect(edit, &r);
  MapWindowPoints(edit, page, reinterpret_cast<POINT*>(&r), 2);
  return r;
}

int Difference(const at::Pixel& a, const at::Pixel& b) {
  return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b);
}
bool Differs(const at::Pixel& a, const at::Pixel& b) { return Difference(a, b) > 24; }
// A pixel of a character's body, not of the faint edge smoothing gives it.
bool Inked(const at::Pixel& a, const at::Pixel& blank) { return Difference(a, blank) > 3 * 96; }

TEST(EditLook, TheCaretStandsBesideTheCharactersAndTheTextClearOfTheFrame) {
  for (const Look& look : kLooks) {
    SCOPED_TRACE(look.name);
    HWND page = uitest::MakeWindow(DefWindowProcW, WS_POPUP | WS_VISIBLE, RECT{100, 100, 400, 300});
    const bool lines = look.style & ES_MULTILINE;
    HWND edit = CreateWindowExW(WS_EX_CLIENTEDGE, L"Edit", L"", WS_CHILD | WS_VISIBLE | look.style, 20, 20, 200,
                                lines ? 60 : 24, page, nullptr, nullptr, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = -look.height;
    wcsncpy(lf.lfFaceName, look.face, LF_FACESIZE - 1);
    HFONT font = CreateFontIndirectW(&lf);
    SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    const RECT client = ClientInPage(edit, page);
    auto shot = [&] {
      at::WaitIdle(page);
      at::Snapshot s(page);
      std::vector<at::Pixel> pixels;
      for (int y = client.top; y < client.bottom; ++y)
        for (int x = client.left; x < client.right; ++x) pixels.push_back(s.At(x, y));
      return pixels;
    };
    const int width = client.right - client.left;
    SetFocus(page);
    const std::vector<at::Pixel> empty = shot();
    SetWindowTextW(edit, look.text);
    const std::vector<at::Pixel> text = shot();
    // The text, and how far it keeps from the frame.
    int firstInk = width;
    for (size_t i = 0; i < text.size(); ++i)
      if (Differs(text[i], empty[i])) firstInk = std::min(firstInk, static_cast<int>(i % width));
    ASSERT_LT(firstInk, width) << "nothing drawn";
    if (!(look.style & ES_CENTER)) {
      EXPECT_GE(firstInk, 2) << "the text stands against the frame";
    }
    SetFocus(edit);
    const int length = static_cast<int>(std::wstring(look.text).size());
    for (int at = 0; at <= length; ++at) {
      SCOPED_TRACE(at);
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(at), at);
      const std::vector<at::Pixel> caret = shot();
      int drawn = 0, onInk = 0, touching = 0;
      for (size_t i = 0; i < caret.size(); ++i) {
        if (!Differs(caret[i], text[i])) continue;
        ++drawn;
        onInk += Inked(text[i], empty[i]);
        touching += i + 1 < caret.size() && Inked(text[i + 1], empty[i + 1]);
      }
      EXPECT_GT(drawn, 4) << "no caret";
      EXPECT_EQ(onInk, 0) << "the caret covers a character";
      if (at == 0) {
        EXPECT_EQ(touching, 0) << "the caret joins the first character";
      }
    }
    if (look.style & ES_AUTOHSCROLL) {
      SendMessageW(edit, EM_SETSEL, 0, 0);
      at::WaitIdle(page);
      EXPECT_TRUE(at::SavePng(page, uitest::OutputPath(std::string("edit_caret_") + look.name + ".png")));
    }
    DestroyWindow(page);
    DeleteObject(font);
  }
}

}  // namespace
