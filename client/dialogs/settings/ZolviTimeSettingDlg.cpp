/*
 * Sets a new time zone and clock on the connected device from a page of the settings window.
 * OnInitDialog has a worker ask the service for the time and keeps the zone list and the button
 * disabled until a posted message lets TakeServiceTime fill in the times. The minute timer and the
 * zone choices then move them on the UI thread. The button starts DoTimeAdjust on the same worker:
 * it gives the zone to the service first, then writes the device by its type, and CommonSuccess
 * stores the result and closes the window.
 */
#include "ZolviTimeSettingDlg.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>

#include "AppLook.h"
#include "ClientMessages.h"
#include "ClockRules.h"
#include "ClockSyncRules.h"
#include "CtrelmLogger.h"
#include "DialogStyle.h"
#include "PacketCompletion.h"
#include "TrelmApp.h"
#include "Trelm_NewDlg.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/Clock.h"

namespace {

// Entry i belongs to zone i - 12: -12 is entry 0, UTC entry 12 and +8 entry 20. The combo box is
// filled in this order too, and the page turns a selection into a zone with the same 12, so a
// moved or inserted entry would shift both.
constexpr const wchar_t* kZoneTexts[CZolviTimeSettingDlg::kZones] = {
    L"(UTC-12:00)国际日期变更线西",
    L"(UTC-11:00)萨摩亚群岛",
    L"(UTC-10:00)夏威夷",
    L"(UTC-09:00)阿拉斯加",
    L"(UTC-08:00)太平洋时间（美国和加拿大），下加利福尼亚州",
    L"(UTC-07:00)山地时间（美国和加拿大），亚利桑那，拉巴斯",
    L"(UTC-06:00)中美洲，墨西哥城",
    L"(UTC-05:00)东部时间（美国和加拿大），利马，基多",
    L"(UTC-04:00)圣地亚哥",
    L"(UTC-03:00)纽芬兰，巴西利亚，布宜诺斯艾利斯，格陵兰",
    L"(UTC-02:00)中大西洋",
    L"(UTC-01:00)亚速尔群岛",
    L"(UTC)都柏林，爱丁堡，里斯本，伦敦",
    L"(UTC+01:00)巴黎，柏林，罗马，维也纳，斯德哥尔摩，马德里",
    L"(UTC+02:00)开罗，雅典，索菲亚，耶路撒冷",
    L"(UTC+03:00)巴格达，科威特，莫斯科，圣彼得堡，德黑兰",
    L"(UTC+04:00)阿布扎比，马斯喀特，巴库",
    L"(UTC+05:00)伊斯兰堡",
    L"(UTC+06:00)阿斯塔纳",
    L"(UTC+07:00)曼谷，河内，雅加达",
    L"(UTC+08:00)北京，重庆，香港，乌鲁木齐",
    L"(UTC+09:00)东京，首尔，大阪",
    L"(UTC+10:00)关岛，莫尔兹比港，堪培拉，墨尔本，悉尼",
    L"(UTC+11:00)马加丹，所罗门群岛",
    L"(UTC+12:00)奥克兰，惠灵顿",
};

constexpr int kDefaultZone = 8;
// Eight hours in seconds, 8 * 3600, added to the service's time before it is shown as a wall
// clock.
constexpr std::int64_t kChinaOffset = 28800;
// String resource numbers, turned into the texts of the failure notices by LoadText.
constexpr UINT kTimeConnectDevice = 119, kTimeSettingFailed = 118, kGlucoseFailed = 147;
constexpr COLORREF kTimeLabelColour = RGB(124, 138, 150), kBlue = RGB(61, 158, 253), kTimeRed = RGB(255, 0, 0);

// The wall-clock time kept as seconds, as "%Y/%m/%d %H:%M:%S".
std::string WallClockText(std::int64_t time) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  // The seconds already hold the wall clock's shift, so they are broken down as UTC; localtime
  // would add the computer's own zone a second time. DoTimeAdjust cuts the result by position: the
  // date is the first 10 characters and the time starts at character 11.
  gmtime_r(&t, &tm);
  char text[64] = {};
  std::strftime(text, sizeof text, "%Y/%m/%d %H:%M:%S", &tm);
  return text;
}

