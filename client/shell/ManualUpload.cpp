// The upload button: the pre-upload step again without unplugging the device, after the
// device is identified anew when the client is idle; and the choice of the bound user
// whose account a multi-user device's upload shows.
#include <algorithm>
#include <cstring>

#include "ClientMessages.h"
#include "CtrelmLogger.h"
#include "TopButtonDlg.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "ZolviSelectUserDlg.h"
#include "platform/ui/OtherPrograms.h"

namespace {

constexpr UINT kConnectDevice = 119;     // "请连接设备"
constexpr UINT kReadingNow = 121;        // "数据读取中，请稍候..."
constexpr UINT kPictureFound = 197;      // a device is there
constexpr UINT kPictureNoLink = 290;     // the adapter without a linked device
constexpr UINT kPictureScaleLink = 412;  // the adapter with a linked device
constexpr UINT kPictureOtherLink = 417;

bool NoticeOpen() { return plat::ui::FindOwnWindow(kNoticeTitle) != nullptr; }

bool IsRx442(const MachineInfo& info) { return std::strncmp(info.model, "RX442", sizeof info.model) == 0; }

// The link answer as the adapter's last use left it: this thread waits for no device.
bool AdapterLinked(CTrelm_NewDlg& w) { return w.BloodLinkAnswered() && !IsRx442(w.m_MachineInfo); }

void HideTopButton(CTrelm_NewDlg& w) { w.ShowDisconnectButton(false); }

// What the window does before any upload starts again: no blinking home button, the
// menu of a present device, and no account shown for a device without one.
void PrepareAgain(CTrelm_NewDlg& w) {
  w.StopHomeBlink();
  w.SendMessage(WM_MYMSG, UM_CHOOSE_MENU, 0);
  if (!IsPedometer(w)) w.LogOut();
}

// The identity read again on the serial port (worker); false when it does not come.
bool ReadSerialIdentity(CTrelm_NewDlg& w) {
  int port = theApp.g_iGixPortNum;
  return w.WithBloodObject([&](IBloodComOperation* o) { return o && o->GetMachineInfo(&port, &w.m_MachineInfo); });
}

// The upload button's read while the client is idle: the HID device found, or the
// serial one (worker).
CTrelm_NewDlg::IdentifiedAgain IdentifyForUpload(CTrelm_NewDlg& w) {
  using Outcome = CTrelm_NewDlg::IdentifiedAgain;
  if (w.m_bIsZolviHidDevice) {
    const int kind = w.m_HidDevicePath.hidKind;
    switch (w.ReadHidIdentity()) {
      case CTrelm_NewDlg::HidIdentity::Identified: return Outcome::Yes;
      case CTrelm_NewDlg::HidIdentity::ReadFailed:
        if (kind == 0) Log().Log(1, "Hid@GetMachineInfo失败。");
        w.ReportFromWorker(UM_IDENTIFY_ERROR);
        return Outcome::Failed;
      case CTrelm_NewDlg::HidIdentity::NoFactory:
      case CTrelm_NewDlg::HidIdentity::Unsupported:
        // Nothing to upload: the button works again at once.
        return Outcome::Nothing;
    }
  }
  if (!ReadSerialIdentity(w)) {
    Log().Log(1, "@GetMachineInfo失败。");
    w.ReportFromWorker(UM_IDENTIFY_ERROR);
    return Outcome::Failed;
  }
  if (!w.IsSerialNumberValid(w.m_MachineInfo)) {
    w.ReportFromWorker(UM_INVALID_SERIAL, -1);
    return Outcome::Failed;
  }
  if (std::strncmp(w.m_MachineInfo.model, "LN", 2) == 0) std::strcpy(w.m_MachineInfo.deviceKind, "GLUC");
  return Outcome::Yes;
}

}  // namespace

void CTrelm_NewDlg::IdentifyAgain(IdentifyAgainFor why) {
  m_identifyAgainFor = why;
  if (!StartRoadWorker(Worker::IdentifyAgain, true)) Log().Log(1, "CreateThread() Of ThreadIdentifyAgain Failed!");
}

