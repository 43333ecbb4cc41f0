// The main window's page buttons and help command: pages of the web site opened in the
// user's browser, logged in where the service hands out a login address; and the
// settings button, which needs the user's bound devices first. The browser gets only
// http and https addresses (the platform refuses anything else).
#include <cstring>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/win/CodePage.h"

namespace {

constexpr DWORD kBindInfoWaitMs = 3000;
constexpr int kMessageSize = 128;

std::string WebSite() { return "http://" + plat::WideToGbk(WebSiteHost()); }

void OpenPage(const std::string& gbkUrl) { CClientUtil::OpenUrlInBrowser(gbkUrl.c_str()); }

// The two buttons whose page address comes from GetDataAndActivityURL, with the fixed
// page they open without one.
struct PortalButton {
  const char* handler;
  int pageKind;
  const char* fallbackPath;
  const char* openedLog;
  const char* fallbackLog;
};
constexpr PortalButton kHealthData{"@OnBnClickedButtonData()", 0, "/NewZolvi/App/Meter/index.php/Health/detail",
                                   "用户健康管理页面自动登录成功【zolvi url:%s】", "打开用户健康管理页面【zolvi url为空】"};
constexpr PortalButton kAssessment{"@OnBnClickedButtonAssessment()", 3,
                                   "/NewZolvi/App/Meter/index.php/ExpertPlatform/manage",
                                   "用户咨询评估页面自动登录成功【zolvi url:%s】", "打开咨询评估页面【zolvi url为空】"};

}  // namespace

void CTrelm_NewDlg::OnPageButton(UINT id) {
  switch (id) {
    case 1004: OnBnClickedButtonHome(); break;
    case 1006: OnBnClickedButtonSetting(); break;
    case 1007: OnBnClickedButtonUpload(); break;
    case 1008: OnBnClickedButtonAssessment(); break;
    case 1281: OnBnClickedButtonData(); break;
    case 1282: OnBnClickedButtonActivity(); break;
    default: break;
  }
}

void CTrelm_NewDlg::OpenHelpPage() { OnBnClickedButtonHelp(); }

void CTrelm_NewDlg::OnBnClickedButtonHome() {
  Log().Log(1, "@OnBnClickedButtonHome()");
  ResetIdleCounter();
  if (m_LoginInfo.loggedIn) {
    std::memset(m_szPageUrl, 0, sizeof m_szPageUrl);
    char message[kMessageSize] = {};
    int code = -1;
    const int belong = -1;
    if (m_ZolviPublicCtrl.GetAutoLoginUrls(m_LoginInfo.accessToken, m_MachineInfo, kClientVersion, belong, m_szPageUrl,
                                           m_szHmsUrl, message, &code) &&
        m_szPageUrl[0]) {
      OpenPage(m_szPageUrl);
      Log().Log(1, "自动登录成功【zolvi url:%s】", m_szPageUrl);
      return;
    }
  }
  OpenPage(WebSite());
  Log().Log(1, "打开Zolvi网首页【zolvi url为空】");
}

static void OpenPortalButtonPage(CTrelm_NewDlg& w, const PortalButton& button) {
  Log().Log(1, button.handler);
  w.ResetIdleCounter();
  if (w.m_LoginInfo.loggedIn) {
    std::memset(w.m_szPageUrl, 0, sizeof w.m_szPageUrl);
    char message[kMessageSize] = {};
    int code = -1;
    if (w.m_ZolviPublicCtrl.GetDataAndActivityURL(w.m_LoginInfo.accessToken, w.m_LoginInfo.userId, button.pageKind,
                                                  w.m_szPageUrl, message, code) &&
        w.m_szPageUrl[0]) {
      OpenPage(w.m_szPageUrl);
      Log().Log(1, button.openedLog, w.m_szPageUrl);
      return;
    }
  }
  OpenPage(WebSite() + button.fallbackPath);
  Log().Log(1, button.fallbackLog);
}

void CTrelm_NewDlg::OnBnClickedButtonData() { OpenPortalButtonPage(*this, kHealthData); }

void CTrelm_NewDlg::OnBnClickedButtonAssessment() { OpenPortalButtonPage(*this, kAssessment); }

void CTrelm_NewDlg::OnBnClickedButtonActivity() {
  Log().Log(1, "@OnBnClickedButtonActivity()");
  ResetIdleCounter();
  if (!m_LoginInfo.loggedIn) {
    OpenPage(WebSite());
    Log().Log(1, "打开Zolvi网首页【zolvi url为空】");
    return;
  }
  std::memset(m_szPageUrl, 0, sizeof m_szPageUrl);
  char message[kMessageSize] = {};
  int code = -1;
  const bool answered =
      m_ZolviPublicCtrl.GetDataAndActivityURL(m_LoginInfo.accessToken, m_LoginInfo.userId, 1, m_szPageUrl, message, code);
  if (answered && (code == 0 || code == 7777) && m_szPageUrl[0]) {
    OpenPage(m_szPageUrl);
    Log().Log(1, "自动登录成功【zolvi url:%s】", m_szPageUrl);
    return;
  }
  if (answered && code == 1111) {
    SendMessage(WM_MYMSG, UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(L"您未参加竞赛"));
    Log().Log(1, "用户未参加竞赛");
    return;
  }
  OpenPage(WebSite());
  Log().Log(1, "获取用户活动竞赛失败,打开Zolvi网首页【zolvi url为空】");
}