// "y/m/d h:m:s" as a local calendar moment; none when the texts are no calendar time.
std::optional<std::int64_t> ReadMoment(const std::string& text) {
  int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
  // All six numbers must be read; a text that stops early, such as a date without a clock, gives
  // no moment.
  if (std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &y, &mo, &d, &h, &mi, &s) != 6) return std::nullopt;
  // Checked before mktime, which would accept month 13 and carry it into the next year instead of
  // refusing it. Second 60 is let through, as a calendar may hold a leap second.
  if (y < 1900 || mo < 1 || mo > 12 || d < 1 || d > 31 || h < 0 || h > 23 || mi < 0 || mi > 59 || s < 0 || s > 60)
    return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
  // Leaves it to the library to decide whether summer time holds at that moment.
  tm.tm_isdst = -1;
  const std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<std::int64_t>(t);
}

// True when one of the three codes stands anywhere in the firmware text. ClosePedometerRecords
// uses it to send types 2 to 4 down the serial save path instead of AccordingNumSetGix.
bool FirmwareHasOldSaveCode(const MachineInfo& info) {
  for (const char* code : {"0bd202", "0bd402", "0bd302"})
    if (std::strstr(info.firmwareVersion, code)) return true;
  return false;
}

}  // namespace

BEGIN_MESSAGE_MAP(CZolviTimeSettingDlg, CZolviSettingsPage)
  ON_BN_CLICKED(CZolviTimeSettingDlg::IDC_OK, &CZolviTimeSettingDlg::OnBnClickedOk)
  ON_CBN_SELCHANGE(CZolviTimeSettingDlg::IDC_ZONES, &CZolviTimeSettingDlg::OnZoneChosen)
  ON_WM_TIMER()
  ON_WM_CTLCOLOR()
  ON_MESSAGE(UM_DIALOG_NOTIFY, &CZolviTimeSettingDlg::OnDialogNotify)
END_MESSAGE_MAP()

CZolviTimeSettingDlg::CZolviTimeSettingDlg(CZolviSetAllDlg* window) : CZolviSettingsPage(IDD, window) {
  // One worker serves both jobs of the page, the question for the service's time at the opening
  // and the adjustment after the button.
  m_pWorker = std::make_unique<CPageWorker>(g_bTimeAdjustRunning, *this);
}

// The range check keeps the index within 0 to 24. A combo box without a selection gives -1, hence
// zone -13, and that must not reach the table.
const wchar_t* CZolviTimeSettingDlg::ZoneText(int zone) {
  return zone >= -12 && zone <= 12 ? kZoneTexts[zone + 12] : L"";
}

// Splits one formatted text by position, which counts on a four-digit year: "2023-11-15 06:13:22"
// gives 2023, 11 and 15 for the date and 06时13分 for the clock, the seconds dropped. The clock is
// assigned when exactly two colons are found; otherwise the caller's value stays as it was.
void CZolviTimeSettingDlg::FormatDateAndTime(std::int64_t time, CString& date, CString& clock) {
  const std::time_t t = static_cast<std::time_t>(time);
  std::tm tm{};
  gmtime_r(&t, &tm);
  wchar_t text[64] = {};
  std::wcsftime(text, 64, L"%Y-%m-%d %H:%M:%S", &tm);
  const CString whole = text;
  date.Format(L"%s年%s月%s日", static_cast<LPCWSTR>(whole.Mid(0, 4)), static_cast<LPCWSTR>(whole.Mid(5, 2)),
              static_cast<LPCWSTR>(whole.Mid(8, 2)));
  const CString part = whole.Mid(whole.Find(L' ') + 1);
  const int first = part.Find(L':'), second = part.Find(L':', first + 1);
  if (first > 0 && second > first && part.Find(L':', second + 1) < 0)
    clock = part.Left(first) + L"时" + part.Mid(first + 1, second - first - 1) + L"分";
}

void CZolviTimeSettingDlg::DoDataExchange(CDataExchange* dx) {
  CZolviSettingsPage::DoDataExchange(dx);
  DDX_Control(dx, IDC_ZONES, m_comboZones);
  DDX_Text(dx, IDC_ZONE_TEXT, m_strZoneText);
}

