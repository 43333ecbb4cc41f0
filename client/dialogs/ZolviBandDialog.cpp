/*
 * Adds two steps to the base dialog's message handling: chosen key presses are dropped before
 * dispatch, and the frame is redrawn after the base has handled a message.
 */
#include "ZolviBandDialog.h"

#include <algorithm>

#include "DialogStyle.h"

CZolviBandDialog::CZolviBandDialog(UINT templateId, CWnd* parent, std::initializer_list<UINT> swallowedKeys)
    : CZolviDialogBase(templateId, parent, kBackground), m_swallowedKeys(swallowedKeys) {}

BOOL CZolviBandDialog::PreTranslateMessage(MSG* msg) {
  // Returning TRUE marks the message as handled, so it is neither translated nor dispatched.
  if (msg->message == WM_KEYDOWN &&
      std::find(m_swallowedKeys.begin(), m_swallowedKeys.end(), static_cast<UINT>(msg->wParam)) != m_swallowedKeys.end())
    return TRUE;
  return CZolviDialogBase::PreTranslateMessage(msg);
}

LRESULT CZolviBandDialog::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
  LRESULT result = CZolviDialogBase::WindowProc(msg, wp, lp);
  RedrawFrameAfter(*this, msg);
  return result;
}
