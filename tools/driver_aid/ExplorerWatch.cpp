// The manual install's watcher and the tips laid over the driver folder's window. The
// watcher shares with the UI thread the folder's names (written before it starts, not
// while it runs) and the stop event; it writes the window it found before it sends
// WM_PLACE_TIPS. It looks for a bounded time only: where the window system shows no
// other program's windows the file manager's window is never found, and the tips show
// centred on the screen all the same.
#include <filesystem>

#include "DriverAidDlg.h"
#include "MyTipsWnd.h"
#include "platform/ui/Desktop.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace {
constexpr DWORD kWatchPollMs = 100;
constexpr DWORD kWatchMs = 5000;
}  // namespace

HWND FindFolderWindow(const std::wstring& folder) {
  std::filesystem::path native(plat::NativePath(folder));
  if (HWND byPath = plat::ui::FindDesktopWindow(plat::Utf8ToWide(native.string()))) return byPath;
  return plat::ui::FindDesktopWindow(plat::Utf8ToWide(native.filename().string()));
}

HWND CDriverAidDlg::FindExplorerWindow() const { return FindFolderWindow(m_strFolderPath); }

DWORD CDriverAidDlg::ThreadWatchExplorer(LPVOID param) {
  auto* dlg = static_cast<CDriverAidDlg*>(param);
  HWND found = nullptr;
  for (DWORD waited = 0; !(found = dlg->FindExplorerWindow()) && waited < kWatchMs; waited += kWatchPollMs)
    if (WaitForSingleObject(dlg->m_hStop, kWatchPollMs) != WAIT_TIMEOUT) return 0;
  dlg->m_pExplorerWnd = found;
  dlg->Report(WM_PLACE_TIPS, 0, 0);
  return 0;
}

LRESULT CDriverAidDlg::OnPlaceTipsWnd(WPARAM, LPARAM) {
  if (m_bClosing) return 0;
  HWND explorer = FindExplorerWindow();
  m_pExplorerWnd = explorer;
  auto* tips = new CMyTipsWnd(explorer);
  if (!tips->Create(CMyTipsWnd::IDD, this)) {
    delete tips;
    return 0;
  }
  const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
  if (explorer)
    tips->SetWindowPos(nullptr, w / 4 + (3 * w / 4 - w / 4) / 2, h / 4 + 60, CMyTipsWnd::kWidth, CMyTipsWnd::kHeight,
                       SWP_NOZORDER | SWP_NOACTIVATE);
  else
    tips->SetWindowPos(nullptr, (w - CMyTipsWnd::kWidth) / 2, (h - CMyTipsWnd::kHeight) / 2, CMyTipsWnd::kWidth,
                       CMyTipsWnd::kHeight, SWP_NOZORDER | SWP_NOACTIVATE);
  tips->ShowWindow(SW_SHOWNOACTIVATE);
  return 0;
}
