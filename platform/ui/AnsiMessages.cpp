// The A forms of the message calls: the texts that messages carry are GBK on the
// caller's side and wide on the window's side.
#include <cstring>
#include <string>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/Window.h"

namespace plat::ui {

bool CarriesTextPointer(UINT msg) {
  switch (msg) {
    case WM_SETTEXT:
    case WM_GETTEXT:
    case CB_ADDSTRING:
    case CB_INSERTSTRING:
    case CB_GETLBTEXT:
    case CB_FINDSTRING:
    case CB_FINDSTRINGEXACT:
    case CB_SELECTSTRING:
    case EM_REPLACESEL: return true;
    default: return false;
  }
}

namespace {

// A text asked with a "length" message and read with a "get" message of the wide
// form; `item` is the wParam of both (the combo item, or 0).
std::wstring ReadText(HWND hwnd, UINT lengthMsg, UINT getMsg, WPARAM item, bool* ok) {
  LRESULT length = SendMessageW(hwnd, lengthMsg, item, 0);
  *ok = length >= 0;
  if (length <= 0) return {};
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  WPARAM wp = getMsg == WM_GETTEXT ? static_cast<WPARAM>(text.size()) : item;
  LRESULT got = SendMessageW(hwnd, getMsg, wp, reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? std::min<std::size_t>(static_cast<std::size_t>(got), static_cast<std::size_t>(length)) : 0);
  return text;
}

LRESULT GetWindowTextMessage(HWND hwnd, WPARAM size, LPARAM lp) {
  auto* buffer = reinterpret_cast<LPSTR>(lp);
  if (!buffer || size == 0) return 0;
  bool ok;
  plat::CopyGbk(buffer, size, plat::WideToGbk(ReadText(hwnd, WM_GETTEXTLENGTH, WM_GETTEXT, 0, &ok)));
  return static_cast<LRESULT>(std::strlen(buffer));
}

LRESULT ItemTextMessage(HWND hwnd, UINT msg, WPARAM item, LPARAM lp) {
  bool ok;
  std::string gbk = plat::WideToGbk(ReadText(hwnd, CB_GETLBTEXTLEN, CB_GETLBTEXT, item, &ok));
  if (!ok) return CB_ERR;
  if (msg == CB_GETLBTEXT) {
    // The caller's buffer holds what CB_GETLBTEXTLEN gave, and its null.
    if (!lp) return CB_ERR;
    std::memcpy(reinterpret_cast<LPSTR>(lp), gbk.c_str(), gbk.size() + 1);
  }
  return static_cast<LRESULT>(gbk.size());
}

}  // namespace
}  // namespace plat::ui

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  using namespace plat::ui;
  switch (msg) {
    case WM_GETTEXT: return GetWindowTextMessage(hwnd, wp, lp);
    case WM_GETTEXTLENGTH: {
      bool ok;
      return static_cast<LRESULT>(plat::WideToGbk(ReadText(hwnd, WM_GETTEXTLENGTH, WM_GETTEXT, 0, &ok)).size());
    }
    case CB_GETLBTEXT:
    case CB_GETLBTEXTLEN: return ItemTextMessage(hwnd, msg, wp, lp);
    default:
      if (CarriesTextPointer(msg) && lp) {
        std::wstring wide = plat::GbkToWide(reinterpret_cast<LPCSTR>(lp));
        return SendMessageW(hwnd, msg, wp, reinterpret_cast<LPARAM>(wide.c_str()));
      }
      return SendMessageW(hwnd, msg, wp, lp);
  }
}

// The rest pass unchanged, and PostMessageW refuses the text messages.
BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) { return PostMessageW(hwnd, msg, wp, lp); }