void CTrelm_NewDlg::OnBnClickedButtonHelp() {
  Log().Log(1, "@OnBnClickedButtonHelp()");
  std::string address = WebSite() + "/NewZolvi/App/Help/index.php/Index/help";
  if (m_ZolviControl.m_eState == CTRL_READY) {
    char url[128] = {};
    char message[kMessageSize] = {};
    int code = 0;
    const char* page = "2";
    bool ok = false;
    switch (m_iDeviceType) {
      case 1:
      case 2: ok = m_ZolviControl.AutoLogOn(m_szAccessToken, m_MachineInfo, page, url, message, code); break;
      case 3:
      case 4: ok = m_ZolviBloodCtrl.BloodAutoLogOn(m_szAccessToken, m_MachineInfo, page, url, message, code); break;
      case 5: ok = m_ZolviGloCtrl.R_GlucoseAutoLogOn(m_szAccessToken, m_MachineInfo, page, url, message, code); break;
      case 6: ok = m_ZolviWeightCtrl.WeightAutoLogOn(m_szAccessToken, m_MachineInfo, page, url, message, code); break;
      default: return;
    }
    if (ok && url[0]) address = url;
  }
  OpenPage(address);
}

void CTrelm_NewDlg::OpenPageAfterUpload() {
  if ((m_iDeviceType == 1 || m_iDeviceType == 2) && m_szHmsUrl[0]) {
    OpenPage(m_szHmsUrl);
    Log().Log(1, "自动登录成功，跳转网页【zolvi url:%s】", m_szHmsUrl);
  }
}

void CTrelm_NewDlg::OnBnClickedButtonSetting() {
  Log().Log(1, "@OnBnClickedButtonSetting()");
  const bool pedometer = m_iDeviceType == 1 || m_iDeviceType == 2;
  const bool noticeOpen = ::FindWindowW(nullptr, kNoticeTitle) != nullptr;
  if (LoginLinkText() == L"登录") {
    if (pedometer) {
      Log().Log(1, "用户未登录，弹出登录框");
      if (!ShowLoginDialog(0)) return;
      if (m_iUserId == 0) {
        AskBindAfterLogin();
        return;
      }
      if (!CheckDeviceOwner()) return;
    } else if (!noticeOpen) {
      ShowNotice(L"请重新连接设备", 0, 0);
      return;
    }
  }
  ResetIdleCounter();
  const bool devicePresent = m_IsBlueBoothDevice ? (!theApp.g_GixPort.IsEmpty() && theApp.m_bBlueToothConnected)
                                                 : (!theApp.g_GixPort.IsEmpty() || m_bIsZolviHidDevice);
  if (!devicePresent && !::FindWindowW(nullptr, kNoticeTitle)) {
    ShowNoticeString(119, 0, 0);
    return;
  }
  switch (m_ZolviControl.m_eState) {
    case CTRL_IDLE:
    case CTRL_READY: {
      // One list at a time: a click while it comes changes nothing.
      if (m_bWaitingBindInfo) return;
      m_vecBindInfo.clear();
      m_bWaitingBindInfo = true;
      if (!StartWorker(Worker::GetAllBindInfo)) {
        m_bWaitingBindInfo = false;
        Log().Log(1, "ThreadGetAllBindInfo 线程创建失败！");
        return;
      }
      // The settings open once the list has come (the worker's end) or the wait for it is
      // over (the timer), whichever is first; the window answers meanwhile.
      m_iBindInfoForRemovals = m_iDeviceRemovals.load();
      SetTimer(kTimerBindInfo, kBindInfoWaitMs, nullptr);
      return;
    }
    case CTRL_NO_USER:
      if (pedometer) {
        Log().Log(1, "用户未登录，弹出登录框");
        AskBindAfterLogin();
        return;
      }
      RunSettingsDialog(0, 0);
      return;
    default:
      return;
  }
}

void CTrelm_NewDlg::OpenSettingsAfterBindInfo() {
  if (!m_bWaitingBindInfo) return;
  m_bWaitingBindInfo = false;
  KillTimer(kTimerBindInfo);
  // The device went meanwhile: there is nothing to set.
  if (Stopping() || m_iDeviceRemovals.load() != m_iBindInfoForRemovals) return;
  int pages = 0;
  switch (m_iDeviceType) {
    case 1: {
      if (!CheckDeviceOwner()) return;
      const int type = static_cast<int>(m_GixAllData.m_iGixType);
      if (type == 0 || type == 1) pages = 1;
      else if ((type >= 2 && type <= 6) || type == 8 || type == 9) pages = 2;
      else return;
      break;
    }
    case 2:
      if (!CheckDeviceOwner()) return;
      pages = 3;
      break;
    case 3: pages = 4; break;
    case 4: pages = 5; break;
    case 5: pages = 6; break;
    case 6: pages = 7; break;
    default: return;
  }
  RunSettingsDialog(pages, 0);
}
