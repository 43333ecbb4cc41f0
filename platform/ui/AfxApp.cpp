#include "platform/ui/AfxApp.h"

#include "platform/ui/Desktop.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/ui/Window.h"
#include "platform/win/SharedClock.h"
#include "platform/win/Termination.h"
#include "platform/win/UiThreadRule.h"

namespace {
// A program of ours answers at once (its listener thread does); the end waits no longer
// for one that does not.
constexpr DWORD kErrandsBoundMs = 1000;

CWinApp* g_app = nullptr;
DWORD g_appThread = 0;
thread_local CWnd* threadMainWnd = nullptr;
}  // namespace

CWinApp::CWinApp(LPCWSTR appName) : m_pszAppName(appName) { g_app = this; }

CWinApp::~CWinApp() {
  if (g_app == this) g_app = nullptr;
}

int CWinApp::Run() {
  MSG m;
  for (;;) {
    LONG idle = 0;
    while (!PeekMessageW(&m, nullptr, 0, 0, PM_NOREMOVE) && OnIdle(idle++)) {
    }
    if (!GetMessageW(&m, nullptr, 0, 0)) {
      m_exitCode = static_cast<int>(m.wParam);
      break;
    }
    if (!PreTranslateMessage(&m)) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
  }
  return ExitInstance();
}

CWinApp* AfxGetApp() { return g_app; }

CWnd* AfxGetMainWnd() {
  if (threadMainWnd) return threadMainWnd;
  if (g_app && GetCurrentThreadId() == g_appThread) return g_app->m_pMainWnd;
  return g_app && g_appThread == 0 ? g_app->m_pMainWnd : nullptr;
}

void AfxSetThreadMainWnd(CWnd* wnd) { threadMainWnd = wnd; }

int AfxMessageBox(LPCWSTR text, UINT type, UINT) {
  CWnd* main = AfxGetMainWnd();
  const wchar_t* title = g_app && g_app->m_pszAppName ? g_app->m_pszAppName : L"";
  return MessageBoxW(main ? main->m_hWnd : nullptr, text, title, type);
}

BOOL AfxLoadString(UINT id, CString& out) {
  auto text = plat::ui::ResourceString(id);
  out = text ? text->c_str() : L"";
  return text.has_value();
}

int AfxWinMain() {
  CWinApp* app = AfxGetApp();
  if (!app) return -1;
  g_appThread = GetCurrentThreadId();
  // The thread that runs the program's main loop is its UI thread: it never waits on
  // another program or thread (checked in test builds).
  const plat::rules::UiThreadMark uiThread;
  // Before the first wait: a test that drives this program may pace its clock.
  plat::FollowClockFromEnvironment();
  // A program whose display goes away has lost its user's session: it ends as at the
  // session's end, not as an orphan that holds its single-instance name.
  plat::ui::OnDisplayLost(plat::RequestTermination);
  plat::ui::RegisterBuiltInClasses();
  const int code = app->InitInstance() ? app->Run() : app->ExitInstance();
  // What the program asked of other programs' windows reaches them before it ends (each
  // within its own bound of an answer).
  const plat::rules::AllowBlocking end(plat::rules::AllowedWait::ProgramEnd);
  plat::ui::FinishErrands(kErrandsBoundMs);
  return code;
}
