// The main window's page buttons and help command: pages of the web site opened in the
// user's browser, logged in where the service hands out a login address; and the
// settings button, which needs the user's bound devices first. The browser gets only
// http and https addresses (the platform refuses anything else).
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/ui/OtherPrograms.h"
#include "platform/win/CodePage.h"

namespace {

// Milliseconds that the settings button waits for the bound-device list: 3000 gives the worker
// three seconds.
constexpr DWORD kBindInfoWaitMs = 3000;
// The calls that fill a PageAnswer pass its buffers without a length, so its sizes have to agree
// with what the service controls write.
constexpr int kMessageSize = 128;

// Ends without a slash, so each path appended to it has to begin with one.
std::string WebSite() { return "http://" + plat::WideToGbk(WebSiteHost()); }

void OpenPage(const std::string& gbkUrl) { CClientUtil::OpenUrlInBrowser(gbkUrl.c_str()); }

// The two buttons whose page address comes from GetDataAndActivityURL, with the fixed
// page they open without one.
struct PortalButton {
  // Logged as the whole format string, like fallbackLog, so neither may contain a percent sign;
  // openedLog takes exactly one %s, the address.
  const char* handler;
  // Passed to GetDataAndActivityURL to choose the page: 0 for health data, 3 for the assessment.
  // The activity button passes 1 itself.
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

// What the service answered for a page: its address (and a second one), its code and text.
struct PageAnswer {
  bool answered = false;
  // Starts at -1, which matches none of the codes the activity button tests for (0, 7777 and
  // 1111).
  int code = -1;
  // The address buffers are copied to and from m_szPageUrl and m_szHmsUrl with memcpy, sized by
  // the destination, so the sizes on both sides must stay equal.
  char url[128] = {};
  char second[128] = {};
  char message[kMessageSize] = {};
};

// Turns a null token into an empty string, because building a std::string from a null pointer is
// undefined. The worker then owns its copy, whatever happens to the login fields meanwhile.
std::string CopyOf(const char* text) { return text ? text : ""; }

// The service is asked from a worker, and the page opens once its answer has come: the
// window answers meanwhile, however long the service takes.
void AskForPage(CTrelm_NewDlg& w, std::function<void()> ask, std::function<void()> open) {
  // Work in ask should use only captured copies and the service controls; the window's address
  // fields are written in open, after the answer is complete.
  w.RunOffUiThread(std::move(ask), std::move(open));
}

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
  auto homePage = [] {
    OpenPage(WebSite());
    Log().Log(1, "打开Zolvi网首页【zolvi url为空】");
  };
  if (!m_LoginInfo.loggedIn) {
    homePage();
    return;
  }
  // Shared because both callbacks outlive this function: the first fills the answer, the second
  // reads it.
  auto answer = std::make_shared<PageAnswer>();
  // Seeded with the present second address, so a call that leaves that buffer alone does not erase
  // m_szHmsUrl when it is copied back.
  std::memcpy(answer->second, m_szHmsUrl, sizeof answer->second);
  AskForPage(
      *this,
      [this, answer, token = CopyOf(m_LoginInfo.accessToken), machine = m_MachineInfo] {
        answer->answered = m_ZolviPublicCtrl.GetAutoLoginUrls(token.c_str(), machine, kClientVersion, -1, answer->url,
                                                             answer->second, answer->message, &answer->code);
      },
      [this, answer, homePage] {
        // Copied before the result is tested, so a failed request also replaces the previous page
        // address, and the empty string then leads to the home page.
        std::memcpy(m_szPageUrl, answer->url, sizeof m_szPageUrl);
        std::memcpy(m_szHmsUrl, answer->second, sizeof m_szHmsUrl);
        if (!answer->answered || !m_szPageUrl[0]) return homePage();
        OpenPage(m_szPageUrl);
        Log().Log(1, "自动登录成功【zolvi url:%s】", m_szPageUrl);
      });
}

// The button is captured by reference and used after this function has returned, so it must have
// static lifetime, as the two constants above do.
static void OpenPortalButtonPage(CTrelm_NewDlg& w, const PortalButton& button) {
  Log().Log(1, button.handler);
  w.ResetIdleCounter();
  auto fixedPage = [&button] {
    OpenPage(WebSite() + button.fallbackPath);
    Log().Log(1, button.fallbackLog);
  };
  if (!w.m_LoginInfo.loggedIn) {
    fixedPage();
    return;
  }
  auto answer = std::make_shared<PageAnswer>();
  AskForPage(
      w,
      [&w, &button, answer, token = CopyOf(w.m_LoginInfo.accessToken), user = w.m_LoginInfo.userId] {
        answer->answered = w.m_ZolviPublicCtrl.GetDataAndActivityURL(token.c_str(), user, button.pageKind, answer->url,
                                                                     answer->message, answer->code);
      },
      [&w, &button, answer, fixedPage] {
        std::memcpy(w.m_szPageUrl, answer->url, sizeof w.m_szPageUrl);
        // Only the call's result and the address decide here; the service's code is not consulted,
        // unlike for the activity button.
        if (!answer->answered || !w.m_szPageUrl[0]) return fixedPage();
        OpenPage(w.m_szPageUrl);
        Log().Log(1, button.openedLog, w.m_szPageUrl);
      });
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
  auto answer = std::make_shared<PageAnswer>();
  AskForPage(
      *this,
      [this, answer, token = CopyOf(m_LoginInfo.accessToken), user = m_LoginInfo.userId] {
        answer->answered =
            m_ZolviPublicCtrl.GetDataAndActivityURL(token.c_str(), user, 1, answer->url, answer->message, answer->code);
      },
      [this, answer] {
        std::memcpy(m_szPageUrl, answer->url, sizeof m_szPageUrl);
        // Code 0 or 7777 with an address opens it. Code 1111 shows the notice and opens no page,
        // even if an address came too. Anything else, such as code 0 with an empty address, ends
        // at the home page.
        if (answer->answered && (answer->code == 0 || answer->code == 7777) && m_szPageUrl[0]) {
          OpenPage(m_szPageUrl);
          Log().Log(1, "自动登录成功【zolvi url:%s】", m_szPageUrl);
          return;
        }
        if (answer->answered && answer->code == 1111) {
          SendMessage(WM_MYMSG, UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(L"您未参加竞赛"));
          Log().Log(1, "用户未参加竞赛");
          return;
        }
        OpenPage(WebSite());
        Log().Log(1, "获取用户活动竞赛失败,打开Zolvi网首页【zolvi url为空】");
      });
}

void CTrelm_NewDlg::OnBnClickedButtonHelp() {
  Log().Log(1, "@OnBnClickedButtonHelp()");
  const std::string helpPage = WebSite() + "/NewZolvi/App/Help/index.php/Index/help";
  // Without a ready control there is no login to ask for, so the plain help page opens at once,
  // whatever the device type.
  if (m_ZolviControl.m_eState != CTRL_READY) {
    OpenPage(helpPage);
    return;
  }
  // A device of no kind the service knows: nothing opens.
  if (m_iDeviceType < 1 || m_iDeviceType > 6) return;
  auto answer = std::make_shared<PageAnswer>();
  AskForPage(
      *this,
      [this, answer, kind = m_iDeviceType, token = CopyOf(m_szAccessToken), machine = m_MachineInfo] {
        const char* page = "2";
        char* url = answer->url;
        // The range check above leaves 1 to 6, so the default branch serves only type 6. The kind
        // was copied at the click, so a device change during the request cannot switch the control
        // asked.
        switch (kind) {
          case 1:
          case 2: answer->answered = m_ZolviControl.AutoLogOn(token.c_str(), machine, page, url, answer->message, answer->code); break;
          case 3:
          case 4:
            answer->answered =
                m_ZolviBloodCtrl.BloodAutoLogOn(token.c_str(), machine, page, url, answer->message, answer->code);
            break;
          case 5:
            answer->answered =
                m_ZolviGloCtrl.R_GlucoseAutoLogOn(token.c_str(), machine, page, url, answer->message, answer->code);
            break;
          default:
            answer->answered =
                m_ZolviWeightCtrl.WeightAutoLogOn(token.c_str(), machine, page, url, answer->message, answer->code);
            break;
        }
      },
      [answer, helpPage] { OpenPage(answer->answered && answer->url[0] ? std::string(answer->url) : helpPage); });
}

void CTrelm_NewDlg::OpenPageAfterUpload() {
  // Uses the second address kept from an earlier answer, such as the home button's; while it is
  // empty, nothing opens.
  if ((m_iDeviceType == 1 || m_iDeviceType == 2) && m_szHmsUrl[0]) {
    OpenPage(m_szHmsUrl);
    Log().Log(1, "自动登录成功，跳转网页【zolvi url:%s】", m_szHmsUrl);
  }
}

void CTrelm_NewDlg::OnBnClickedButtonSetting() {
  Log().Log(1, "@OnBnClickedButtonSetting()");
  const bool pedometer = m_iDeviceType == 1 || m_iDeviceType == 2;
  // A notice that is already open suppresses the reconnect and no-device notices below, and the
  // click carries on past those checks.
  const bool noticeOpen = plat::ui::FindOwnWindow(kNoticeTitle) != nullptr;
  // The login state is read from the link's caption, so changing that text changes which branch
  // runs here.
  if (LoginLinkText() == L"登录") {
    if (pedometer) {
      Log().Log(1, "用户未登录，弹出登录框");
      if (!ShowLoginDialog(0)) return;
      // A login that leaves the user id at 0 goes to binding instead of the settings.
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
  // A Bluetooth device needs both a port and a live connection. Any other device needs just one of
  // port or HID, so an HID device with an empty port counts as present.
  const bool devicePresent = m_IsBlueBoothDevice ? (!theApp.g_GixPort.IsEmpty() && theApp.m_bBlueToothConnected)
                                                 : (!theApp.g_GixPort.IsEmpty() || m_bIsZolviHidDevice);
  if (!devicePresent && !plat::ui::FindOwnWindow(kNoticeTitle)) {
    ShowNoticeString(119, 0, 0);
    return;
  }
  switch (m_ZolviControl.m_eState) {
    case CTRL_IDLE:
    case CTRL_READY: {
      // One list at a time: a click while it comes changes nothing.
      if (m_bWaitingBindInfo) return;
      m_vecBindInfo.clear();
      // Set before the worker starts, so that even a very quick finish finds the wait open; a
      // failed start takes it back, or later clicks would be ignored.
      m_bWaitingBindInfo = true;
      if (!StartWorker(Worker::GetAllBindInfo)) {
        m_bWaitingBindInfo = false;
        Log().Log(1, "ThreadGetAllBindInfo 线程创建失败！");
        return;
      }
      // The settings open once the list has come (the worker's end) or the wait for it is
      // over (the timer), whichever is first; the window answers meanwhile.
      m_iBindInfoForRemovals = m_iDeviceRemovals.load();
      // The removal count noted just above lets the later step notice a device unplugged during
      // the wait.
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
  // The worker's end and the timer can both arrive here; the first clears the flag and the second
  // returns, so one click opens the settings at most once.
  if (!m_bWaitingBindInfo) return;
  m_bWaitingBindInfo = false;
  // A window timer repeats until it is killed.
  KillTimer(kTimerBindInfo);
  // The device went meanwhile: there is nothing to set.
  if (Stopping() || m_iDeviceRemovals.load() != m_iBindInfoForRemovals) return;
  int pages = 0;
  switch (m_iDeviceType) {
    case 1: {
      // The click checks the owner only after a login it asked for itself, so types 1 and 2 are
      // checked here on every path.
      if (!CheckDeviceOwner()) return;
      const int type = static_cast<int>(m_GixAllData.m_iGixType);
      // Type 1 gives pages 1, type 5 or 8 gives pages 2, and type 7 or anything above 9 opens no
      // settings.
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
