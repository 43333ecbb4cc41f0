#pragma once
// What the pages of the settings window share: the settings window and the main window
// they work on, the white page with its labels' looks, the client's dialog button, the
// device's port number, notices over the page, and the page's worker that the window
// ends before the page goes.
#include <atomic>
#include <initializer_list>
#include <memory>
#include <utility>

#include "LabelLooks.h"
#include "PageWorker.h"
#include "SettingsPageHost.h"
#include "ShadeButtonST.h"
#include "platform/ui/AfxDialog.h"
#include "platform/win/UiThreadRule.h"

class CListCtrlCl;

class CZolviSettingsPage : public CDialog, public ISettingsPage {
 public:
  CZolviSettingsPage(UINT templateId, CZolviSetAllDlg* window);

  CZolviSetAllDlg* m_pSetAll;
  CTrelm_NewDlg* m_pMainDlg;

  // The number after "COM" in the device's port name; 0 for none.
  static int PortNumber();
  // The device is known: a port name or a HID device.
  bool DeviceKnown() const;
  // Ends the settings window the way every page does: WM_CLOSE posted to the window
  // titled "设置".
  static void CloseSettingsWindow();

  void StopPageWork() override;
  void RequestPageStop() override;
  // The program ends: a window goes before its pages' work has ended only then (its
  // loops end at once), and the join of the work, told to stop, is the program's end's
  // (plat::rules::AllowedWait::ProgramEnd).
  bool ProgramEnds() const;
  bool PageWorking() const override;
  bool Closing() const { return m_bClosing.load(); }

 protected:
  // A child page keeps itself on Enter and Escape (a dialog would hide).
  void OnOK() override {}
  void OnCancel() override {}

  // The client's dialog button at a place (x, y, 122 x 33).
  void ShadeButton(CShadeButtonST& button, int id, int x, int y, LPCWSTR text = nullptr);
  void PlaceControl(int id, int x, int y, int w, int h);
  void HideControls(std::initializer_list<int> ids);
  // The goal, weight and stride of the main window's user record, in this order, into
  // their edits (6 characters at most) and the opening texts a refused value goes back to.
  void ShowUserSettings(std::initializer_list<std::pair<CEdit*, CString*>> goalWeightStride);
  // A modal notice over the page; nothing once the window is going.
  INT_PTR Notice(const CString& text, int picture, int buttons, const CString& title = CString(), bool fixed = false);
  // The worker's message 1125 to this page with a text (sent: it returns when the
  // handler has, after any notice it shows) or without (posted).
  LRESULT TellPage(WPARAM code, const CString& text);
  void PostToPage(WPARAM code);
  // Text of a control of this page, from any thread (through the window's messages).
  CString ControlText(int id) const;
  void SetControlText(int id, const CString& text);
  // String resource `id`.
  static CString LoadText(UINT id);
  // A line on the page, solid or dotted.
  static void DrawLine(CDC& dc, int x1, int y1, int x2, int y2, COLORREF colour, bool dotted = false);
  // The pages' list look: 36-pixel rows in grey under a white header 1.6 rows high with
  // blue text over a light blue line, grey grid lines, columns that keep their widths. The
  // header's and the rows' lines start `lineInset` in; cell texts `textInset`.
  static void StyleList(CListCtrlCl& list, int lineInset, int textInset);

  // The page's own lines over its white background.
  virtual void PaintPage(CDC& dc) {}

  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnPaint();
  DECLARE_MESSAGE_MAP()

  CLabelLooks m_labels;
  CBrush m_brWhite;
  std::unique_ptr<CPageWorker> m_pWorker;
  std::atomic<bool> m_bClosing{false};
};
