#pragma once
// How the settings window hosts its pages. Each tab kind names its label, its icon and
// the factory that makes its page object; the window makes the pages of the page set it
// was opened with, creates each from the page's own template as a child of its tab
// control, and deletes them when it goes.
//
// To host a page class on a tab, give the tab's entry in kSettingsPageFactories
// (SettingsPageHost.cpp) its factory, MakeSettingsPage<YourPage>: the class derives from
// CDialog (best from CZolviSettingsPage, which brings the rest), is constructed with the
// settings window (`YourPage(CZolviSetAllDlg* window)`) and names its template in its
// CDialog constructor. A tab whose factory is still null shows an empty page.
//
// A page that runs a worker or keeps a timer implements ISettingsPage, so the window can
// end them before the page goes and tell it of the close button. A closing window asks
// its pages to stop and leaves the screen at once; it ends once their work has (a group of
// device orders under way finishes whole first).
#include <vector>

#include "platform/ui/AfxDialog.h"

class CZolviSetAllDlg;
class CTrelm_NewDlg;

enum class SettingsTab {
  TimeZone,             // "时区设置"
  Binding,              // "绑定账号", the account page
  OlderPedometer,       // "计步器设置" of the oldest serial pedometers
  Pedometer,            // "计步器设置"
  Firmware,             // "软件更新", the firmware page
  MyDevices,            // "我的设备", the bound devices
  CurrentPrescription,  // "当前处方"
  NewPrescription,      // "新处方"
  ScaleUsers,           // "体重秤设置"
};

// Makes a page object (its window is created by the settings window).
using SettingsPageFactory = CDialog* (*)(CZolviSetAllDlg& window);

template <class Page>
CDialog* MakeSettingsPage(CZolviSetAllDlg& window) {
  return new Page(&window);
}

struct SettingsTabInfo {
  SettingsTab tab;
  const wchar_t* label;
  UINT icon;                 // PNG resource of the tab's icon
  SettingsPageFactory make;  // null: the tab shows an empty page
};

const SettingsTabInfo& TabInfo(SettingsTab tab);
// The page of a tab whose class is not there: empty and white.
CDialog* MakeEmptySettingsPage(CZolviSetAllDlg& window);

// The tabs of a page set in their order, decided from the main window's state when the
// window opens (-1 the time zone, 0 the account, 1 to 7 by the connected device).
std::vector<SettingsTab> TabsOfSet(int set, int mode, const CTrelm_NewDlg& main);

// What the settings window asks of a page, when the page's class offers it.
class ISettingsPage {
 public:
  virtual ~ISettingsPage() = default;
  // The close button was pressed; the window ends next.
  virtual void OnSettingsCloseButton() {}
  // The window goes: the page ends its worker and timers and waits for them; from now
  // on it shows no notice.
  virtual void StopPageWork() {}
  // The window is closing: the page asks its work to end without waiting for it; from
  // now on it shows no notice.
  virtual void RequestPageStop() {}
  // Work of the page still runs; its worker tells the window when it has ended.
  virtual bool PageWorking() const { return false; }
};
