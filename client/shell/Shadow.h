#pragma once
// The client's visible frame: a layered window showing a soft shadow, with the main
// window placed inside it, and the notification-area icon with its menu. It is the
// application's main window and the program's one modal loop.
#include "ClientUtil.h"
#include "SimpleTray.h"
#include "platform/gdi/AtlImage.h"
#include "platform/ui/Afx.h"

class CTrelm_NewDlg;

class CShadow : public CDialog {
 public:
  enum { IDD = 135 };
  CShadow();
  ~CShadow() override;

  BOOL OnInitDialog() override;
  // Makes the main window object (tests make one with scripted steps).
  virtual CTrelm_NewDlg* MakeMainWindow();

  // Stops and joins the workers the main window started, then drops the Bluetooth link
  // (after the exit command), and only then destroys the popups and the main window.
  // Runs once the modal loop has ended, before the shadow's window and the windows it
  // owns go (DestroyWindow); a worker that does not end within the bound is logged and
  // the process ends without freeing the window the worker still uses.
  void EndClient();
  BOOL DestroyWindow() override;

  // Hides the windows to the notification area; where the desktop has none, they are
  // minimised instead, so the program stays reachable.
  void HideToTray(bool minimiseOnly = false);

  CTrelm_NewDlg* m_pMainDlg = nullptr;
  HICON m_hIcon = nullptr;
  CImage m_shadowImage;
  CSimpleTray m_tray;
  CClientUtil m_ClientUtil;
  int m_iInset = 5;
  int m_bHiddenToTray = 0;
  bool m_bExitChosen = false;  // the exit command ran (not the updater's close)

  static constexpr DWORD kWorkerJoinMs = 10000;

 protected:
  afx_msg LRESULT OnTrayNotify(WPARAM id, LPARAM mouseMessage);
  afx_msg void OnShowClient();
  afx_msg void OnHomePage();
  afx_msg void OnExit();
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  DECLARE_MESSAGE_MAP()

 private:
  void RenderShadow();
  void ShowTrayMenu();
  // Both windows out of their minimised state, the main window through its own restore.
  void RestoreWindows();
};

inline constexpr UINT ID_TRAY_EXIT = 32775;

// The session or a user asked the program to end (a termination signal): runs the tray's
// exit command on the UI thread, now or as soon as the frame exists.
void RequestClientExit();
inline constexpr UINT ID_TRAY_HOMEPAGE = 32776;
inline constexpr UINT ID_TRAY_SHOW = 32777;
