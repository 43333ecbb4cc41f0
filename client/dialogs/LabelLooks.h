#pragma once
// The looks of a dialog's text labels: font and colour per control, drawn transparent
// over the dialog's painted background. A dialog answers WM_CTLCOLOR with Apply.
#include <vector>

#include "platform/ui/AfxWnd.h"

// The kinds of control OnCtlColor is asked about, in the order of the WM_CTLCOLOR messages.
inline constexpr UINT kCtlColorDialog = WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX;
inline constexpr UINT kCtlColorStatic = WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX;
inline constexpr UINT kCtlColorEdit = WM_CTLCOLOREDIT - WM_CTLCOLORMSGBOX;

class CLabelLooks {
 public:
  // The label `id` draws in `font` and `colour`; the font stays the caller's.
  void Set(int id, HFONT font, COLORREF colour);
  // Sets up the control's drawing and returns the null brush for a label of the table,
  // else null (the caller goes on with the default handling).
  HBRUSH Apply(CDC* dc, const CWnd* control) const;

 private:
  struct Look {
    int id;
    HFONT font;
    COLORREF colour;
  };
  std::vector<Look> m_looks;
};