BOOL CZolviTimeSettingDlg::OnInitDialog() {
  // The base call comes first because it runs DoDataExchange, which attaches m_comboZones to its
  // control; the AddString calls below need that.
  CZolviSettingsPage::OnInitDialog();
  CTrelm_NewDlg& main = *m_pMainDlg;
  GixAllData& gix = main.m_GixAllData;
  const CAppLook& look = AppLook();
  SetWindowPos(nullptr, 0, 0, 380, 270, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  PlaceControl(IDC_HINT, 25, 8, 335, 25);
  PlaceControl(1051, 25, 51, 90, 23);
  PlaceControl(1013, 25, 75, 90, 23);
  PlaceControl(IDC_ZONE_TEXT, 120, 76, 240, 22);
  PlaceControl(1052, 25, 118, 90, 16);
  PlaceControl(1049, 25, 142, 90, 16);
  if (m_btnOk.SubclassDlgItem(IDC_OK, this)) {
    m_btnOk.MoveWindow(152, 196, 122, 33);
    ShadeDialogButton(m_btnOk, CShadeButtonST::SHS_DIAGSHADE, look.m_themeColor, RGB(255, 255, 255), RGB(255, 255, 255));
  }
  for (int id : {1013, 1051, 1049, 1052}) m_labels.Set(id, look.m_fontBody, kTimeLabelColour);

  for (int zone = -12; zone <= 12; ++zone) m_comboZones.AddString(ZoneText(zone));
  m_nTimeZone = gix.m_TimeZoneData.timezone;
  // A stored zone outside the table falls back to +8, so the selection below becomes 8 + 12 = 20
  // rather than an index the list doesn't have.
  if (m_nTimeZone < -12 || m_nTimeZone > 12) m_nTimeZone = kDefaultZone;
  m_comboZones.SetCurSel(m_nTimeZone + 12);
  m_nZoneIndex = m_comboZones.GetCurSel();
  m_strZoneText = ZoneText(m_nZoneIndex - 12);
  UpdateData(FALSE);

  // The service's time now is asked by the page's worker; the times show once it has
  // answered (TakeServiceTime), blank until then, and the zone and the button wait for
  // them: the time to write is made of them.
  const bool asking = m_pWorker->Start(
      [this, machine = main.m_MachineInfo, zoneText = std::string(gix.m_szTimeZoneText,
                                                                   strnlen(gix.m_szTimeZoneText, sizeof gix.m_szTimeZoneText))] {
        // Works on the copies captured above, so the worker doesn't read these records while the
        // UI thread may change them. The strnlen bound there covers a zone text that fills its
        // array without a terminator.
        AskServiceTime(machine, zoneText);
      },
      "获取服务器时间线程创建失败！");
  if (asking) {
    // Can't undo the enabling in TakeServiceTime: the worker's answer is a posted message, and
    // this thread handles it after OnInitDialog has returned.
    m_comboZones.EnableWindow(FALSE);
    if (m_btnOk.m_hWnd) m_btnOk.EnableWindow(FALSE);
  }
  if (!look.m_bIs96Dpi) {
    PlaceControl(IDC_DEVICE_DATE, 120, 51, 100, 22);
    PlaceControl(IDC_DEVICE_TIME, 276, 51, 80, 22);
    PlaceControl(IDC_NEW_DATE, 120, 117, 100, 20);
    PlaceControl(IDC_NEW_TIME, 276, 117, 80, 20);
  }
  // Without a worker the page goes on with the last time the service gave.
  if (asking)
    ShowTimes();
  else
    TakeServiceTime();

  const int userZone = gix.m_TimeZoneData.timezone;
  // A main window zone above 12 counts as no known zone and raises no warning. With 8 there and 9
  // stored for the user the flag is 1, which picks the first hint below and makes OnCtlColor draw
  // it red.
  m_bZoneDiffers = main.m_iTimeZone > 12 || main.m_iTimeZone == userZone ? 0 : 1;
  SetDlgItemText(IDC_HINT, m_bZoneDiffers ? L"设备时区与电脑时区不一致，请根据需要进行调整。"
                                           : L"系统根据电脑时区判定您的时区变化，请根据需要进行调整。");
  SetTimer(kMinuteTimer, kMinuteMs, nullptr);
  return TRUE;
}

void CZolviTimeSettingDlg::AskServiceTime(const MachineInfo& machine, const std::string& zoneText) {
  // An answer that is refused or has no time is no answer (the clock steps' rule).
  CTimeZoneData answer{};
  char message[128] = {};
  int code = -1;
  // Lies outside the -12 to 12 the page offers, so this question names none of its zones.
  const int noZone = 16;
  ServiceTime found;
  if (m_pMainDlg->m_ZolviControl.GetTimeZone(machine, noZone, zoneText.c_str(), answer, message, code) &&
      ReadTimeAnswer(code, answer.nowdate, &found.seconds) == TimeAnswer::Usable) {
    found.usable = true;
    // The moment of the answer on the program's millisecond clock, from which TakeServiceTime
    // works out how old the answer has become.
    found.stamp = answer.receivedAt;
  }
  // Stored whole before the message is posted, so the UI thread finds a finished result when it
  // handles the message.
  m_serviceTime = found;
  // Posted after a failure as well, because TakeServiceTime is what enables the zone list and the
  // button again.
  PostToPage(kServiceTimeCame);
}

void CZolviTimeSettingDlg::TakeServiceTime() {
  // The service's time now, or the last one it gave.
  ServiceTime time = m_serviceTime;
  const CTimeZoneData& last = m_pMainDlg->m_GixAllData.m_TimeZoneData;
  // The stored record carries no result code, so 0 is passed for it and its time text alone
  // decides whether it can be used.
  if (!time.usable && ReadTimeAnswer(0, last.nowdate, &time.seconds) == TimeAnswer::Usable) {
    // The main window's clock step keeps the time only of an answer it took.
    time.stamp = last.receivedAt;
    time.usable = true;
  }
  m_bServiceTime = time.usable;
  // Brings the answer up to now: 1700000000 seconds received 2500 ms ago give 1700000000 + 28800 +
  // 2 = 1700028802, shown as 2023-11-15, 06:13. Both clocks start equal and part when a zone is
  // chosen.
  if (m_bServiceTime)
    m_tNewTime = m_tDeviceTime =
        time.seconds + kChinaOffset +
        (static_cast<std::int64_t>(plat::ProgramMilliseconds()) - time.stamp) / 1000;
  else
    Log().Log(1, "@GetTimeZone 当前时间无法识别，时间不可校准");
  ShowTimes();
  // Enabled without a service time too; DoTimeAdjust then reports the failure instead of writing a
  // time.
  m_comboZones.EnableWindow(TRUE);
  if (m_btnOk.m_hWnd) m_btnOk.EnableWindow(TRUE);
}

void CZolviTimeSettingDlg::ShowTimes() {
  // No time to show: blank, rather than the start of the calendar.
  if (!m_bServiceTime) {
    for (int id : {IDC_NEW_DATE, IDC_NEW_TIME, IDC_DEVICE_DATE, IDC_DEVICE_TIME}) SetDlgItemText(id, L"");
    return;
  }
  CString date, clock;
  FormatDateAndTime(m_tNewTime, date, clock);
  SetDlgItemText(IDC_NEW_DATE, date);
  SetDlgItemText(IDC_NEW_TIME, clock);
  FormatDateAndTime(m_tDeviceTime, date, clock);
  SetDlgItemText(IDC_DEVICE_DATE, date);
  SetDlgItemText(IDC_DEVICE_TIME, clock);
}

void CZolviTimeSettingDlg::OnTimer(UINT_PTR id) {
  if (id != kMinuteTimer) {
    CZolviSettingsPage::OnTimer(id);
    return;
  }
  // Both clocks take the same step, so the distance made by the chosen zones stays. Ticks before
  // the service's answer do no harm, as TakeServiceTime sets both values anew.
  m_tNewTime += 60;
  m_tDeviceTime += 60;
  ShowTimes();
}

void CZolviTimeSettingDlg::OnZoneChosen() {
  m_nZoneIndex = m_comboZones.GetCurSel();
  m_pMainDlg->SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);
  const int zone = m_nZoneIndex - 12;
  // Moves the new time by the distance from the zone chosen before, so m_nTimeZone must be
  // replaced after this line. From 8 to 9 adds 3600; from 9 on to -5 takes off 50400, together
  // -46800, the same as going from 8 to -5 at once. The device's time stays.
  if (m_nTimeZone >= -12 && m_nTimeZone <= 12) m_tNewTime += static_cast<std::int64_t>(zone - m_nTimeZone) * 3600;
  ShowTimes();
  m_nTimeZone = zone;
}

