#pragma once
// The QR-code login: the portal hands out a login ticket, the dialog shows it as a QR code
// and a worker polls the portal every 3 s until the phone confirms the login; a code is
// valid for 45 s, then a click on the expired picture fetches a new one. The worker asks
// for the ticket too: the UI thread never waits for the portal.
//
// Shared with the polling thread: m_szSid and the picture file (written and read by the
// thread; the dialog loads the picture once the thread has told it is there), m_bPolling
// and m_bWantTicket (atomic), and the login the portal confirmed (m_confirmed, written on the
// thread before m_bConfirmed is set, read here only after the thread has ended). A close
// stops a poll under way (m_stopPolling) and ends the dialog when the thread's end arrives;
// only then does the main window's login record take a confirmed login, on the UI thread:
// what a road of the main window writes there meanwhile is no answer of this dialog's.
#include <atomic>
#include <string>

#include "MyBitButton.h"
#include "PublicRecords.h"
#include "ZolviDialogBase.h"
#include "platform/gdi/AtlImage.h"
#include "platform/net/TransferAbort.h"
#include "platform/ui/Afx.h"

class CTrelm_NewDlg;

class CZolviLogInDlg : public CZolviDialogBase {
 public:
  enum { IDD = 357 };
  // showForeignHint 1: the device belongs to another account, which the dialog says.
  CZolviLogInDlg(CTrelm_NewDlg* mainDlg, int showForeignHint);
  ~CZolviLogInDlg() override;

  BOOL OnInitDialog() override;
  BOOL PreTranslateMessage(MSG* msg) override;

  // Asks the polling thread for a ticket; its code shows once it has come (on failure the
  // expired picture).
  void ShowNewQrCode();
  // On the polling thread: a ticket and its picture; false when either did not come.
  bool RequestQrTicket();
  bool MakeQrPicture(const char* ticket);
  // Stops the polling (a poll under way ends at once) and ends the dialog once the
  // polling thread has ended: its end arrives as a message, the UI thread does not wait.
  void CloseLogin(INT_PTR endedBy = -1);

  static DWORD ThreadScanQRChecking(LPVOID dialog);

  CTrelm_NewDlg* m_pMainDlg;
  int m_iShowForeignHint;
  char m_szSid[128] = {};
  std::atomic<int> m_bPolling{1};
  std::atomic<bool> m_bWantTicket{false};  // a ticket is to be asked for, by the thread
  std::atomic<int> m_bExpired{0};
  HANDLE m_hReservedThread = nullptr;
  HANDLE m_hThreadScanQR = nullptr;
  HWND m_hPollingEndsTo = nullptr;             // written before the thread starts
  std::atomic<bool> m_bPollingEnded{true};     // the thread has done its last step
  plat::net::AbortFlag m_stopPolling;          // raised by the close
  UserLoginInfo m_confirmed;                   // the login the portal confirmed, by the thread
  std::atomic<bool> m_bConfirmed{false};       // set once m_confirmed holds it
  bool m_bClosing = false;
  INT_PTR m_closeWith = -1;
  CFont m_font;
  CMyBitButton m_btnCloseLogin;
  CButton m_qrButton;
  HBITMAP m_hExpiredBitmap = nullptr;
  HBITMAP m_hQrBitmap = nullptr;
  CImage m_expiredImage;
  CString m_strProgramDir;
  CString m_strQrPicturePath;

  static constexpr UINT_PTR kExpiryTimer = 1;
  static constexpr UINT kExpiryMs = 45000;
  static constexpr DWORD kPollMs = 3000;
  static constexpr DWORD kThreadJoinMs = 5000;
  static constexpr UINT WM_POLLING_ENDED = WM_APP + 0x71;
  // UM_DIALOG_NOTIFY codes of the polling thread: the ticket's code is ready, or none came.
  static constexpr WPARAM kTicketShown = 6;
  static constexpr WPARAM kNoTicket = 7;

 protected:
  void DoDataExchange(CDataExchange* dx) override;
  void OnCancel() override;
  void OnOK() override;
  bool IsDragPoint(CPoint client) const override { return client.y < 50; }
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnQrButton();
  afx_msg void OnCloseLogin();
  afx_msg LRESULT OnDialogNotify(WPARAM code, LPARAM lp);
  afx_msg LRESULT OnPollingEnded(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  void ShowPicture(HBITMAP bitmap);
  // Starts the polling thread unless one runs (UI thread).
  void StartPolling();
  // The ticket's code, or the expired picture (UI thread).
  void ShowTicket(bool ticket);
  bool ThreadEnded(HANDLE& thread);
  // Ends the dialog when a close was asked for and the polling thread has ended.
  void FinishClose();
};