DWORD ThreadIdentifyAgain(LPVOID window) {
  CTrelm_NewDlg& w = *static_cast<CTrelm_NewDlg*>(window);
  using Why = CTrelm_NewDlg::IdentifyAgainFor;
  using Outcome = CTrelm_NewDlg::IdentifiedAgain;
  const Why why = w.m_identifyAgainFor;
  Outcome outcome = Outcome::Failed;
  switch (why) {
    case Why::UploadWhileIdle:
      outcome = IdentifyForUpload(w);
      break;
    case Why::UploadGlucose:
      w.m_MachineInfo = MachineInfo{};
      w.HideProgress();
      outcome = ReadSerialIdentity(w) ? Outcome::Yes : Outcome::Failed;
      if (outcome == Outcome::Failed) {
        Log().Log(1, "@GetMachineInfo失败。");
        w.ReportFromWorker(UM_IDENTIFY_ERROR);
      }
      break;
    case Why::Retry:
      w.CreateBloodObject(3);
      outcome = ReadSerialIdentity(w) ? Outcome::Yes : Outcome::Failed;
      break;
  }
  // Before this worker's end: the pre-upload step it asks for starts once that has come.
  w.OnUiThread([&w, why, outcome] { w.IdentifiedAgainEnded(why, outcome); });
  return 0;
}

void CTrelm_NewDlg::IdentifiedAgainEnded(IdentifyAgainFor why, IdentifiedAgain outcome) {
  if (Stopping()) return;
  if (why == IdentifyAgainFor::Retry) {
    if (outcome == IdentifiedAgain::Yes) {
      // Identified again on the user's word: the road goes on for the device there now.
      if (!StartRoadWorker(Worker::PreDataUpload)) Log().Log(1, "CreateThread() Of ThreadPreDataUpload Failed!");
      ShowStatusPicture(197);
      m_bProgressShown = 1;
      SetProgressText(L"");
    }
    DropLink("UM_IDENTIFY_ERROR");
    return;
  }
  if (outcome == IdentifiedAgain::Nothing) ToIdle();
  if (outcome != IdentifiedAgain::Yes) return;
  if (why == IdentifyAgainFor::UploadWhileIdle) {
    if (DevicePresent()) ShowStatusPicture(kPictureFound);
    SetProgressText(L"");
    ShowProgress();
  }
  if (!StartRoadWorker(Worker::PreDataUpload)) Log().Log(1, "CreateThread() Of ThreadPreDataUpload Failed!");
}

void CTrelm_NewDlg::OnBnClickedButtonUpload() {
  Log().Log(1, "@OnBnClickedButtonUpload()");
  ResetIdleCounter();
  const bool present = m_IsBlueBoothDevice ? (!theApp.g_GixPort.IsEmpty() && theApp.m_bBlueToothConnected)
                                           : (!theApp.g_GixPort.IsEmpty() || m_bIsZolviHidDevice);
  if (!present) {
    // The adapter's device the user let go is linked again at the scan's next pass.
    if (m_IsBlueBoothDevice && ForgetReleasedBlueTooth()) return;
    if (!NoticeOpen()) ShowNoticeString(kConnectDevice, 0, 0);
    return;
  }
  if (m_bFirmwareUpdating) {
    Log().Log(1, "RX442——设置——软件升级");
    return;
  }
  switch (m_ZolviControl.m_eState) {
    case CTRL_IDLE:
      PrepareAgain(*this);
      if (m_IsBlueBoothDevice) {
        ShowStatusPicture(AdapterLinked(*this) ? kPictureScaleLink : kPictureNoLink);
        HideTopButton(*this);
        break;
      }
      m_ZolviControl.ChangeState(CTRL_DEVICE_DISTINGUISH);
      m_MachineInfo = MachineInfo{};
      m_bIsZolviHidDevice = 0;
      if (ScanForHidDevice()) m_bIsZolviHidDevice = 1;
      // The device is asked who it is by a worker; its end goes on (IdentifiedAgainEnded).
      IdentifyAgain(IdentifyAgainFor::UploadWhileIdle);
      return;
    case CTRL_READY:
    case CTRL_NO_USER:
      m_ZolviControl.ChangeState(CTRL_DEVICE_DISTINGUISH);
      ClosePopupWindows();
      PrepareAgain(*this);
      if (m_IsBlueBoothDevice) {
        ShowStatusPicture(AdapterLinked(*this) ? (m_iDeviceType == 6 ? kPictureScaleLink : kPictureOtherLink)
                                               : kPictureNoLink);
        HideTopButton(*this);
      } else if (DevicePresent()) {
        ShowStatusPicture(kPictureFound);
      }
      SetProgressText(L"");
      ShowProgress();
      if (std::strncmp(m_MachineInfo.deviceKind, "GLUC", sizeof m_MachineInfo.deviceKind) == 0 && m_iGloLinkMode == 0 &&
          !m_bIsZolviHidDevice && !m_IsBlueBoothDevice) {
        IdentifyAgain(IdentifyAgainFor::UploadGlucose);
        return;
      }
      if (!StartRoadWorker(Worker::PreDataUpload, true)) Log().Log(1, "CreateThread() Of ThreadPreDataUpload Failed!");
      return;
    default:
      if (!NoticeOpen()) ShowNoticeString(kReadingNow, 0, 6);
      return;
  }
  SetProgressText(L"");
  ShowProgress();
  if (!StartRoadWorker(Worker::PreDataUpload, true)) Log().Log(1, "CreateThread() Of ThreadPreDataUpload Failed!");
}

