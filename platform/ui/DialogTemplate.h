#pragma once
// Dialog layouts as text files in the resource store (type DIALOG):
//
//   STYLE WS_POPUP | WS_VISIBLE | DS_SETFONT
//   EXSTYLE WS_EX_TOOLWINDOW
//   CAPTION "提示"
//   FONT 9 "宋体"
//   UNITS pixels            (or dlu: dialog units of the 9-point font, 1.5 pixels each)
//   SIZE 400 200            (client size)
//   POS 0 0                 (optional; DS_CENTER centres instead)
//   CONTROL 1037 Button "确  定" 228 144 120 30 WS_TABSTOP | BS_PUSHBUTTON
//
// Controls are children; WS_CHILD and WS_VISIBLE are implied unless NOTVISIBLE is given.
// Styles are names joined by "|" or hexadecimal numbers; WS_EX_ names go to the
// extended style.
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/WinUser.h"

namespace plat::ui {

struct DialogItem {
  int id = 0;
  std::wstring cls;
  std::wstring text;
  RECT rect{};
  DWORD style = 0;
  DWORD exStyle = 0;
};

struct DialogTemplate {
  DWORD style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  DWORD exStyle = 0;
  std::wstring caption;
  std::wstring fontFace = L"宋体";
  int fontPoints = 9;
  POINT pos{0, 0};
  SIZE size{0, 0};
  std::vector<DialogItem> items;
};

// The error names the line that could not be read.
std::optional<DialogTemplate> ParseDialogTemplate(const std::string& text, std::string* error = nullptr);
std::optional<DialogTemplate> LoadDialogTemplate(LPCWSTR nameOrId);

// A style expression ("WS_CHILD | BS_PUSHBUTTON", "0x50000000"); false on an unknown name.
bool ParseStyle(const std::string& expr, DWORD* style, DWORD* exStyle);

}  // namespace plat::ui
