#pragma once
// The driver helper's window: two install buttons, the progress bar the window slides
// open for, the close button; the automatic install's worker and the file manager
// watcher report to it by sending it WM_USER+1 and WM_USER+2.
#include <atomic>
#include <string>

#include "MyBitButton.h"
#include "MyProCtrl.h"
#include "ShadeButtonST.h"
#include "platform/ui/Afx.h"

inline constexpr const wchar_t* kDriverAidTitle = L"驱动助手";
inline constexpr const wchar_t* kClientWindowTitle = L"Zolvi网数据上传工具";
inline constexpr UINT kClientMessage = WM_USER + 251;  // 1275
inline constexpr WPARAM kCodeComeToFront = 1539;
inline constexpr WPARAM kCodeUserActivity = 1541;

inline constexpr UINT WM_INSTALL_PROGRESS = WM_USER + 1;
inline constexpr UINT WM_PLACE_TIPS = WM_USER + 2;
// lParam of WM_INSTALL_PROGRESS.
inline constexpr LPARAM kInstallSucceeded = 2, kInstallFailed = 3, kNoDriverFolder = 4;

// The file manager's window showing a folder (as the helper names it): titled with the
// folder's whole path or its name, among the desktop's windows; null when none shows.
HWND FindFolderWindow(const std::wstring& folder);

class CDriverAidDlg : public CDialog {
 public:
  enum { IDD = 102 };
  explicit CDriverAidDlg(CWnd* parent = nullptr);
  ~CDriverAidDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  afx_msg void OnAutoInstall();
  afx_msg void OnManualInstall();
  afx_msg void OnCloseButton();
  afx_msg LRESULT OnInstallProgress(WPARAM wp, LPARAM lp);
  afx_msg LRESULT OnPlaceTipsWnd(WPARAM wp, LPARAM lp);
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();

  // The driver folder: "GIXDrivers64" or "GIXDrivers32" under "InstallPath" (quotes
  // removed), else under the install's data folder. False (and the no-folder report)
  // when there is none.
  bool GetDriverFolder(std::wstring& folder, BOOL& oldShell);
  // Our access installer's last outcome turned into the devices' re-trigger result,
  // written to the log. False when udev could not re-trigger them.
  bool ReenumerateDevices();
  // The file manager's window showing the driver folder, or null.
  HWND FindExplorerWindow() const;

  HICON m_hIcon = nullptr;
  CMyProCtrl m_progress;
  CToolTipCtrl m_tooltip;
  CShadeButtonST m_btnAuto;
  CShadeButtonST m_btnManual;
  CMyBitButton* m_pBtnClose = nullptr;
  CBitmap m_bmpBackground;
  HANDLE m_hInstallThread = nullptr;
  std::atomic<bool> m_bSlideDone{false};
  int m_nProgressSteps[4] = {};
  int m_nProgress = 0;
  std::wstring m_strFolderPath;
  std::wstring m_strFolderName;
  bool m_bOldShell = false;
  HANDLE m_hWatchThread = nullptr;
  std::atomic<HWND> m_pExplorerWnd{nullptr};

  // Set when the dialog goes: the workers stop at their next step and report nothing;
  // every wait of theirs ends on the event.
  std::atomic<bool> m_bClosing{false};
  HANDLE m_hStop = nullptr;
  // Our access installer's exit status in the last automatic install (-1: not run), and
  // the command the user must run as root when it could not be raised to root.
  std::atomic<int> m_nAccessStatus{-1};
  std::wstring m_strRootCommand;

  DECLARE_MESSAGE_MAP()

 protected:
  LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;

 private:
  static DWORD ThreadInstallDrivers(LPVOID dialog);
  static DWORD ThreadWatchExplorer(LPVOID dialog);
  void DrawWindowFrame();
  void PlaceControls();
  void StopWorkers();
  bool WorkerRunning() const;
  // Sends from the workers; nothing once the dialog is going.
  void Report(UINT msg, WPARAM wp, LPARAM lp);

  bool m_bFinished = false;  // the install succeeded and the helper ends
};