BOOL CZolviTimeSettingDlg::PreTranslateMessage(MSG* msg) {
  if (msg->message == WM_KEYDOWN) {
    // Swallowed for the whole page, whichever control has the focus, so Enter and Space don't
    // press the button from the keyboard.
    if (msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || msg->wParam == VK_SPACE) return TRUE;
    // The times are shown, not typed.
    for (int id : {IDC_DEVICE_DATE, IDC_DEVICE_TIME, IDC_NEW_DATE, IDC_NEW_TIME})
      if (::GetDlgItem(m_hWnd, id) == msg->hwnd) return TRUE;
  }
  if (msg->message == WM_CHAR)
    for (int id : {IDC_DEVICE_DATE, IDC_DEVICE_TIME, IDC_NEW_DATE, IDC_NEW_TIME})
      if (::GetDlgItem(m_hWnd, id) == msg->hwnd) return TRUE;
  return CZolviSettingsPage::PreTranslateMessage(msg);
}

// The heights follow the rows placed in OnInitDialog: below the hint, between the device's rows
// and the new ones (dotted), and above the button. A row moved there needs its line moved here.
void CZolviTimeSettingDlg::PaintPage(CDC& dc) {
  DrawLine(dc, 25, 35, 394, 35, RGB(190, 218, 255));
  DrawLine(dc, 25, 185, 394, 185, RGB(190, 218, 255));
  DrawLine(dc, 25, 103, 394, 103, RGB(191, 191, 191), true);
}

