// The resource store: string table with escapes, resources by id and type, dialog
// layouts and menus from text, and clear refusals of layouts it cannot read.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Menu.h"
#include "platform/ui/ResourceStore.h"
#include "tests/platform_ui/UiTestSupport.h"

TEST(ResourceStore, ProgramStringTableKeepsEscapesAndChineseTexts) {
  // This test reads the program's own strings; the last line goes back to the test resources for
  // whatever runs next.
  plat::ui::SetResourceRoot(plat::ui::DefaultResourceRoot());
  wchar_t buf[256];
  ASSERT_GT(LoadStringW(nullptr, 131, buf, 256), 0);
  std::wstring text = buf;
  EXPECT_EQ(text.rfind(L"请您检查以下问题后，点击重试:\r\n1、", 0), 0u);
  EXPECT_EQ(text.back(), L'\n');
  // A short buffer gets a cut, terminated text.
  wchar_t small[5];
  // The result counts characters without the terminator: five places hold four characters and the
  // null. An unknown id gives 0.
  EXPECT_EQ(LoadStringW(nullptr, 106, small, 5), 4);
  EXPECT_EQ(std::wstring(small), L"网络连接");
  EXPECT_EQ(LoadStringW(nullptr, 99999, buf, 256), 0);
  uitest::UseTestResources();
}

TEST(ResourceStore, ResourcesByIdAndTypeAreTheFilesBytes) {
  uitest::UseTestResources();
  HRSRC png = FindResourceW(nullptr, MAKEINTRESOURCEW(320), L"png");  // type names ignore case
  ASSERT_TRUE(png);
  std::ifstream in(std::string(TRELM_UI_TEST_RESOURCES) + "/pictures/dot.png", std::ios::binary);
  std::vector<char> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fatal on a mismatch, so the comparison below cannot read past the shorter of the two.
  ASSERT_EQ(SizeofResource(nullptr, png), file.size());
  EXPECT_EQ(std::memcmp(LockResource(LoadResource(nullptr, png)), file.data(), file.size()), 0);
  EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(321), L"PNG"));
  EXPECT_FALSE(FindResourceW(nullptr, MAKEINTRESOURCEW(320), L"GIF"));
  EXPECT_TRUE(FindResourceA(nullptr, MAKEINTRESOURCEA(300), MAKEINTRESOURCEA(5)));  // RT_DIALOG
}

TEST(ResourceStore, MenusLoadWithTheirItemsAndStates) {
  uitest::UseTestResources();
  HMENU bar = LoadMenuW(nullptr, MAKEINTRESOURCEW(310));
  ASSERT_TRUE(bar);
  HMENU pop = GetSubMenu(bar, 0);
  ASSERT_TRUE(pop);
  // The separator counts as an item, so positions include it.
  ASSERT_EQ(GetMenuItemCount(pop), 4);
  EXPECT_EQ(GetMenuItemID(pop, 0), 32777u);
  EXPECT_EQ(GetMenuState(pop, 32776, MF_BYCOMMAND) & MF_GRAYED, static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(pop, 2, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
  wchar_t text[32];
  GetMenuStringW(pop, 32775, text, 32, MF_BYCOMMAND);
  EXPECT_EQ(std::wstring(text), L"退出");
  // The tray menu's background brush is kept with the menu.
  HBRUSH brush = CreateSolidBrush(0xFDE4CB);
  MENUINFO info{sizeof info, MIM_BACKGROUND, 0, 0, brush, 0, 0};
  EXPECT_TRUE(SetMenuInfo(pop, &info));
  // Starts with a null brush, so a match can come only from what the menu stored.
  MENUINFO read{sizeof read, MIM_BACKGROUND, 0, 0, nullptr, 0, 0};
  EXPECT_TRUE(GetMenuInfo(pop, &read));
  EXPECT_EQ(read.hbrBack, brush);
  // Destroying the bar takes its submenu with it. The brush remains the test's to delete, which it
  // does once the menu is gone.
  DestroyMenu(bar);
  EXPECT_FALSE(IsMenu(pop));
  DeleteObject(brush);
}

TEST(DialogLayouts, ReadsControlsAndRefusesWhatItCannotRead) {
  auto t = plat::ui::ParseDialogTemplate(
      "STYLE WS_POPUP | DS_SETFONT\nCAPTION \"提示\"\nUNITS dlu\nSIZE 100 40\n"
      "CONTROL 1037 Button \"确  定\" 10 20 40 14 WS_TABSTOP | BS_DEFPUSHBUTTON\n"
      "CONTROL 1015 Static \"a \\\"quoted\\\" text\" 0 0 8 8 SS_CENTER NOTVISIBLE WS_EX_TRANSPARENT\n");
  ASSERT_TRUE(t);
  EXPECT_EQ(t->caption, L"提示");
  // Dialog units become pixels, here 1.5 per horizontal unit: 100 gives 150. Below, left 10 gives
  // 15, and the right edge (10 + 40) gives 75.
  EXPECT_EQ(t->size.cx, 150);
  ASSERT_EQ(t->items.size(), 2u);
  EXPECT_EQ(t->items[0].text, L"确  定");
  EXPECT_EQ(t->items[0].rect.left, 15);
  EXPECT_EQ(t->items[0].rect.right, 75);
  // The parser adds WS_CHILD and WS_VISIBLE by itself; the 1 is BS_DEFPUSHBUTTON. NOTVISIBLE on
  // the second control takes WS_VISIBLE away again.
  EXPECT_EQ(t->items[0].style, static_cast<DWORD>(WS_CHILD | WS_VISIBLE | WS_TABSTOP | 1));
  EXPECT_EQ(t->items[1].text, L"a \"quoted\" text");
  EXPECT_EQ(t->items[1].style & WS_VISIBLE, 0u);
  EXPECT_EQ(t->items[1].exStyle, static_cast<DWORD>(WS_EX_TRANSPARENT));
  struct Bad {
    const char* text;
    const char* error;
  };
  const Bad bad[] = {
      {"STYLE WS_POPUP | WS_NOSUCH\n", "line 1: unknown style"},
      {"SIZE 10\n", "line 1: cannot read \"SIZE\""},
      {"SIZE 10 -3\n", "line 1: bad size"},
      {"\nCAPTION \"open\n", "line 2: unclosed quote"},
      {"CONTROL x Button \"a\" 1 2 3 4\n", "line 1: bad control numbers"},
  };
  for (const Bad& b : bad) {
    // A new string each round, so a message left from the case before cannot pass for this one.
    std::string error;
    EXPECT_FALSE(plat::ui::ParseDialogTemplate(b.text, &error)) << b.text;
    EXPECT_EQ(error, b.error) << b.text;
  }
}
