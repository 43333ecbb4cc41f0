#include "SettingsPageHost.h"

#include <cstring>

#include "PageWorker.h"
#include "Trelm_NewDlg.h"
#include "ZolviGixSetdlg.h"
#include "ZolviNewGixSetDlg.h"
#include "ZolviRegisterDlgNew.h"
#include "ZolviSetAllDlg.h"
#include "ZolviSportPrescriptionDisplayDlg.h"
#include "ZolviTimeSettingDlg.h"
#include "ZolviFWUpdate.h"
#include "ZolviUserCenter.h"
#include "ZolviWeightSetDlg.h"

namespace {

template <int Mode>
CDialog* MakePrescriptionPage(CZolviSetAllDlg& window) {
  return new CZolviSportPrescriptionDisplayDlg(&window, Mode);
}

// The firmware page on its tab: the close button and the window's end stop its writer; a
// closing window goes once the page's threads have ended, as it does for a page's worker.
class CFirmwareSettingsPage : public CZolviFWUpdate, public ISettingsPage {
 public:
  explicit CFirmwareSettingsPage(CZolviSetAllDlg* window) : CZolviFWUpdate(window, window->m_pMainDlg) {}
  void OnSettingsCloseButton() override { StopUpdate(); }
  void StopPageWork() override { StopUpdate(); }
  void RequestPageStop() override { RequestStop(); }
  bool PageWorking() const override { return ThreadsRunning(); }

 protected:
  void OnThreadsEnded() override {
    if (m_hWnd) ::PostMessageW(::GetAncestor(m_hWnd, GA_ROOT), CPageWorker::kEndedMessage, 0, 0);
  }
};

// The pages of the tabs. The account page (binding) and the bound devices are made by
// their own parts of the client; until their factories stand here the tabs show an empty
// page.
const SettingsTabInfo kSettingsPageFactories[] = {
    {SettingsTab::TimeZone, L"时区设置", 232, &MakeSettingsPage<CZolviTimeSettingDlg>},
    {SettingsTab::Binding, L"绑定账号", 233, &MakeSettingsPage<CZolviRegisterDlgNew>},
    {SettingsTab::OlderPedometer, L"计步器设置", 231, &MakeSettingsPage<CZolviGixSetdlg>},
    {SettingsTab::Pedometer, L"计步器设置", 231, &MakeSettingsPage<CZolviNewGixSetDlg>},
    {SettingsTab::Firmware, L"软件更新", 235, &MakeSettingsPage<CFirmwareSettingsPage>},
    {SettingsTab::MyDevices, L"我的设备", 307, &MakeSettingsPage<CZolviUserCenter>},
    {SettingsTab::CurrentPrescription, L"当前处方", 234, &MakePrescriptionPage<0>},
    {SettingsTab::NewPrescription, L"新处方", 312, &MakePrescriptionPage<1>},
    {SettingsTab::ScaleUsers, L"体重秤设置", 330, &MakeSettingsPage<CZolviWeightSetDlg>},
};

// An empty white page.
class CEmptySettingsPage : public CDialog {
 public:
  explicit CEmptySettingsPage(CZolviSetAllDlg& window) : CDialog(L"SETTINGS_EMPTY_PAGE", &window.m_tabCtrl) {}

 protected:
  void OnOK() override {}
  void OnCancel() override {}
};

}  // namespace

const SettingsTabInfo& TabInfo(SettingsTab tab) {
  for (const SettingsTabInfo& info : kSettingsPageFactories)
    if (info.tab == tab) return info;
  return kSettingsPageFactories[0];
}

CDialog* MakeEmptySettingsPage(CZolviSetAllDlg& window) { return new CEmptySettingsPage(window); }

std::vector<SettingsTab> TabsOfSet(int set, int mode, const CTrelm_NewDlg& main) {
  using T = SettingsTab;
  switch (set) {
    case -1: return {T::TimeZone};
    case 0: return {T::Binding};
    case 1: return {T::OlderPedometer, T::MyDevices};
    case 2: return {T::Pedometer, T::MyDevices};
    case 3: {
      if (mode != 0) return {T::NewPrescription};
      std::vector<T> tabs{T::Pedometer};
      if (std::strcmp(main.m_MachineInfo.model, "RX442") == 0) tabs.push_back(T::Firmware);
      if (!main.m_vecBindInfo.empty()) tabs.push_back(T::MyDevices);
      tabs.push_back(T::CurrentPrescription);
      const GixAllData& gix = main.m_GixAllData;
      if (gix.m_NextPrescription.recipenumber != 10 && gix.m_BindQueryInfo.clientrecipeStatus != 0)
        tabs.push_back(T::NewPrescription);
      return tabs;
    }
    case 4:
    case 5:
    case 6: return {T::TimeZone, T::Binding, T::MyDevices};
    case 7: return {T::TimeZone, T::ScaleUsers, T::Binding, T::MyDevices};
    default: return {};
  }
}
