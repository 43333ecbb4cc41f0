#pragma once
// The updater's hidden dialog and the update flow it runs. The flow waits for the server,
// for another download program to end and for the client: it runs on a worker, which
// shares only the dialog's download folder (set before it starts) and posts its end (the
// program's exit code) to the dialog, which ends the program.
#include <string>

#include "platform/ui/AfxDialog.h"
#include "platform/win/Windows.h"

constexpr UINT kClientMessage = WM_USER + 251;  // 1275
constexpr WPARAM kCodePackageDownloaded = 1525;
constexpr WPARAM kCodeShowYourself = 1528;
constexpr const wchar_t* kClientWindowTitle = L"Zolvi网数据上传工具";
constexpr const char* kUpdaterVersion = "6.5.3";
constexpr UINT kUpdateDialogTemplate = 102;
constexpr UINT kUpdateIcon = 128;

class CtrelmUpdateDlg : public CDialog {
 public:
  enum { IDD = kUpdateDialogTemplate };
  explicit CtrelmUpdateDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // Starts the update flow on its worker; its end ends the process with its exit code.
  afx_msg void OnBnClickedOk();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg LRESULT OnFlowEnded(WPARAM code, LPARAM);
  // The flow itself, on the calling thread: 0 once the download program runs, -1 otherwise.
  int RunUpdateFlow();

  static constexpr UINT WM_FLOW_ENDED = WM_APP + 0x41;

  std::wstring m_strDownloadDir;
  HICON m_hIcon = nullptr;

  DECLARE_MESSAGE_MAP()

 private:
  static DWORD ThreadUpdateFlow(LPVOID dialog);
  // The package into the download folder, tried a few times: 1 when it came.
  int DownloadPackage();
  void ClearDownloadFolder();
  HANDLE m_hFlowThread = nullptr;
};
