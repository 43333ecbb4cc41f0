// The account page's talks with the service, on the page's worker: the code request for
// a mobile number and the registration or binding of the connected device, one service
// call per device kind. Everything the page shows goes to it by message 1125, sent, so
// notices and questions run on the UI thread while the worker waits.
#include <cstring>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "ClientUtil.h"
#include "CtrelmLogger.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviRegisterDlgNew.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

using namespace regform;

namespace {

// One request's buffers: the service fills the message and the result code.
struct Reply {
  char message[256] = {};
  // Starts at -1 so that a code the service left untouched cannot read as 0, which means success.
  int code = -1;
};

// Texts the service client takes as writable wide buffers, whole: the page's fields
// hold no more than the service takes (kAccountTextBytes), and all of it goes.
struct WideText {
  // Copies the text and adds the terminator, so the service may write into the buffer without
  // touching the CString. The pointer handed out by the conversion is good for as long as this
  // object lives, which is why callers keep it in a named local across the service call.
  explicit WideText(const CString& text) : buffer(text.GetString(), text.GetString() + text.GetLength()) {
    buffer.push_back(L'\0');
  }
  std::vector<wchar_t> buffer;
  operator wchar_t*() { return buffer.data(); }
};

CTrelm_NewDlg& Main(CZolviRegisterDlgNew& page) { return *page.m_pMainDlg; }

}  // namespace

CString CZolviRegisterDlgNew::Message(const char* ansi) const { return CClientUtil::AnsiToCString(ansi); }

// Called after a request got no answer. True means the five seconds passed with the busy flag
// still set and no stop asked, so another attempt may follow; false means give up. From attempt 2
// on the flag is cleared first, so the wait finds it at 0 and the result is false. Callers that
// make a single attempt pass 0 and drop the result: they use just the notice and the wait.
bool CZolviRegisterDlgNew::Retry(int attempt) {
  if (attempt == 0) PostToPage(1);
  if (attempt >= 2) {
    PostToPage(2);
    g_bRegisterBusy = 0;
  }
  // Five seconds for the request under way to end, looked at every 50 ms.
  for (const plat::PollWindow wait(5000, 50); wait.Open(); wait.Pause())
    if (g_bRegisterBusy == 0 || m_pWorker->StopRequested()) return false;
  return true;
}

// Carries out a Refusal in a fixed order: notice, labels, reset of the account fields, emptied
// phone, and the focus codes last, so the focus is set once the fields have their final content. A
// list such as {10, 9, 10} is sent as three messages, and the last one decides where the user ends
// up.
void CZolviRegisterDlgNew::Refuse(const Refusal& refusal) {
  if (refusal.notice) TellPage(5, LoadText(refusal.notice));
  // The error mark is set along with the text, as the label's message counts as a name error.
  if (refusal.nameLabel) {
    m_bNickError = 1;
    SetControlText(IDC_NAME_MSG, LoadText(refusal.nameLabel));
  }
  if (refusal.codeLabel) SetControlText(IDC_CODE_MSG, LoadText(refusal.codeLabel));
  if (refusal.reset) ::SendMessageW(m_hWnd, UM_DIALOG_NOTIFY, 13, 0);
  if (refusal.emptyPhone) SetControlText(IDC_PHONE, CString());
  for (int code : refusal.focus) TellPage(code, CString());
}

// The common end of a successful registration or binding. SendMessage returns after the main
// window has handled the renewed query, so that message is dealt with before the settings window
// is asked to close.
void CZolviRegisterDlgNew::Succeeded() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  m_bDone = 1;
  main.m_ZolviControl.ChangeState(CTRL_IDLE);
  main.SendMessage(WM_MYMSG, UM_BIND_QUERY_AGAIN, 0);
  CloseSettingsWindow();
}

