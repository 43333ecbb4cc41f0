#pragma once
// Whose records these are: the names of up to four device users, one check button per
// distinct name; DoModal gives the user number of the chosen one. Without a choice it
// answers the current one after ten seconds; Enter and Escape answer it too.
#include "ButtonST.h"
#include "ShadeButtonST.h"
#include "ZolviDialogBase.h"

class CZolviSelectUserDlg : public CZolviDialogBase {
 public:
  enum { IDD = 331 };
  enum { IDC_TITLE = 1210, IDC_OK = 1216, IDC_USER1 = 1219, IDC_USER2 = 1220, IDC_USER3 = 1222, IDC_USER4 = 1223 };

  CZolviSelectUserDlg(CWnd* parent, const CString& user1, const CString& user2, const CString& user3,
                      const CString& user4);

  struct UserEntry {
    CString name;
    int userNumber = 0;
    int position = -1;
  };
  // Distinct names in the order given, each with the number of its first occurrence.
  void CompactUsers();
  const UserEntry& Entry(int i) const { return m_Users[i]; }
  int UserCount() const { return m_iUserCount; }
  int Selected() const { return m_iSelected; }

  int m_iAutoCloseMs = 10000;

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* dx) override;
  void OnOK() override;
  void OnCancel() override;
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnUserButton(UINT id);
  afx_msg void OnOkButton();

  DECLARE_MESSAGE_MAP()

 private:
  void StyleUserButton(CButtonST& button, int userNumber, const CString& name);
  void Choose(int position);
  int ChosenUser() const;

  UserEntry m_Users[4];
  int m_iUserCount = 0;
  int m_iSelected = 1;
  CButtonST m_btnUsers[4];
  CShadeButtonST m_btnOk;
};
