#pragma once
// The wait notice the settings pages share over message 1125, codes 0 to 3:
//   0  the members go to the controls (UpdateData(FALSE));
//   1  the wait notice runs (no button) until it is finished or closed;
//   2  finished: the running wait notice shows its text and button, or, with none running,
//      a notice of its own tells the same and the handler returns once it is closed;
//   3  the running wait notice is closed (it ends with -1).
// A page class derives from CWaitTipPage<itself> and passes the codes to OnWaitCode from
// its 1125 handler. Each page class has one wait notice at a time, g_pWaitTip; all of it
// runs on the UI thread.
#include "ZolviTip.h"

// The steps behind the codes, for any page window.
namespace waittip {
// Code 1: runs the wait notice owned by `page`, kept in `slot` while it runs, with
// `shown` set meanwhile. Returns the notice's DoModal result; a second code 1 while one
// runs does nothing and returns 0.
INT_PTR RunWaitNotice(CWnd* page, CZolviTip*& slot, int& shown);
// Code 2.
void FinishWait(CWnd* page, CZolviTip* slot, int shown);
// Code 3.
void CloseWait(CZolviTip* slot, int shown);
}  // namespace waittip

template <class Page>
class CWaitTipPage {
 public:
  // The page class's running wait notice, or null.
  static inline CZolviTip* g_pWaitTip = nullptr;
  // Set exactly while this page's wait notice runs.
  int m_bWaitTipShown = 0;

 protected:
  // Handles codes 0 to 3; false for any other code. A page without code 0 passes only
  // the codes 1 to 3.
  bool OnWaitCode(WPARAM code) {
    auto& page = static_cast<Page&>(*this);
    switch (code) {
      case 0: page.UpdateData(FALSE); return true;
      case 1: waittip::RunWaitNotice(&page, g_pWaitTip, m_bWaitTipShown); return true;
      case 2: waittip::FinishWait(&page, g_pWaitTip, m_bWaitTipShown); return true;
      case 3: waittip::CloseWait(g_pWaitTip, m_bWaitTipShown); return true;
      default: return false;
    }
  }
};