void CZolviRegisterDlgNew::SendCode() {
  CtrelmLogger& log = *CtrelmLogger::Instance();
  log.Log(1, "【RegistUsr】点击发送验证码");
  if (!DeviceKnown()) {
    TellPage(5, LoadText(kConnectDevice));
    return;
  }
  CTrelm_NewDlg& main = Main(*this);
  const CString name = ControlText(IDC_NAME);
  const CString phone = ControlText(IDC_PHONE);
  const std::string ansiName = plat::WideToGbk(std::wstring(name));
  const Refusal refusal = CheckSendCode(std::wstring(name), std::wstring(phone));
  // The name is logged before the refusal is acted on, so one with a forbidden character still
  // appears in the log, while an empty or too short one does not.
  if (refusal.notice != kNickEmpty && refusal.notice != kNickShort) {
    log.Log(1, "【RegistUsr】请求注册的用户名：%s", ansiName.c_str());
    log.Log(1, "【RegistUsr】请求注册的用户名长度=【%d】", static_cast<int>(ansiName.size()));
  }
  if (Refused(refusal)) return Refuse(refusal);

  main.m_ZolviControl.ChangeState(CTRL_REGISTERING);
  // These buffers must outlive the service call below, which gets pointers into them.
  WideText wideName(name), widePhone(phone);
  Reply reply;
  bool answered = false;
  const char* prefix = "【RegistUsr】";
  char blood[] = "2010/01/01", scale[] = "2014/07/05";
  // The same calls RegisterOrBind makes for a registration, here with null for code, province and
  // city, since the code is still to be requested.
  switch (main.m_iDeviceType) {
    case 1:
    case 2: {
      // A reference to the main window's data: the date written for an RX442 stays there after the
      // call.
      GixAllData& gix = main.m_GixAllData;
      if (std::strcmp(main.m_MachineInfo.model, "RX442") == 0)
        std::snprintf(gix.m_szWarrantyDate, sizeof gix.m_szWarrantyDate, "2011/05/05");
      answered = main.m_ZolviControl.RegistUsr(wideName, widePhone, nullptr, nullptr, nullptr, main.m_MachineInfo,
                                               gix.m_InitInfo, gix.m_szWarrantyDate, reply.message, reply.code);
      break;
    }
    case 3:
    case 4:
      prefix = "【BloodRegistUsr】";
      answered = main.m_ZolviBloodCtrl.BloodRegistUsr(wideName, widePhone, nullptr, nullptr, nullptr, 0,
                                                      main.m_MachineInfo, blood, reply.message, reply.code);
      break;
    case 6:
      prefix = "【WeightRegistUsr】";
      answered = main.m_ZolviWeightCtrl.WeightRegistUsr(wideName, widePhone, nullptr, nullptr, nullptr, m_iUser4,
                                                        main.m_MachineInfo, scale, reply.message, reply.code);
      break;
    case 5:
      prefix = "【GlocuseRegistUsr】";
      answered = main.m_ZolviGloCtrl.R_GloRegistUsr(wideName, widePhone, nullptr, nullptr, nullptr, main.m_MachineInfo,
                                                    blood, reply.message, reply.code);
      break;
    default: return;
  }
  // The page closed and ended the request: nothing more is told.
  if (m_pWorker->StopRequested()) return;
  // No second request is sent from here: Retry(0) gives the notice and waits, and the user has to
  // ask again.
  if (!answered) {
    Retry(0);
    return;
  }
  TellPage(3, CString());
  log.Log(1, (std::string(prefix) + "请求注册的用户名Base64：%s").c_str(), ansiName.c_str());
  log.Log(1, (std::string(prefix) + "请求注册的用户名Base64长度：%d").c_str(), static_cast<int>(ansiName.size()));
  if (reply.code == 0) {
    TellPage(8, Message(reply.message));
    ::SendMessageW(m_hWnd, UM_DIALOG_NOTIFY, 14, 0);  // countdown on, code field open
    TellPage(11, CString());
  } else if (reply.code == 3014) {
    // The service refused this very name, so it is kept for comparison, as NameLeft does with its
    // `rejected` argument. The label shows the same text as for forbidden characters.
    m_strRejectedNick = std::wstring(name);
    Refuse({0, kNickChars, 0, false, false, {9}});
  } else {
    TellPage(5, Message(reply.message));
  }
}