HBRUSH CZolviTimeSettingDlg::OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor) {
  const int id = wnd ? wnd->GetDlgCtrlID() : 0;
  if (id == IDC_HINT || id == IDC_DEVICE_DATE || id == IDC_DEVICE_TIME || id == IDC_ZONE_TEXT || id == IDC_ZONES) {
    dc->SelectObject(AppLook().m_fontBody);
    // Red is kept for the hint of a differing zone; the other controls listed above stay blue.
    dc->SetTextColor(id == IDC_HINT && m_bZoneDiffers ? kTimeRed : kBlue);
    dc->SetBkColor(RGB(255, 255, 255));
    if (id == IDC_HINT) dc->SetBkMode(TRANSPARENT);
    return m_brWhite;
  }
  return CZolviSettingsPage::OnCtlColor(dc, wnd, ctlColor);
}

void CZolviTimeSettingDlg::OnBnClickedOk() {
  m_pMainDlg->SendMessage(WM_MYMSG, UM_USER_ACTIVITY, 0);
  m_pWorker->Start([this] { DoTimeAdjust(); });
}

LRESULT CZolviTimeSettingDlg::OnDialogNotify(WPARAM code, LPARAM lp) {
  // Once the window goes, nothing more is shown.
  if (Closing() && code != 0 && code != 3) return 0;
  if (code == kServiceTimeCame) {
    TakeServiceTime();
    return 0;
  }
  if (OnWaitCode(code)) return 0;
  // The text is copied while the worker waits in TellPage, whose message is sent. Posted codes
  // bring no text.
  const CString text = lp ? CString(reinterpret_cast<LPCWSTR>(lp)) : CString();
  if (code == 4 || code == 5) Notice(text, 0, 0);
  if (code == 6) Notice(text, 0, 0, L"设置失败", true);
  return 0;
}

// Runs on the worker. The service has to accept the zone before the device gets an order, so a
// refusal leaves the device unwritten. The main window's own record changes later, in
// CommonSuccess, once the write has succeeded.
void CZolviTimeSettingDlg::DoTimeAdjust() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  Log().Log(1, "@DoTimeAdjust");
  if (theApp.g_GixPort.IsEmpty() && !main.m_bIsZolviHidDevice) {
    TellPage(4, LoadText(kTimeConnectDevice));
    return;
  }
  ::InvalidateRect(m_hWnd, nullptr, TRUE);
  // Without the service's time there is nothing right to write: the failure is shown.
  if (!m_bServiceTime) {
    Log().Log(1, "@时区同步失败");
    PostToPage(2);
    return;
  }
  CTimeZoneData stored{};
  char message[128] = {};
  int code = -1;
  const bool answered = main.m_ZolviControl.GetTimeZone(main.m_MachineInfo, m_nTimeZone,
                                                        main.m_GixAllData.m_szTimeZoneText, stored, message, code);
  // A close of the page ended the request: nothing more is shown or written.
  if (m_pWorker->StopRequested()) return;
  if (!answered || ReadTimeAnswer(code, stored.nowdate) != TimeAnswer::Usable) {
    if (answered) Log().Log(1, "@GetTimeZone resultCode = %d", code);
    Log().Log(1, "@时区同步失败");
    PostToPage(2);
    return;
  }
  PostToPage(3);
  Log().Log(1, "时区同步到server 时区为==【%d】", m_nTimeZone);
  if (m_pWorker->StopRequested()) return;

  const std::string moment = WallClockText(m_tNewTime);
  char date[64] = {}, time[64] = {};
  // "2023/11/15 06:13:22" is cut into "2023/11/15" and "06:13:22", the form the device routines
  // below take.
  std::snprintf(date, sizeof date, "%.10s", moment.c_str());
  std::snprintf(time, sizeof time, "%s", moment.size() > 11 ? moment.c_str() + 11 : "");
  bool done = false;
  // The write routines report their own failures, so a false result needs nothing more here. A
  // device type not listed ends the job after the service has taken the zone.
  switch (main.m_iDeviceType) {
    case 3:
    case 4: done = WriteBloodPressure(date, time); break;
    case 5: {
      bool linkLost = false;
      done = WriteGlucose(date, time, linkLost);
      if (linkLost) return;
      break;
    }
    case 6: done = WriteScale(date, time); break;
    case 1:
    case 2: {
      bool ended = false;
      done = WritePedometer(date, time, ended);
      if (ended) return;
      break;
    }
    default: return;
  }
  if (done) CommonSuccess();
}

