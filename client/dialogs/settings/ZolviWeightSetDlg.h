#pragma once
// The "体重秤设置" tab: the scale's four user slots with the nicknames of the users bound
// to them, the profile (height, age, sex) of the chosen slot, and the write of a changed
// profile to the scale over HID or the Bluetooth adapter, by the page's worker (the window
// answers meanwhile; its notice comes by message 1125). Nothing is read from the scale
// and nothing goes to the service: the profiles and bindings are the main window's.
#include <atomic>

#include "GdipButton.h"
#include "HealthRecords.h"
#include "ZolviSettingsPage.h"
#include "platform/gdi/AtlImage.h"

class CZolviWeightSetDlg : public CZolviSettingsPage {
 public:
  enum { IDD = 317 };
  enum {
    IDC_USER1 = 1201, IDC_USER2 = 1202, IDC_USER3 = 1173, IDC_USER4 = 1200, IDC_MALE = 1203, IDC_FEMALE = 1204,
    IDC_OK = 1205, IDC_HEIGHT = 1183, IDC_AGE = 1190, IDC_HEIGHT_HINT = 1188, IDC_AGE_HINT = 1192,
    IDC_NAME1 = 1196,  // 1196 to 1199: the slots' nicknames
  };
  static constexpr int kMinHeight = 50, kMaxHeight = 250, kMinAge = 10, kMaxAge = 99;

  explicit CZolviWeightSetDlg(CZolviSetAllDlg* window);

  BOOL OnInitDialog() override;
  afx_msg void OnBnClickedOk();
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);

  // A write runs (across every page of this class).
  static inline std::atomic<int> g_bWeightSettingsBusy{0};
  // Slot n chosen: its profile shows.
  void SelectUser(int user);
  void ShowUser();
  void LoadUserList();

  int m_nHeight = 0;
  int m_nAge = 0;
  int m_nUser = 0;
  int m_nSex = 1;
  int m_bHeightHint = 0;
  int m_bAgeHint = 0;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  afx_msg void OnUser1();
  afx_msg void OnUser2();
  afx_msg void OnUser3();
  afx_msg void OnUser4();
  afx_msg void OnMale();
  afx_msg void OnFemale();
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  DECLARE_MESSAGE_MAP()

 private:
  // On the worker: the profile into the scale's slot `user`, and into the main window.
  void WriteProfile(const PHUserData& profile, int user);
  void SetSex(int sex);
  // A hint label shows its range red while its flag is set, grey otherwise.
  void SetHint(int& flag, int id, bool on);
  void ResetHints();

  CGdipButton m_btnUsers[4];
  CGdipButton m_btnMale, m_btnFemale;
  CShadeButtonST m_btnOk;
  CImage m_imgMale, m_imgFemale;
};