void CZolviRegisterDlgNew::RegisterOrBind() {
  if (!DeviceKnown()) {
    TellPage(5, LoadText(kConnectDevice));
    return;
  }
  CTrelm_NewDlg& main = Main(*this);
  // All fields are read once, before the check, so that the texts checked are the texts sent even
  // if the user types while the service call runs.
  const CString name = ControlText(IDC_NAME), phone = ControlText(IDC_PHONE), code = ControlText(IDC_CODE);
  const CString province = ControlText(IDC_PROVINCE), city = ControlText(IDC_CITY);
  const Refusal refusal =
      CheckSubmit(m_iMode, main.m_iDeviceType, std::wstring(name), std::wstring(phone), std::wstring(code),
                  std::wstring(LoadText(kNameHint)));
  if (Refused(refusal)) return Refuse(refusal);

  main.m_ZolviControl.ChangeState(CTRL_REGISTERING);
  WideText wName(name), wPhone(phone), wCode(code), wProvince(province), wCity(city);
  GixAllData& gix = main.m_GixAllData;
  const bool rx442 = std::strcmp(main.m_MachineInfo.model, "RX442") == 0;
  char glucoseDate[] = "2010/01/01", empty[] = "";
  char productionDate[64] = {};
  std::snprintf(productionDate, sizeof productionDate, "%s", main.m_MachineInfo.productionDate);
  Reply reply;
  // Reads `reply` at the moment it is called, so after a further bind it gives the newest answer's
  // text.
  const auto message = [&] { return Message(reply.message); };

  if (m_iMode == kRegister) {
    bool answered = false;
    // Stays -1 for the scale, whose refusals are shown below whatever this holds; each other
    // device kind sets its own code.
    int named = -1;  // the refusal the service names with its own message
    switch (main.m_iDeviceType) {
      case 1:
      case 2:
        if (rx442) std::snprintf(gix.m_szWarrantyDate, sizeof gix.m_szWarrantyDate, "2011/05/05");
        answered = main.m_ZolviControl.RegistUsr(wName, wPhone, wCode, wProvince, wCity, main.m_MachineInfo,
                                                 gix.m_InitInfo, gix.m_szWarrantyDate, reply.message, reply.code);
        named = 3002;
        break;
      case 3:
      case 4:
        // The user index counts from 0 on the page and from 1 in the call: m_iUser2 0 is sent as
        // 1.
        answered = main.m_ZolviBloodCtrl.BloodRegistUsr(wName, wPhone, wCode, wProvince, wCity, m_iUser2 + 1,
                                                        main.m_MachineInfo, productionDate, reply.message, reply.code);
        named = 3002;
        break;
      case 6:
        answered = main.m_ZolviWeightCtrl.WeightRegistUsr(wName, wPhone, wCode, wProvince, wCity, m_iUser4,
                                                          main.m_MachineInfo, productionDate, reply.message, reply.code);
        break;
      case 5:
        answered = main.m_ZolviGloCtrl.R_GloRegistUsr(wName, wPhone, wCode, wProvince, wCity, main.m_MachineInfo,
                                                      glucoseDate, reply.message, reply.code);
        named = 6001;
        break;
      default: return;
    }
    // Tested before the answer is looked at, so a page that is closing gets neither an error
    // notice nor a success.
    if (m_pWorker->StopRequested()) return;
    if (!answered) return void(TellPage(5, LoadText(kBusy)));
    if (reply.code == 0) return Succeeded();
    // The scale names every refusal itself.
    if (reply.code == named || main.m_iDeviceType == 6) {
      TellPage(5, message());
      TellPage(11, CString());
      return;
    }
    TellPage(5, LoadText(kBusy));
    return;
  }

  // Binding by phone (mode 2) is sent as kind 1, binding by password (mode 3) as kind 2.
  const int accountKind = m_iMode - 1;
  switch (main.m_iDeviceType) {
    case 1:
    case 2: {
      // One bind request, used for the first try and for the follow-ups that carry the user's
      // choice. The flag is null on the first try, then "no_upload", "overlap" or "no_overlap".
      // These are string literals behind the const_cast, so BindUsr must not write to them.
      const auto bind = [&](const char* flag) {
        if (rx442) std::snprintf(gix.m_szWarrantyDate, sizeof gix.m_szWarrantyDate, "2011/05/05");
        // Clears the previous answer; without this an old code or message could pass for the new
        // one.
        reply = Reply{};
        return main.m_ZolviControl.BindUsr(wName, wPhone, main.m_MachineInfo, gix.m_InitInfo, gix.m_szWarrantyDate,
                                           const_cast<char*>(flag), accountKind, reply.message, reply.code);
      };
      bool answered = false;
      // Up to three tries. If none is answered while the busy flag stays set, Retry(0) and
      // Retry(1) each wait five seconds and return true, and Retry(2) returns false, which ends
      // the function.
      for (int attempt = 0; attempt < 3 && !answered; ++attempt) {
        answered = bind(nullptr);
        if (m_pWorker->StopRequested()) return;
        if (!answered && !Retry(attempt)) return;
      }
      if (!answered) return;
      // The account holds data already: what happens to it is the user's choice.
      // A question the closing page could not ask is no answer.
      const auto overlapQuestion = [&] {
        // The answer 1 sends "overlap", and any other answer sends "no_overlap". The stop test has
        // to come between question and request, or a closing page would count as a choice.
        const LRESULT keep = TellPage(7, message());
        if (m_pWorker->StopRequested()) return;
        if (!bind(keep == 1 ? "overlap" : "no_overlap")) return void(TellPage(5, LoadText(kBusy)));
        Succeeded();
      };
      switch (reply.code) {
        case 0: return Succeeded();
        case 3010: {
          const LRESULT answer = TellPage(7, message());
          if (m_pWorker->StopRequested()) return;
          // Answer 1 ends with the old-pedometer text, answer 0 goes on to bind without upload,
          // and any other answer leaves everything as it is.
          if (answer == 1) return void(TellPage(5, LoadText(kOldPedometer)));
          if (answer != 0) return;
          // The second bind may itself answer 3011, and then the overlap question follows with
          // that reply's text. So one binding can take three requests: null, "no_upload", and the
          // overlap choice.
          if (!bind("no_upload") || (reply.code != 0 && reply.code != 3011)) return void(TellPage(5, LoadText(kBusy)));
          if (reply.code == 0) return Succeeded();
          return overlapQuestion();
        }
        case 3011: return overlapQuestion();
        case 3012:
        case 3014:
        // This group differs from those below in what is cleared and where the focus goes: here
        // the account fields are reset and the code field is next, while 3016 empties just the
        // phone.
        case 3015: TellPage(5, message()); return Refuse({0, 0, 0, true, false, {11}});
        case 3016: TellPage(5, message()); return Refuse({0, 0, 0, false, true, {10}});
        case 3017: TellPage(5, message()); return Refuse({0, 0, 0, true, false, {9}});
        case 3003: TellPage(5, message()); return Refuse({0, 0, 0, true, false, {10}});
        case 3004: TellPage(5, message()); return;
        default: TellPage(5, LoadText(kBusy)); return;
      }
    }
    case 3:
    case 4: {
      TellPage(4, CString());
      const bool answered = main.m_ZolviBloodCtrl.BloodBindUsr(wName, wPhone, accountKind, main.m_MachineInfo,
                                                               m_iUser2 + 1, empty, reply.message, reply.code);
      if (m_pWorker->StopRequested()) return;
      // Unlike the pedometer's loop, a single attempt: Retry's result is dropped and the user has
      // to submit again.
      if (!answered) return void(Retry(0));
      TellPage(3, CString());
      switch (reply.code) {
        case 0: return Succeeded();
        // For these codes the service's own text is shown first, then the account fields are reset
        // and the focus returns to the name.
        case 3008: case 3009: case 3011: case 3014: case 3004: case 3007: case 9999:
          TellPage(5, message());
          return Refuse({0, 0, 0, true, false, {9}});
        case 3010: TellPage(5, message()); return Refuse({0, 0, 0, false, true, {10}});
        case 3003: TellPage(5, message()); return Refuse({0, 0, 0, true, false, {10}});
        default: return;
      }
    }
    case 6: {
      TellPage(4, CString());
      const bool answered = main.m_ZolviWeightCtrl.WeightBindUsr(wName, wPhone, accountKind, main.m_MachineInfo,
                                                                 m_iUser4, empty, reply.message, reply.code);
      if (m_pWorker->StopRequested()) return;
      if (!answered) return void(Retry(0));
      TellPage(3, CString());
      // The scale needs no table of codes: any non-zero one shows the service's text and resets
      // the account fields.
      if (reply.code == 0) return Succeeded();
      TellPage(5, message());
      return Refuse({0, 0, 0, true, false, {9}});
    }
    case 5: {
      const bool answered = main.m_ZolviGloCtrl.R_GlucoseBind(wName, wPhone, accountKind, main.m_MachineInfo, empty,
                                                              reply.message, reply.code);
      if (m_pWorker->StopRequested()) return;
      if (!answered) return void(Retry(0));
      TellPage(3, CString());
      if (reply.code == 0) return Succeeded();
      // 2002 is told with the page's own string, not the service's text.
      if (reply.code == 2002) {
        TellPage(5, LoadText(kNotVerified));
        return Refuse({0, 0, 0, true, false, {9}});
      }
      TellPage(5, message());
      // 2004 empties the phone field and leaves the name standing; the remaining codes reset the
      // account fields.
      if (reply.code == 2004) return Refuse({0, 0, 0, false, true, {10}});
      return Refuse({0, 0, 0, true, false, {9}});
    }
    default: return;
  }
}