bool CZolviTimeSettingDlg::WriteBloodPressure(const char* date, const char* time) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // The zone and the clock go whole, a close of the page or not.
  const plat::dev::OrderGroup whole;
  // When the group may not run, nothing has been sent, and the page leaves without a notice.
  if (!whole.Runs()) return false;
  int port = PortNumber();
  char d[64], t[64];
  // The device calls take writable buffers, so the constant texts are copied.
  std::snprintf(d, sizeof d, "%s", date);
  std::snprintf(t, sizeof t, "%s", time);
  bool written = false;
  {
    const auto monitor = main.m_pBloodComOperation.Hold();
    // These two models get the zone before the clock. Its result isn't looked at; SetMachineTime
    // alone decides the outcome.
    if (monitor && (std::strcmp(main.m_MachineInfo.model, "QM862") == 0 || std::strcmp(main.m_MachineInfo.model, "QM852") == 0)) {
      int zone = m_nTimeZone;
      monitor->SetTimeZone(&port, &zone);
    }
    written = monitor && monitor->SetMachineTime(&port, d, t);
  }
  if (written) {
    Log().Log(1, "@SetMachineTime is OK");
    return true;
  }
  Log().Log(1, "@SetMachineTime Failed");
  // Sent after the block above has let go of the monitor, since TellPage waits until the user has
  // closed the notice.
  TellPage(5, LoadText(kTimeSettingFailed));
  return false;
}

bool CZolviTimeSettingDlg::WriteGlucose(const char* date, const char* time, bool& linkLost) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // The date and the time (or the zone and the clock) go whole, a close of the page or not.
  const plat::dev::OrderGroup whole;
  if (!whole.Runs()) return false;
  int port = PortNumber();
  char d[64], t[64];
  std::snprintf(d, sizeof d, "%s", date);
  std::snprintf(t, sizeof t, "%s", time);
  bool written = false;
  {
    const auto meter = main.m_pGloComOperation.Hold();
    if (meter) {
      switch (main.m_iGloLinkMode) {
        case 0: written = meter->SetDateTime(&port, d, t); break;
        case 1:
          meter->HPUsbSetTimeZoneNew2(main.m_HidDevicePath, m_nTimeZone);
          written = meter->HPUsbSetTimeNew2(main.m_HidDevicePath, d, t);
          break;
        // Both orders go out whatever the first answers. 1 means done and 2 a lost link, so date 1
        // with time 2 gives linkLost and not written.
        case 2: {
          const int dateResult = meter->HPBlueSetDate(port, d);
          const int timeResult = meter->HPBlueSetTime(port, t);
          linkLost = dateResult == 2 || timeResult == 2;
          written = dateResult == 1 && timeResult == 1;
          break;
        }
        default: break;
      }
    }
  }
  if (linkLost) {
    Log().Log(1, "WeightSetDate Or WeightSetTime UnLink");
    main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
    return false;
  }
  if (written) return true;
  // Over the adapter the main window is told and no notice is shown; on the cable the page shows
  // its own.
  if (main.m_IsBlueBoothDevice) {
    main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
  } else {
    TellPage(6, LoadText(kGlucoseFailed));
    Log().Log(1, "@SetMachineTime Failed");
  }
  return false;
}

bool CZolviTimeSettingDlg::WriteScale(const char* date, const char* time) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // The date and the time go whole, a close of the page or not.
  const plat::dev::OrderGroup whole;
  if (!whole.Runs()) return false;
  const int port = PortNumber();
  bool written = false;
  // Unlike the glucose meter's adapter orders, the time isn't sent when the date fails, because &&
  // stops there. Without a scale object, written stays false.
  if (const auto scale = main.m_pWeightComOperation.Hold()) {
    // Over the adapter any answer counts: 2 says the adapter answered for the scale.
    written = main.m_IsBlueBoothDevice
                  ? scale->HPBlueSetDate(port, date) != 0 && scale->HPBlueSetTime(port, time) != 0
                  : scale->HPUsbSetDate(main.m_HidDevicePath, date) && scale->HPUsbSetTime(main.m_HidDevicePath, time);
  }
  if (written) {
    Log().Log(1, "@SetMachineTime is OK");
    return true;
  }
  if (main.m_IsBlueBoothDevice) {
    main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, 0);
  } else {
    Log().Log(1, "@WeightSetDate/WeightSetTime Failed");
    TellPage(5, LoadText(kTimeSettingFailed));
  }
  return false;
}

