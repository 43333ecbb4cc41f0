/*
 * Runs, finishes and closes a modal wait notice. RunWaitNotice stays inside DoModal while slot and
 * shown identify the running notice; the other two functions are called from messages handled in
 * that loop and reach the notice through them.
 */
#include "WaitTipProtocol.h"

#include <memory>

#include "ClientMessages.h"
#include "platform/ui/AfxApp.h"

namespace {

constexpr UINT kWaitText = 157, kFinishedText = 158, kNoWaitText = 132, kTitle = 106;
constexpr int kPictureExclamation = 0;
constexpr int kModeNoButton = 5, kModeTwoButtons = 0;

CString Text(UINT id) {
  CString text;
  AfxLoadString(id, text);
  return text;
}

}  // namespace

namespace waittip {

INT_PTR RunWaitNotice(CWnd* page, CZolviTip*& slot, int& shown) {
  // One wait notice a page class: a second would leave codes 2 and 3 reaching the wrong one.
  if (shown || slot) return 0;
  shown = 1;
  auto notice = std::make_unique<CZolviTip>(page, Text(kWaitText), kPictureExclamation, kModeNoButton);
  notice->SetTitle(Text(kTitle));
  // Set before DoModal, because codes 2 and 3 arrive while that call is still on the stack.
  slot = notice.get();
  const INT_PTR result = notice->DoModal();
  // Cleared before the notice is destroyed, so that slot never points to a deleted dialog.
  slot = nullptr;
  notice.reset();
  shown = 0;
  return result;
}

void FinishWait(CWnd* page, CZolviTip* slot, int shown) {
  if (shown && slot && slot->m_hWnd) {
    // The local string must outlive the SendMessage, which passes only a pointer to its
    // characters.
    const CString text = Text(kFinishedText);
    slot->SendMessage(UM_DIALOG_NOTIFY, 0, reinterpret_cast<LPARAM>(static_cast<LPCWSTR>(text)));
    return;
  }
  CZolviTip notice(page, Text(kNoWaitText), kPictureExclamation, kModeTwoButtons);
  notice.SetTitle(Text(kTitle));
  notice.DoModal();
}

void CloseWait(CZolviTip* slot, int shown) {
  if (shown && slot && slot->m_hWnd) slot->SendMessage(WM_CLOSE);
}

}  // namespace waittip
