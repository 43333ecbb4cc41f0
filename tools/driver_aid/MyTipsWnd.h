#pragma once
// The tips laid over the driver folder's window during a manual install: its picture
// fades in over about 2.5 s, stays 5 s and fades out, and the window then closes. It
// follows the folder's window as that moves and closes at once when that window goes;
// without such a window it stays where it was put. It deletes itself when it goes.
#include <atomic>
#include <memory>

#include "platform/ui/Afx.h"

class CMyTipsWnd : public CDialog {
 public:
  enum { IDD = 130 };
  static constexpr int kWidth = 373, kHeight = 118;

  // `follow`: the window to follow (the file manager's), or null.
  explicit CMyTipsWnd(HWND follow);
  ~CMyTipsWnd() override;

  BOOL OnInitDialog() override;
  void OnOK() override { DestroyWindow(); }
  void OnCancel() override { DestroyWindow(); }
  void PostNcDestroy() override { delete this; }
  afx_msg void OnPaint();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();

  CBitmap m_bmpTips;
  // The alpha the fade thread gave the window last.
  int Alpha() const;

  DECLARE_MESSAGE_MAP()

 private:
  struct Fade;
  static DWORD FadeThread(LPVOID fade);
  // The fade ends at its next step; the window does not wait for it.
  void StopFade();

  std::shared_ptr<Fade> m_fade;
  HWND m_hFollow;
  RECT m_followRect{};
  HANDLE m_hFadeThread = nullptr;
};
