#pragma once
// The updater's hidden dialog and the update flow it runs.
#include <atomic>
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

// Set by the worker after its last attempt (release); read by the UI thread (acquire).
extern std::atomic<bool> g_bDownloadDone;

class CtrelmUpdateDlg : public CDialog {
 public:
  enum { IDD = kUpdateDialogTemplate };
  explicit CtrelmUpdateDlg(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  // The update flow; ends the process with its exit code.
  afx_msg void OnBnClickedOk();
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg HCURSOR OnQueryDragIcon();
  // The flow itself: 0 once the download program runs, -1 otherwise.
  int RunUpdateFlow();

  std::wstring m_strDownloadDir;
  HICON m_hIcon = nullptr;
  HANDLE m_pDownloadThread = nullptr;
  std::atomic<int> m_nDownloadResult{0};

  DECLARE_MESSAGE_MAP()

 private:
  static DWORD ThreadDownloadPackage(LPVOID dialog);
  void ClearDownloadFolder();
};