// Reads the device's clock, closes its records under the old clock and then sets the new one. The
// old clock is needed first, since the distance between the two decides which records to close.
bool CZolviTimeSettingDlg::WritePedometer(const char* date, const char* time, bool& ended) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  const auto& op = main.m_pComOperation;
  const int port = PortNumber();
  const int link = main.m_iBlueToothDeviceIndex;
  // Holds for the early returns below, where nothing is left for the caller to do. It is cleared
  // once the write has been tried with the link intact.
  ended = true;
  if (!op) return false;
  // The device's clock (and, on the serial port, its settings).
  CommHosuInitInfo device{};
  bool read;
  if (main.m_IsBlueBoothDevice) {
    const int result = op->GetDataAndTime(port, device.initDate, device.initTime, link);
    if (result == -1) {
      main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
      CloseSettingsWindow();
      return false;
    }
    read = result != 0;
  } else if (main.m_bIsZolviHidDevice) {
    read = op->GixHidUsbGetDateTime(main.m_HidDevicePath, device.initDate, device.initTime);
  } else {
    read = op->GetInitData(port, &device);
  }
  if (!read) {
    Log().Log(1, "重新获取计步器时间 Fail.");
    return false;
  }
  // Ends both arrays whatever the device sent, as the string built next reads up to a terminator.
  device.initDate[sizeof device.initDate - 1] = device.initTime[sizeof device.initTime - 1] = '\0';
  // A clock that is no calendar time is not moved from.
  const std::optional<std::int64_t> deviceTime = ReadMoment(std::string(device.initDate) + " " + device.initTime);
  // m_tNewTime holds wall-clock seconds, while ReadMoment returns local calendar time. Sending it
  // through text and the same reader puts both moments on one scale, so that they can be compared.
  const std::optional<std::int64_t> newTime = ReadMoment(WallClockText(m_tNewTime));
  if (!deviceTime || !newTime) {
    Log().Log(1, "重新获取计步器时间 Fail.");
    return false;
  }
  // From the records' closing to the saves after the new clock, the clock's change goes
  // whole: a close of the page before it leaves the device as it was.
  const plat::dev::OrderGroup whole;
  if (!whole.Runs()) return false;
  // SetInitData on the serial port takes a whole record, so the known settings are copied and just
  // the date and time replaced.
  CommHosuInitInfo record = main.m_GixAllData.m_InitInfo;
  std::snprintf(record.initDate, sizeof record.initDate, "%s", date);
  std::snprintf(record.initTime, sizeof record.initTime, "%s", time);
  bool written = false, linkLost = false;
  {
    // No other thread's order comes between them either.
    const plat::dev::Conversation::Hold talk(main.m_deviceConversation);
    // Must come before the new clock is set. The flag belongs to the program, so a further try
    // while it is set doesn't close the records again.
    if (!theApp.m_bClockPacketsSaved) ClosePedometerRecords(*deviceTime, *newTime, device);
    if (main.m_IsBlueBoothDevice) {
      const int result = op->SetDataAndTime(port, date, time, link);
      linkLost = result == -1;
      written = result == 1;
      if (written && IsNewGenerationPedometer(main.m_MachineInfo)) {
        Log().Log(3, op->SaveHourDataBlue(port, link) ? "@SaveHourData【时间校准保存了当前的小时包】"
                                                     : "@SaveHourData Failed【时间校准】");
        if (CrossesTwoOClock(*deviceTime, *newTime))
          Log().Log(1, op->ClearDataBlue(theApp.g_iGixPortNum, link) == 1 ? "跨越2：00，清零成功！" : "跨越2：00，清零失败！");
        else
          Log().Log(1, "没有跨越2：00，不清零！");
      }
    } else if (main.m_bIsZolviHidDevice) {
      written = op->GixHidUsbSetDateTime(main.m_HidDevicePath, date, time);
    } else {
      written = op->SetInitData(port, record);
    }
  }
  // Handled after the block, so the conversation with the devices is free before this thread waits
  // for the main window.
  if (linkLost) {
    main.SendMessage(WM_MYMSG, UM_ONBTNOFFBLUETOOTH, -1);
    return false;
  }
  ended = false;
  if (!written) {
    Log().Log(1, "@SetInitData Failed");
    TellPage(5, LoadText(kTimeSettingFailed));
    return false;
  }
  Log().Log(1, "@SetInitData Or SetDataAndTime is OK");
  return true;
}

