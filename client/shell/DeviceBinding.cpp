// Binding the connected pedometer to the logged-in account, and the owner checks around
// it. The bind runs on the pre-upload thread or, asked for by the UI thread, on a road
// worker of its own (the service may keep its answer for long); questions are notices run
// modally on the calling thread, results are 1275 codes (1280 bind query again, 1291 not
// bound, 1537 a notice with the service's text).
#include <cstring>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "Trelm_NewDlg.h"
#include "WorkerThreads.h"
#include "platform/ui/OtherPrograms.h"

namespace {

constexpr int kBindByMobile = 1;

// The service's answer code of a bind call; -2 when the call got no answer.
constexpr int kNoAnswer = -2;

}  // namespace

bool CTrelm_NewDlg::BindDeviceToUser() {
  std::wstring mobile(CClientUtil::AnsiToCString(m_LoginInfo.mobile).GetString());
  std::wstring name(CClientUtil::AnsiToCString(m_LoginInfo.userName).GetString());
  char message[128] = {};
  GixAllData& block = m_GixAllData;
  auto bind = [&](const char* bindType) {
    int code = -1;
    std::memset(message, 0, sizeof message);
    std::string type = bindType ? bindType : "";
    if (!m_ZolviControl.BindUsr(mobile.data(), name.data(), m_MachineInfo, block.m_InitInfo, block.m_szWarrantyDate,
                                bindType ? type.data() : nullptr, kBindByMobile, message, code))
      return kNoAnswer;
    return code;
  };
  auto notBound = [&](const CString& text) {
    SendMessage(WM_MYMSG, UM_SHOW_NOTICE, reinterpret_cast<LPARAM>(text.GetString()));
    PostMessage(WM_MYMSG, UM_NOT_BOUND, 0);
    return false;
  };
  auto busy = [&]() {
    CString text;
    AfxLoadString(112, text);
    return notBound(text);
  };
  auto bound = [&]() {
    PostMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
    return true;
  };
  // The service's question on how the device's records join the account's; the bind it
  // leads to may be refused like any other.
  auto overlap = [&]() {
    const bool yes = ShowNotice(CClientUtil::AnsiToCString(message), 3, 1) == 1;
    const int answer = bind(yes ? "overlap" : "no_overlap");
    if (answer == kNoAnswer) return busy();
    if (answer == 0) return bound();
    return notBound(CClientUtil::AnsiToCString(message));
  };

  const int code = bind(nullptr);
  if (code == kNoAnswer) return busy();
  if (code == 0) return bound();
  if (code == 3011) return overlap();
  if (code != 3010) return notBound(CClientUtil::AnsiToCString(message));
  // 3010: the account has another device; the user may bring the old one instead.
  if (ShowNotice(CClientUtil::AnsiToCString(message), 3, 1) == 1) {
    CString text;
    AfxLoadString(120, text);
    return notBound(text);
  }
  const int again = bind("no_upload");
  if (again == 0) return bound();
  if (again == 3011) return overlap();
  return busy();
}

bool CTrelm_NewDlg::CheckDeviceOwner() {
  const int bound = m_GixAllData.m_BindQueryInfo.userid;
  if (bound == m_LoginInfo.userId) return true;
  if (!ShowLoginDialog(1)) return false;
  if (bound == m_LoginInfo.userId) return true;
  if (!plat::ui::FindOwnWindow(kNoticeTitle)) ShowNotice(L"当前设备不属于你，请登录正确的账号", 0, 0);
  return false;
}

void CTrelm_NewDlg::AskBindAfterLogin() {
  Log().Log(1, "登录状态下，设备未绑定emptyGixBindAfterLogin");
  if (ShowNotice(L"是否绑定当前账号？", 3, 1) == 1) {
    m_ZolviControl.ChangeState(CTRL_REGISTERING);
    // The window answers while the service is asked; the outcome comes as the worker's codes.
    if (!StartRoadWorker(Worker::BindDevice)) Log().Log(1, "CreateThread() Of ThreadBindDevice Failed!");
    return;
  }
  PostMessage(WM_MYMSG, UM_NOT_BOUND, 0);
  Log().Log(3, "不绑定当前设备");
}

DWORD ThreadBindDevice(LPVOID window) {
  static_cast<CTrelm_NewDlg*>(window)->BindDeviceToUser();
  return 0;
}
