// The main window object: construction, destruction, the run-time factories, the
// workers' start and end, and the steps the dispatcher shares.
#include "Trelm_NewDlg.h"

#include <algorithm>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "Shadow.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "ZolviTip.h"
#include "ZolviTransparentDlg.h"
#include "platform/ui/OtherPrograms.h"

// Builds and tears down what the main window owns, and holds small steps its other code calls. The
// device factories load a vendor library, look up its exported creator and keep the object it
// returns. Notices pass through ShowNotice, which first clears one with the same text and then
// blocks in a modal loop. Login state runs from the caption link through ShowLoginDialog, which
// logs out before it asks; the two caption strings are shared between threads under m_captionLock.
int g_iAdvertCount = 0;
int g_iAdvertFirst = 0;
int g_iAdvertCurrent = 1;

namespace {
constexpr UINT kIcon = 217;
using BloodFactory = IBloodComOperation* (*)(unsigned);
using GloFactory = IGloComOperation* (*)(int);
}  // namespace

CTrelm_NewDlg::CTrelm_NewDlg(CShadow* parent) : CDialog(IDD, parent), m_pShadow(parent) {
  m_hIcon = LoadIconW(AfxGetInstanceHandle(), MAKEINTRESOURCEW(kIcon));
  m_strHomePage = CString((L"http://" + WebSiteHost() + L"/NewZolvi/App/Home/").c_str());
  // The advert cache is written at run time, so it lives with the user's data.
  wchar_t appData[MAX_PATH] = {};
  // Without an application-data folder both advert paths stay empty.
  if (SHGetSpecialFolderPathW(nullptr, appData, CSIDL_APPDATA, TRUE)) {
    CString folder = CString(appData) + L"\\Trelm_New\\";
    m_strLinksFile = CStringA(plat::WideToGbk(static_cast<const wchar_t*>(folder + L"TheLinks.xml")).c_str());
    m_strPicturesDir = folder + L"CommercialPictures";
  }
  // IsUiThread compares against this id, so the object must be constructed on the thread that runs
  // the window.
  m_uiThread = GetCurrentThreadId();
  // Manual reset, initially clear: once set it stays set and releases every waiter, not just one.
  m_hStopEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

CTrelm_NewDlg::~CTrelm_NewDlg() {
  for (HMODULE* module : {&m_hBloodDll, &m_hGloDll, &m_hWeightDll}) {
    if (*module) FreeLibrary(*module);
    *module = nullptr;
  }
  for (CStatic* label : m_labels) {
    if (label->m_hWnd) label->DestroyWindow();
    delete label;
  }
  m_labels.clear();
  ReleaseAdvertPictures();
  UnregisterDeviceNotify();
  delete m_pTransparentDlg;
  m_pTransparentDlg = nullptr;
  delete m_pTopButtonDlg;
  m_pTopButtonDlg = nullptr;
  // Closing a handle does not end its thread. Workers use this object, so they must have finished
  // before the destructor runs.
  std::lock_guard lock(m_workersLock);
  for (HANDLE h : m_startedWorkers) CloseHandle(h);
  m_startedWorkers.clear();
  if (m_hStopEvent) CloseHandle(m_hStopEvent);
  m_hStopEvent = nullptr;
}

void CTrelm_NewDlg::ReleaseAdvertPictures() {
  for (HBITMAP& b : m_hAdvert) {
    if (b) DeleteObject(b);
    b = nullptr;
  }
}

// --- Run-time factories -----------------------------------------------------------

int CTrelm_NewDlg::CreateBloodObject(int model) {
  // The library deletes its last object when it makes the next: nobody may hold it.
  std::unique_lock lock(m_bloodLock);
  return MakeBloodObject(model);
}

// Returns 1 once the factory has been called, 0 when the library or its export is missing. The
// library is loaded once and kept; after a failed load the handle stays null, so the next call
// tries again. A failure leaves the previous object and its link answer as they were.
int CTrelm_NewDlg::MakeBloodObject(int model) {
  if (!m_hBloodDll) {
    m_hBloodDll = LoadLibraryW(L"SPHYG100.dll");
    if (!m_hBloodDll) return 0;
  }
  auto create = reinterpret_cast<BloodFactory>(GetProcAddress(m_hBloodDll, "DynamicCreateInstance"));
  if (!create) {
    CtrelmLogger::Instance()->Log(1, "获取SPHYG100.dll的CreateInstance失败");
    return 0;
  }
  m_pBloodComOperation = create(static_cast<unsigned>(model));
  // A new object holds no link answer: it has sent no link order.
  m_bBloodLinkAnswered = false;
  return 1;
}

// Loads before it frees, so the library stays mapped while the previous object still points into
// it: on a second call the count goes 1, 2, 1. If the export is missing, the previous object is
// kept.
int CTrelm_NewDlg::CreateGloObject(int model) {
  HMODULE module = LoadLibraryW(L"SUCRA100.dll");
  if (!module) return 0;
  // Each load takes a reference; the one kept before is given back.
  if (m_hGloDll) FreeLibrary(m_hGloDll);
  m_hGloDll = module;
  auto create = reinterpret_cast<GloFactory>(GetProcAddress(m_hGloDll, "DynamicCreateGloInstance"));
  if (!create) {
    CtrelmLogger::Instance()->Log(1, "获取SUCRA100.dll的CreateInstance失败");
    return 0;
  }
  m_pGloComOperation = create(model);
  return 1;
}

bool CTrelm_NewDlg::IsNetworkConnected() { return IsInternetReachable() || HasDefaultRoute(); }

// --- Shared steps ----------------------------------------------------------------

bool CTrelm_NewDlg::DevicePresent() const { return !theApp.g_GixPort.IsEmpty() || m_bIsZolviHidDevice; }

void CTrelm_NewDlg::ToIdle(bool withLog) {
  m_ZolviControl.ChangeState(CTRL_IDLE);
  if (withLog) CtrelmLogger::Instance()->Log(1, "客户端状态ZolviIdleState--- %d ", 0);
}

// A sent code returns only after the UI thread has handled it, so lp may point to the worker's
// locals. A posted code gives no such guarantee: its lp must not depend on the worker's stack.
void CTrelm_NewDlg::ReportFromWorker(WPARAM code, LPARAM lp) {
  if (code == UM_DATA_GET_FAILED || code == UM_IDENTIFY_ERROR)
    PostMessage(WM_MYMSG, code, lp);
  else
    SendMessage(WM_MYMSG, code, lp);
}

void CTrelm_NewDlg::DropLink(const char* name, bool testDevice) {
  if (testDevice && !m_IsBlueBoothDevice) return;
  // Tested before m_dropLinkFor is written, because a drop worker still under way may be reading
  // that string.
  if (WorkerEndPending(Worker::DropBlueTooth)) return;
  m_dropLinkFor = name;
  if (!StartWorker(Worker::DropBlueTooth)) CtrelmLogger::Instance()->Log(1, "CreateThread() Of ThreadDropBlueTooth Failed!");
}

void CTrelm_NewDlg::BringNoticeForward() {
  if (HWND notice = plat::ui::FindOwnWindow(kNoticeTitle)) ::SetForegroundWindow(notice);
}

namespace {

// A notice that says what a new one says goes: never two of one text at once. One of
// this thread's goes from the screen now (its modal loop, below the new one's, ends when
// that one has); another thread's is asked to close. Other programs' windows stay.
void CloseNoticesShowing(const CString& text) {
  for (HWND notice = plat::ui::FindOwnWindow(kNoticeTitle); notice;
       notice = ::FindWindowExW(nullptr, notice, nullptr, kNoticeTitle)) {
    const DWORD thread = ::GetWindowThreadProcessId(notice, nullptr);
    HWND label = ::GetDlgItem(notice, CZolviTip::IDC_TEXT);
    // A notice already ended is hidden but exists until its modal loop unwinds; the visibility
    // test keeps it from being ended twice.
    if (thread == 0 || !label || !::IsWindowVisible(notice)) continue;
    CString shown;
    AfxGetWindowText(label, shown);
    if (shown != text) continue;
    // MFC keeps its window maps per thread, so the object can be looked up only for a notice of
    // the calling thread.
    auto* tip =
        thread == GetCurrentThreadId() ? dynamic_cast<CZolviTip*>(CWnd::FromHandlePermanent(notice)) : nullptr;
    if (tip)
      tip->EndDialog(-1);
    else
      ::PostMessageW(notice, WM_CLOSE, 0, 0);
  }
}

}  // namespace

INT_PTR CTrelm_NewDlg::ShowNotice(const CString& text, int picture, int buttons, const CString& title) {
  // While the program ends, workers' reports get no notice: nobody would close it.
  if (m_bStopping) return 0;
  CloseNoticesShowing(text);
  CZolviTip tip(this, text, picture, buttons, WS_CHILD | WS_VISIBLE);
  if (!title.IsEmpty()) tip.SetTitle(title);
  return tip.DoModal();
}

INT_PTR CTrelm_NewDlg::ShowNoticeString(UINT stringId, int picture, int buttons, UINT titleId) {
  CString text, title;
  AfxLoadString(stringId, text);
  if (titleId) AfxLoadString(titleId, title);
  return ShowNotice(text, picture, buttons, title);
}

// --- Caption texts and login ---------------------------------------------------------

CString CTrelm_NewDlg::UserNameText() const {
  // The returned copy is made before the guard releases the lock, so the caller never reads the
  // shared string itself.
  std::lock_guard lock(m_captionLock);
  return m_strUserName;
}

CString CTrelm_NewDlg::LoginLinkText() const {
  std::lock_guard lock(m_captionLock);
  return m_strLoginText;
}

void CTrelm_NewDlg::UpDateUserInfo(const CString& text) {
  {
    std::lock_guard lock(m_captionLock);
    m_strUserName = text;
  }
  CtrelmLogger::Instance()->Log(1, "GBK@UpDateUserInfo()==UserName=【%s】",
                                plat::WideToGbk(static_cast<const wchar_t*>(text)).c_str());
  // With a null window handle InvalidateRect would redraw every window on the desktop, hence the
  // test.
  if (m_hWnd) ::InvalidateRect(m_hWnd, &m_rcHeader, FALSE);
}

// The login text is also the state OnLoginLinkClicked tests, so it must change together with the
// user. The inner block releases the lock before UpDateUserInfo takes it again.
void CTrelm_NewDlg::LogOut() {
  {
    std::lock_guard lock(m_captionLock);
    m_strLoginText = L"登录";
  }
  UpDateUserInfo(L"当前无用户");
  std::memset(m_szAccessToken, 0, sizeof m_szAccessToken);
  m_LoginInfo = UserLoginInfo{};
}

// Logging out first means a cancelled or failed dialog leaves nobody logged in. A dialog result of
// 0 is success; the name and token are then read from m_LoginInfo, which LogOut had cleared.
bool CTrelm_NewDlg::ShowLoginDialog(int mode) {
  auto* log = CtrelmLogger::Instance();
  LogOut();
  if (RunLoginDialog(mode) != 0) {
    PostMessage(WM_MYMSG, UM_LOGIN_FAILED, 0);
    log->Log(1, "未登录");
    return false;
  }
  CString greeting = CString(L"你好，") + CClientUtil::AnsiToCString(m_LoginInfo.userName);
  {
    std::lock_guard lock(m_captionLock);
    m_strLoginText = L"退出";
  }
  UpDateUserInfo(greeting);
  if (m_iDeviceType == 1 || m_iDeviceType == 2) {
    std::memset(m_szAccessToken, 0, sizeof m_szAccessToken);
    // Copies at most 63 bytes into the 64-byte buffer, so the zero from the memset always ends it:
    // a 70-character token is cut to 63. For other device types the token stays empty.
    std::memcpy(m_szAccessToken, m_LoginInfo.accessToken, std::min(sizeof m_szAccessToken - 1, std::strlen(m_LoginInfo.accessToken)));
  }
  log->Log(1, "用户%s登录成功", plat::WideToGbk(static_cast<const wchar_t*>(greeting)).c_str());
  return true;
}

bool CTrelm_NewDlg::OnLoginLinkClicked() {
  const CTRL_STATE state = m_ZolviControl.m_eState;
  // In any other state the click is swallowed, so the user cannot change in the middle of a
  // device's work.
  if (state != CTRL_IDLE && state != CTRL_READY && state != CTRL_NO_USER) return true;
  if (LoginLinkText() == L"登录") {
    ShowLoginDialog(0);
  } else {
    const wchar_t* question = L"确认退出登录？";
    // Sent rather than posted because the answer is needed here; only 1 logs out.
    if (SendMessage(WM_MYMSG, UM_ASK_QUESTION, reinterpret_cast<LPARAM>(question)) == 1) LogOut();
  }
  return true;
}

void CTrelm_NewDlg::SendAbnormalReport(const wchar_t* catchTime, const wchar_t* report, int userId,
                                       const wchar_t* userName) {
  if (!IsInternetReachable() && !HasDefaultRoute()) return;
  // The environment text is empty until the Windows version has been detected. The named string
  // keeps the buffer behind c_str() alive during the call below.
  std::wstring environment = theApp.m_pszWindowsText ? plat::GbkToWide(theApp.m_pszWindowsText) : L"";
  PostAbnormalReport(DataReportBody(userId, userName, report, environment.c_str(), catchTime));
}