int CTrelm_NewDlg::SelectBoundUser() {
  if (m_mapUsers.size() < 2) return m_mapUsers.empty() ? 1 : m_mapUsers.rbegin()->first;
  // Nicknames of the users 1 to the number of entries: all equal, one person.
  const int count = static_cast<int>(m_mapUsers.size());
  std::vector<std::string> names;
  for (int u = 1; u <= count; ++u) {
    const auto it = m_mapUsers.find(u);
    names.emplace_back(it == m_mapUsers.end() ? "" : std::string(it->second.nickname, strnlen(it->second.nickname, sizeof it->second.nickname)));
  }
  if (std::all_of(names.begin(), names.end(), [&](const std::string& n) { return n == names.front(); })) return 1;
  CString shown[4];
  for (int u = 1; u <= 4; ++u) {
    const auto it = m_mapUsers.find(u);
    if (it != m_mapUsers.end()) shown[u - 1] = CClientUtil::AnsiToCString(it->second.nickname);
  }
  const INT_PTR chosen = RunSelectUser(shown);
  // Only a user that is bound can be chosen; anything else keeps the first bound one.
  return m_mapUsers.count(static_cast<int>(chosen)) ? static_cast<int>(chosen) : m_mapUsers.begin()->first;
}

INT_PTR CTrelm_NewDlg::RunSelectUser(const CString (&names)[4]) {
  CZolviSelectUserDlg dialog(this, names[0], names[1], names[2], names[3]);
  return dialog.DoModal();
}

void CTrelm_NewDlg::ApplySelectedUser() {
  const int user = SelectBoundUser();
  const auto it = m_mapUsers.find(user);
  if (it == m_mapUsers.end()) return;
  const GixBindQueryInfo& bound = it->second;
  m_iUserId = bound.userid;
  std::strncpy(m_szAccessToken, bound.accessToken, sizeof m_szAccessToken - 1);
  m_szAccessToken[sizeof m_szAccessToken - 1] = '\0';
  // The page buttons log in with the login record: it names this user now.
  m_LoginInfo = UserLoginInfo{};
  std::memcpy(m_LoginInfo.accessToken, m_szAccessToken, sizeof m_LoginInfo.accessToken);
  std::strncpy(m_LoginInfo.userName, bound.nickname, sizeof m_LoginInfo.userName - 1);
  m_LoginInfo.userName[sizeof m_LoginInfo.userName - 1] = '\0';
  m_LoginInfo.userId = bound.userid;
  m_LoginInfo.loggedIn = 1;
  CString greeting = CString(L"你好，") + CClientUtil::AnsiToCString(bound.nickname);
  if (greeting.GetLength() > 1024) greeting = greeting.Left(1024);
  {
    std::lock_guard lock(m_captionLock);
    m_strLoginText = L"退出";
  }
  UpDateUserInfo(greeting);
}
