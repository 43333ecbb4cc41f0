#pragma once
// The firmware page of the settings window ("软件更新"): what the RX442 runs and what the
// service offers, and the update itself (download, then the writer of FirmwareWriter.h).
// The page is a child dialog that the settings window makes in its tab control:
//
//   auto* page = new CZolviFWUpdate(settingsWindow, mainWindow);
//   page->Create(CZolviFWUpdate::IDD, &tabControl);
//   page->MoveWindow(&pageRect);
//   ... on the close button, before the window ends: page->StopUpdate();
//
// Shared with its two threads: m_offer and m_road (taken by the start before the download
// begins), m_strFirmwarePath and m_image (written by the download thread before it ends,
// read by the writer its end starts), the atomic flags and the transfer stop flag, and the
// main window's update members; the threads report only by posting message 1792, their
// ends too, which go on with the update. The UI thread waits for neither: the settings
// window asks the page to stop and goes once their ends have arrived (PageWorking), so
// neither outlives the page. A stop before the boot order ends the update there; a flash
// under way goes on to its end. An update of the page holds the client's one update guard
// (FirmwareUpdateState.h) from its start until its last thread has ended.
#include <atomic>

#include "FirmwareImage.h"
#include "FirmwareUpdateState.h"
#include "FirmwareWriter.h"
#include "RoadBinding.h"
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"
#include "platform/net/TransferAbort.h"
#include "platform/ui/Afx.h"

class CTrelm_NewDlg;

// Message 1792 (0x700) from the writer to the page: wParam 1793 to 1796, lParam the percent;
// from either thread, its end.
constexpr UINT UM_FIRMWARE_PAGE = 0x700;

class CZolviFWUpdate : public CZolviDialogBase {
 public:
  enum { IDD = 355 };
  enum { IDC_PROGRESS = 1271, IDC_CURRENT = 1272, IDC_NEWEST = 1273, IDC_UPDATE = 1274, IDC_HINT = 1277 };
  static constexpr UINT_PTR kWatchdogTimer = 9;

  // `settings` is the settings window that hosts the page, `mainWindow` the client's main
  // window, whose device and firmware members the page reads.
  CZolviFWUpdate(CWnd* settings, CTrelm_NewDlg* mainWindow);
  ~CZolviFWUpdate() override;

  // What the settings window's close button does to a running update: the main window's
  // mark goes, the watchdog stops, and an image still on its way stops coming and never
  // reaches the device; a flash under way goes on to its end.
  void StopUpdate();
  // What a closing window asks: the download stops and no boot order goes out; a flash
  // under way ends whole or on its own time-outs.
  void RequestStop();
  // A thread of the page runs whose end has not arrived yet.
  bool ThreadsRunning() const { return m_threadsRunning > 0; }

  BOOL OnInitDialog() override;

  static DWORD ThreadDownLoadFirmware(LPVOID page);
  static DWORD ThreadFirmwareUpdate(LPVOID page);

  CWnd* m_pSettings;
  CTrelm_NewDlg* m_pMainDlg;
  CString m_strFirmwarePath;
  firmware::ImageOffer m_offer;
  RoadBinding m_road;               // the device the update is for: the road whose check offered it
  firmware::CheckedImage m_image;  // the checked image, what the writer sends
  std::atomic<int> m_bWriterDone{0};
  std::atomic<int> m_bDownloaded{0};
  int m_nProgress = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override {}
  void OnCancel() override {}

  afx_msg void OnBnClickedButtonOk();
  afx_msg LRESULT OnFirmwareMessage(WPARAM code, LPARAM value);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnPaint();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

  // The last of the page's threads has ended (UI thread).
  virtual void OnThreadsEnded() {}

 private:
  class WriterHost;
  static constexpr WPARAM kCodeDownloadEnded = 1797;
  static constexpr WPARAM kCodeWriterEnded = 1798;
  void ShowFailure();
  // Clears the main window's mark of a running update, unless another window's update
  // runs and the mark is its own.
  void ClearMainWindowMark();
  // Starts a thread of the page, counted until its end (ThreadEnds).
  HANDLE StartThread(LPTHREAD_START_ROUTINE body);
  // A thread's last act: its end is posted to the page.
  void ThreadEnds(WPARAM code);
  // The download's end: the writer starts, or the update ends.
  void DownloadEnded();
  // Lets go of the handles of threads whose end has arrived.
  void CloseEndedThreads();
  // Lets go of the threads' handles; they are waited for only when the program ends
  // before their ends have arrived.
  void JoinThreads();

  CProgressCtrl m_progress;
  CShadeButtonST m_btnUpdate;
  CBrush m_whiteBrush;
  HANDLE m_hThreadDownload = nullptr;
  HANDLE m_hThreadWriter = nullptr;
  // The page's window goes away (or its window's close button was pressed): threads stop
  // at their next step, and no writer starts.
  std::atomic<int> m_bClosing{0};
  // Raised with m_bClosing: the image's download under way ends.
  plat::net::AbortFlag m_stopTransfers;
  // This page has set the main window's update mark.
  bool m_bStartedUpdate = false;
  // Threads started whose end has not arrived; the page's window their ends go to.
  std::atomic<int> m_threadsRunning{0};
  HWND m_hEndsTo = nullptr;
  // A start was asked while a writer still ended: it comes once that one has.
  bool m_bStartWhenEnded = false;
};