// Picks the save orders by pedometer type and by c, the class of the clock change: below 1 nothing
// is closed, 1 closes the hour, 2 the day as well where the branch has an order for it. The caller
// has already checked that m_pComOperation is there.
void CZolviTimeSettingDlg::ClosePedometerRecords(std::int64_t deviceTime, std::int64_t newTime,
                                                 const CommHosuInitInfo& device) {
  CTrelm_NewDlg& main = *m_pMainDlg;
  // Called with the conversation with the devices held.
  IComOperation& op = *main.m_pComOperation.Object();
  const int port = PortNumber();
  const int link = main.m_iBlueToothDeviceIndex;
  const int type = main.m_GixAllData.m_iGixType;
  const int c = ClassifyClockChange(deviceTime, newTime);
  auto log = [](bool ok, const char* done, const char* failed) { Log().Log(3, ok ? done : failed); };
  // The serial pedometers that close their records on order: the hour, then the day.
  auto serialSave = [&] {
    if (c < 1) return;
    const bool hour = op.SaveHourData(port);
    // The day is saved after a successful hour; with c at 1, or after a failed hour, the work ends
    // here.
    if (c == 1 || !hour) {
      log(hour, "@SaveHourData保存了当前的小时包", "@SaveHourData Failed");
      return;
    }
    log(op.SaveDayData(port), "@SaveHourData 和 @SaveDayData保存了当前的小时包", "@SaveHourData Failed");
  };

  // Has to stand before the plain test for types 2 to 4, which would otherwise take the pedometers
  // with the old save codes.
  if ((type >= 5 && type <= 11) || (type >= 2 && type <= 4 && FirmwareHasOldSaveCode(main.m_MachineInfo))) {
    serialSave();
  } else if (type >= 2 && type <= 4) {
    if (c >= 1)
      log(AccordingNumSetGix(&op, c, port, device) == 1,
          c == 1 ? "@AccordingNumSetGix保存了当前的小时包" : "@AccordingNumSetGix保存了当前的天包",
          c == 1 ? "@生成新的小时包 Failed" : "@生成新的天包 Failed");
  } else if ((type == 12 && FirmwareNumber(main.m_MachineInfo) > 3) || type == 13 || type == 14) {
    if (c >= 1)
      log(op.SaveHourDataBlue(port, link) != 0, "@SaveHourData【时间校准保存了当前的小时包】", "@SaveHourData Failed【时间校准】");
  } else if (type == 15) {
    if (c >= 1) {
      const bool hour = op.SaveHourData988(port, link) != 0;
      log(hour, "@SaveHourData【时间校准保存了当前的小时包】", "@SaveHourData Failed【时间校准】");
      if (c == 2 && hour)
        log(op.SaveDayData988(port, link) != 0, "@SaveHourData【时间校准保存了当前的天包】", "@SaveHourData Failed【时间校准】");
    }
  } else if (type == 16 && main.m_bIsZolviHidDevice) {
    if (c >= 1) {
      const HidDevicePath path = main.m_HidDevicePath;
      bool ok = op.GixHidUsbSaveHour(path);
      // A failed order stops the ones after it, so the day isn't saved without the hour.
      if (c == 2) ok = ok && op.GixHidUsbSaveDay(path) && op.GixHidUsbSavePres(path);
      log(ok, c == 1 ? "@SaveHourData【时间校准保存了当前的小时包】" : "@GixHidUsbSaveHour 和 @GixHidUsbSaveDay保存了当前的小时包",
          "@SaveHourData Failed【时间校准】");
    }
  } else if (type == 16) {
    serialSave();
  } else {
    // The oldest models and the first RX868 firmware have nothing to close.
    return;
  }
  // Reached by the branches that know a way to save, also when c was below 1 and no order was
  // sent.
  theApp.m_bClockPacketsSaved = 1;
}

// Runs on the worker after a successful write. The zone stored here is the one the page selects at
// its next opening; a failed write leaves the earlier one.
void CZolviTimeSettingDlg::CommonSuccess() {
  CTrelm_NewDlg& main = *m_pMainDlg;
  CTimeZoneData& data = main.m_GixAllData.m_TimeZoneData;
  data.timezone = m_nTimeZone;
  std::snprintf(data.nowdate, sizeof data.nowdate, "%lld", static_cast<long long>(m_tNewTime));
  m_strZoneText = ZoneText(m_nZoneIndex - 12);
  PostToPage(0);
  if (HWND zoneText = ::GetDlgItem(m_hWnd, IDC_ZONE_TEXT)) ::InvalidateRect(zoneText, nullptr, TRUE);
  m_tDeviceTime = m_tNewTime;
  // WM_CLOSE is posted, not sent, so this worker can return while the window, which ends the
  // page's work before the page goes, is closing.
  CloseSettingsWindow();
}
