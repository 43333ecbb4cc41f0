#pragma once
// The "绑定账号" tab: binds the connected device to an existing account (name plus mobile
// number or password) or registers a new account (nickname, mobile number, the code the
// service sends for it, province and city) and binds the device to it. Two-user monitors
// and the four-user scale add a choice of the user slot. The service talks happen on the
// page's worker (ThreadSendCode, ThreadRegisterOrBind, RegisterRequests.cpp), which tells
// the page everything it shows by message 1125; the province list is loaded on a worker
// of its own when the page opens.
#include <atomic>
#include <memory>
#include <string>

#include "GdipButton.h"
#include "PublicRecords.h"
#include "RegisterFormRules.h"
#include "WaitTipProtocol.h"
#include "ZolviSettingsPage.h"

class CZolviRegisterDlgNew : public CZolviSettingsPage, public CWaitTipPage<CZolviRegisterDlgNew> {
 public:
  enum { IDD = 223 };
  enum {
    IDC_NAME = 1120, IDC_PHONE = 1121, IDC_CODE = 1122, IDC_ACTION = 1115, IDC_SEND_CODE = 1164, IDC_KIND = 1163,
    IDC_PROVINCE = 1278, IDC_CITY = 1279, IDC_NAME_MSG = 1165, IDC_PHONE_MSG = 1166, IDC_CODE_MSG = 1172,
    IDC_LINK = 1169, IDC_LINK_PREFIX = 1167, IDC_NAME_LABEL = 1130, IDC_USER2_1 = 1124, IDC_USER2_2 = 1125,
    IDC_USER4_1 = 1228,  // 1228 to 1231
  };
  static constexpr UINT_PTR kCountdownTimer = 1;

  explicit CZolviRegisterDlgNew(CZolviSetAllDlg* window);
  ~CZolviRegisterDlgNew() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;
  void StopPageWork() override;
  void RequestPageStop() override;
  bool PageWorking() const override;

  // Layout 0 to 5 (register/bind of the single-user, two-user and four-user family).
  void ApplyLayout(int layout);
  void ResetAccountFields();
  // The link 1169: register <-> bind.
  void ToggleMode();
  // The layout family of the device: 0 single user, 2 two users, 4 four users.
  int Family() const;

  // The workers' routines.
  void SendCode();
  void RegisterOrBind();
  void LoadProvinces();

  // A send-code or register-or-bind worker runs (every account page).
  static inline std::atomic<int> g_bRegisterBusy{0};

  int m_iMode = 2;
  int m_iCountdown = 60;
  int m_iUser2 = 0;
  int m_iUser4 = 1;
  int m_bNickError = 0, m_bPhoneError = 0;
  int m_bNickPlaceholder = 0, m_bPhonePlaceholder = 0;
  int m_bLinkHover = 0;
  bool m_bMouseTracked = false;
  int m_bDone = 0;
  std::wstring m_strRejectedNick;
  Location m_Location{};

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void PaintPage(CDC& dc) override;
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonUp(UINT flags, CPoint point);
  afx_msg void OnNameFocus();
  afx_msg void OnNameLeft();
  afx_msg void OnPhoneFocus();
  afx_msg void OnPhoneChanged();
  afx_msg void OnPhoneLeft();
  afx_msg void OnCodeFocus();
  afx_msg void OnCodeLeft();
  afx_msg void OnKindChanged();
  afx_msg void OnProvinceChanged();
  afx_msg void OnSendCode();
  afx_msg void OnAction();
  afx_msg void OnUser2First();
  afx_msg void OnUser2Second();
  afx_msg void OnUser4First() { SelectUser4(1); }
  afx_msg void OnUser4Second() { SelectUser4(2); }
  afx_msg void OnUser4Third() { SelectUser4(3); }
  afx_msg void OnUser4Fourth() { SelectUser4(4); }
  DECLARE_MESSAGE_MAP()

 private:
  void UserActivity();
  void SetMessage(int id, UINT text);
  void PhoneAsMobileField();
  void SelectUser2(int user);
  void SelectUser4(int user);
  void FillProvinces();
  void FillCities(int province);
  bool InLink(CPoint point, bool release) const;
  // Gives the link its hover look (1) or its plain look (0).
  void ShowLinkHover(int hover);
  // Steps of the workers.
  bool Retry(int attempt);
  void Refuse(const regform::Refusal& refusal);
  void Succeeded();
  CString Message(const char* ansi) const;

  CShadeButtonST m_btnAction;
  CComboBox m_cbKind, m_cbProvince, m_cbCity;
  CGdipButton m_btnUsers2[2];
  CGdipButton m_btnUsers4[4];
  CFont m_fontMedium, m_fontBold, m_fontLink;
  CFont m_fontSendCode, m_fontKind;  // away from 96 DPI
  int m_iLayout = 1;
  std::atomic<int> m_bProvinceBusy{0};  // outlives the worker that clears it
  std::unique_ptr<CPageWorker> m_pProvinceWorker;
};
