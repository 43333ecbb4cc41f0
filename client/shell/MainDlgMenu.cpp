// The main window's pull-down menu: its icons, the hook that takes the system border off
// the menu windows, and the menu's commands.
#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "ResourceImage.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"

namespace {

constexpr UINT kDeviceMenu = 295;
constexpr UINT kPlainMenu = 305;
constexpr UINT kCheckedIcon = 353;
// The order fixes each icon's place in its image list. LoadMenus adds 353 once before the array,
// so it fills places 0 and 1, and 296 lands in place 2. The plain list lacks 297, so from 298 on
// its places are one lower than the device list's.
constexpr UINT kDeviceMenuIcons[] = {353, 296, 297, 298, 299, 343};
constexpr UINT kPlainMenuIcons[] = {353, 296, 298, 299, 343};

// The menu windows' procedure before ours; the same for every menu window.
WNDPROC g_menuWindowProc = nullptr;
// Null until OpenPullDownMenu first installs the hook; a failed install leaves it null, so the
// next opening tries again.
HHOOK g_menuHook = nullptr;

LRESULT MenuWindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_CREATE: {
      const LRESULT r = CallWindowProcW(g_menuWindowProc, hwnd, msg, wp, lp);
      // The border bits are taken off only after the previous procedure has handled the creation.
      SetWindowLongPtrW(hwnd, GWL_STYLE, GetWindowLongPtrW(hwnd, GWL_STYLE) & ~static_cast<LONG_PTR>(WS_BORDER));
      SetWindowLongPtrW(hwnd, GWL_EXSTYLE,
                        GetWindowLongPtrW(hwnd, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(WS_EX_WINDOWEDGE | WS_EX_DLGMODALFRAME));
      return r;
    }
    case WM_WINDOWPOSCHANGING: {
      auto* pos = reinterpret_cast<WINDOWPOS*>(lp);
      if (pos && !(pos->flags & SWP_NOSIZE)) {
        // Shrinks the proposed size before the previous procedure sees it. With a border metric of
        // 1, a width of 200 becomes 200 - (2 + 4) = 194. Moves flagged SWP_NOSIZE carry no valid
        // size and are left alone.
        pos->cx -= 2 * GetSystemMetrics(SM_CXBORDER) + 4;
        pos->cy -= 2 * GetSystemMetrics(SM_CYBORDER) + 4;
      }
      CallWindowProcW(g_menuWindowProc, hwnd, msg, wp, lp);
      return 0;
    }
    case WM_GETICON:
      return 0;
    case WM_PRINT:
      // Only the client area is printed, so a menu drawn through WM_PRINT doesn't get its frame
      // back.
      return CallWindowProcW(g_menuWindowProc, hwnd, WM_PRINTCLIENT, wp, lp);
    default:
      return CallWindowProcW(g_menuWindowProc, hwnd, msg, wp, lp);
  }
}

// Subclasses every menu window once, when it is made or sized.
LRESULT MenuHook(int code, WPARAM wp, LPARAM lp) {
  if (code == HC_ACTION) {
    const auto* call = reinterpret_cast<const CWPSTRUCT*>(lp);
    if (call && (call->message == WM_CREATE || call->message == MN_SIZEWINDOW)) {
      wchar_t cls[16] = {};
      GetClassNameW(call->hwnd, cls, 16);
      // #32768 is the system's window class for menus. The property marks a window already
      // subclassed, so a later MN_SIZEWINDOW doesn't subclass it again.
      if (std::wcscmp(cls, L"#32768") == 0 && !GetPropW(call->hwnd, L"trelm.menu")) {
        WNDPROC previous = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(call->hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&MenuWindowProc)));
        if (!g_menuWindowProc) g_menuWindowProc = previous;
        SetPropW(call->hwnd, L"trelm.menu", reinterpret_cast<HANDLE>(1));
      }
    }
  }
  return CallNextHookEx(g_menuHook, code, wp, lp);
}

void AddIcon(CImageList& list, UINT id) {
  // Tries the id as an icon, then as a PNG, then falls back to a blank. The list keeps its own
  // copy, so the icon is destroyed at once.
  if (HICON icon = static_cast<HICON>(LoadImageW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(id), IMAGE_ICON, 17, 17, 0))) {
    list.Add(icon);
    DestroyIcon(icon);
    return;
  }
  CImage picture;
  if (LoadResourceImage(picture, id, L"PNG")) {
    // The number of images added follows from the bitmap's width: a picture 34 wide would take two
    // 17-pixel places and shift the icons after it.
    ImageList_Add(list.m_hImageList, static_cast<HBITMAP>(picture), nullptr);
    return;
  }
  // A missing icon keeps the places of the others.
  CBitmap blank;
  HDC screen = ::GetDC(nullptr);
  blank.Attach(CreateCompatibleBitmap(screen, 17, 17));
  ::ReleaseDC(nullptr, screen);
  list.Add(&blank, static_cast<CBitmap*>(nullptr));
}

}  // namespace

