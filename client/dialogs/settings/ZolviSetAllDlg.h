#pragma once
// The settings window: the one modal window through which the user changes what belongs
// to the connected device and the account. Which tabs it shows is decided when it opens,
// from the page set and the mode its opener passes (SettingsPageHost.h); each tab holds
// a page made by its factory.
//
// Closing (the close button, WM_CLOSE, Escape) asks every page to stop and takes the
// window off the screen at once; its modal loop goes on, the owner still disabled, until
// the last page's work has ended (a group of device orders under way finishes whole
// first), so whoever opened it reads what the work changed only after DoModal.
#include <memory>
#include <vector>

#include "SettingsPageHost.h"
#include "ZolviTabbedDialog.h"

class CTrelm_NewDlg;

class CZolviSetAllDlg : public CZolviTabbedDialog {
 public:
  enum { IDD = 179, IDC_TAB = 1085, IDC_CAPTION = 1171 };
  static constexpr const wchar_t* kTitle = L"设置";

  CZolviSetAllDlg(CTrelm_NewDlg* mainDlg, int pageSet, int mode);
  ~CZolviSetAllDlg() override;

  // The page of a tab, or null when the set has no such tab.
  CDialog* Page(SettingsTab tab) const;
  std::vector<SettingsTab> Tabs() const;

  CTrelm_NewDlg* const m_pMainDlg;
  const int m_iPageSet;
  const int m_iMode;

 protected:
  BOOL OnInitDialog() override;
  void OnCancel() override;
  afx_msg void OnBnClickedClose();
  afx_msg void OnDestroy();
  afx_msg LRESULT OnPageWorkEnded(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  struct Hosted {
    SettingsTab tab;
    std::unique_ptr<CDialog> page;
  };
  void AddPage(SettingsTab tab);
  // Every page's worker and timers end before any page window goes.
  void StopPages();
  // Ends the dialog with `result` once no page's work runs; the window leaves the screen
  // now.
  void CloseWhenPagesEnd(int result);
  bool PagesWorking() const;

  std::vector<Hosted> m_pages;
  bool m_bClosing = false;
  int m_nCloseResult = IDCANCEL;
};
