#pragma once
// The time and time-zone page: the device's time and the time that will be written, one
// of 25 whole-hour zones to pick, and on "确  定" a worker that stores the zone on the
// service and writes the new time into the connected device by its own route. Before a
// pedometer's clock jumps it closes the open hour and day records, as the clock
// synchronisation after an upload does.
//
// The service's time now is asked when the page opens, by the same worker: the times show
// once it has answered.
//
// Shared with the worker: the chosen zone and the two times (written by the UI thread
// before the worker starts; the worker writes them back only before it closes the
// window), the service's answer (written by the worker before it tells the page), the
// main window's records, and message 1125 for everything the page shows.
#include <atomic>
#include <cstdint>
#include <string>

#include "GixRecords.h"

#include "WaitTipProtocol.h"
#include "ZolviSettingsPage.h"

class CZolviTimeSettingDlg : public CZolviSettingsPage, public CWaitTipPage<CZolviTimeSettingDlg> {
 public:
  enum { IDD = 147 };
  enum {
    IDC_HINT = 1015, IDC_ZONES = 1027, IDC_OK = 1024, IDC_ZONE_TEXT = 1150, IDC_DEVICE_DATE = 1148,
    IDC_DEVICE_TIME = 1149, IDC_NEW_DATE = 1152, IDC_NEW_TIME = 1153,
  };
  static constexpr UINT_PTR kMinuteTimer = 1;
  static constexpr UINT kMinuteMs = 60000;
  static constexpr int kZones = 25;

  explicit CZolviTimeSettingDlg(CZolviSetAllDlg* window);

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  afx_msg void OnBnClickedOk();
  afx_msg void OnZoneChosen();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);
  // The adjustment, on the worker thread.
  void DoTimeAdjust();

  // The row text of a zone (-12 to 12).
  static const wchar_t* ZoneText(int zone);
  // "2024年03月05日" and "10时20分" of a wall-clock time kept as seconds.
  static void FormatDateAndTime(std::int64_t time, CString& date, CString& clock);

  // A worker runs (across every time page).
  static inline std::atomic<int> g_bTimeAdjustRunning{0};

  int m_nTimeZone = 8;
  int m_nZoneIndex = 0;
  std::int64_t m_tNewTime = 0;     // wall-clock seconds of the chosen zone
  std::int64_t m_tDeviceTime = 0;
  // The service gave a time (now or at the last clock step) that clocks may be set by;
  // without one the times stay blank and the adjustment writes nothing.
  bool m_bServiceTime = false;
  CString m_strZoneText;
  int m_bZoneDiffers = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  // What the service answered of its time (as ReadTimeAnswer reads it) and when the
  // answer came.
  struct ServiceTime {
    bool usable = false;
    long long seconds = 0;
    std::int64_t stamp = 0;
  } m_serviceTime;
  // Message 1125's code of the worker: the service's time has been asked.
  static constexpr WPARAM kServiceTimeCame = 7;
  // On the worker: the service's time now.
  void AskServiceTime(const MachineInfo& machine, const std::string& zoneText);
  // The service's time, or the last one it gave, into the page's times (UI thread).
  void TakeServiceTime();
  void ShowTimes();
  // Each kind's own way to the clock; true when the adjustment succeeded.
  bool WriteBloodPressure(const char* date, const char* time);
  bool WriteGlucose(const char* date, const char* time, bool& linkLost);
  bool WriteScale(const char* date, const char* time);
  // Pedometers: read the device clock, close its records, write the clock.
  bool WritePedometer(const char* date, const char* time, bool& ended);
  void ClosePedometerRecords(std::int64_t deviceTime, std::int64_t newTime, const CommHosuInitInfo& device);
  void CommonSuccess();

  CComboBox m_comboZones;
  CShadeButtonST m_btnOk;
};