// Needs both image lists already created, as OnInitDialog does. The totals match the sizes given
// there: 1 + 6 = 7 for the device menu and 1 + 5 = 6 for the plain one.
void CTrelm_NewDlg::LoadMenus() {
  AddIcon(m_imagesDevice, kCheckedIcon);
  for (UINT id : kDeviceMenuIcons) AddIcon(m_imagesDevice, id);
  AddIcon(m_imagesPlain, kCheckedIcon);
  for (UINT id : kPlainMenuIcons) AddIcon(m_imagesPlain, id);
  m_menuDevice.Attach(LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kDeviceMenu)), &m_imagesDevice);
  m_menuPlain.Attach(LoadMenuW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kPlainMenu)), &m_imagesPlain);
}

void CTrelm_NewDlg::OpenPullDownMenu() {
  // One hook for the UI thread, kept for the program's life: every menu window of the
  // pull-down menus is subclassed.
  if (!g_menuHook) g_menuHook = SetWindowsHookExW(WH_CALLWNDPROC, &MenuHook, nullptr, GetCurrentThreadId());
  // UM_CHOOSE_MENU sets the flag, so the choice holds from one opening to the next.
  CCustomMenu& menu = m_bDeviceMenu ? m_menuDevice : m_menuPlain;
  // The popup shown is the first submenu of the loaded menu; if the menu didn't load, nothing
  // opens.
  HMENU popup = menu.m_hMenu ? ::GetSubMenu(menu.m_hMenu, 0) : nullptr;
  if (!popup) return;
  CRect r;
  GetWindowRect(&r);
  ::TrackPopupMenu(popup, TPM_RIGHTBUTTON, r.left + 735 - 30, r.top + 28, 0, m_hWnd, nullptr);
  // TrackPopupMenu returns once the menu has closed, so the caption image changes only then.
  SetCaptionImage(kMenu, 0);
}

void CTrelm_NewDlg::OnPageCommand(UINT id) { OnPageButton(id); }

void CTrelm_NewDlg::OnMenuToolbox() {
  CtrelmLogger::Instance()->Log(1, "打开工具箱");
  RunHealthToolbox();
}

void CTrelm_NewDlg::OnMenuDriverAid() { StartProgram("DriverAid.exe"); }

void CTrelm_NewDlg::OnMenuDeviceInfo() {
  // Does nothing while the plain menu is the chosen one.
  if (m_bDeviceMenu) RunDeviceInfo();
}

void CTrelm_NewDlg::OnMenuProxy() { RunProxySettings(); }

void CTrelm_NewDlg::OnMenuHelp() { OpenHelpPage(); }

// Picks the user from the bind data of the current device type, then adds the program's name and
// version. For a type outside 1 to 6 no user is filled in, but the dialog still runs.
void CTrelm_NewDlg::OnMenuFeedback() {
  AbnormalReportInfo info;
  auto take = [&info](int userId, const char* nickname) {
    info.userId = userId;
    info.userName += CClientUtil::AnsiToCString(nickname);
  };
  switch (m_iDeviceType) {
    case 1:
    case 2:
      // An empty nickname leaves both id and name unset here, whereas types 3, 4 and 6 take their
      // first bind entry unchecked.
      if (m_GixAllData.m_BindQueryInfo.nickname[0])
        take(m_GixAllData.m_BindQueryInfo.userid, m_GixAllData.m_BindQueryInfo.nickname);
      break;
    case 3:
    case 4:
      take(m_BloodAllData.m_BindInfo[0].userid, m_BloodAllData.m_BindInfo[0].nickname);
      break;
    case 5:
      if (m_GloAllData.m_BindInfo.nickname[0]) take(m_GloAllData.m_BindInfo.userid, m_GloAllData.m_BindInfo.nickname);
      break;
    case 6:
      take(m_WeightAllData.m_BindInfo[0].userid, m_WeightAllData.m_BindInfo[0].nickname);
      break;
    default:
      break;
  }
  info.appName = kReportAppName;
  info.appVersion = kClientVersionW;
  RunSuggestions(info);
}
