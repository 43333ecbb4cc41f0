#pragma once
// The application object: one static CWinApp-derived instance per program. The
// program's main calls AfxWinMain, which runs InitInstance, the message loop when it
// returns TRUE, and ExitInstance.
#include "platform/ui/AfxWnd.h"

class CWinApp {
 public:
  explicit CWinApp(LPCWSTR appName = nullptr);
  virtual ~CWinApp();
  CWinApp(const CWinApp&) = delete;
  CWinApp& operator=(const CWinApp&) = delete;

  virtual BOOL InitInstance() { return TRUE; }
  virtual int ExitInstance() { return m_exitCode; }
  virtual int Run();
  virtual BOOL PreTranslateMessage(MSG* msg) { return AfxPreTranslateMessage(msg); }
  virtual BOOL OnIdle(LONG) { return FALSE; }
  void SetRegistryKey(LPCWSTR key) { m_registryKey = key ? key : L""; }
  HICON LoadIcon(UINT id) const { return ::LoadIconW(nullptr, MAKEINTRESOURCEW(id)); }
  HICON LoadIcon(LPCWSTR name) const { return ::LoadIconW(nullptr, name); }
  HCURSOR LoadStandardCursor(LPCWSTR id) const { return ::LoadCursorW(nullptr, id); }
  HCURSOR LoadCursor(UINT id) const { return ::LoadCursorW(nullptr, MAKEINTRESOURCEW(id)); }
  void EnableControlContainer() {}

  CWnd* m_pMainWnd = nullptr;
  HINSTANCE m_hInstance = AfxGetInstanceHandle();
  LPCWSTR m_pszAppName = nullptr;
  int m_exitCode = 0;

 private:
  CString m_registryKey;
};

CWinApp* AfxGetApp();
// The calling thread's main window: the application's main window on the thread that
// runs the application, else the thread's own (set by AfxSetThreadMainWnd).
CWnd* AfxGetMainWnd();
void AfxSetThreadMainWnd(CWnd* wnd);
int AfxMessageBox(LPCWSTR text, UINT type = MB_OK, UINT help = 0);
// A text of the string table into out (emptied and false when the id is unknown).
BOOL AfxLoadString(UINT id, CString& out);
int AfxWinMain();
