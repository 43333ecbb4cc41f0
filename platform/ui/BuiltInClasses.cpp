// Registers the window classes that every program finds ready: the dialog class and
// the standard controls.
#include <mutex>

#include "platform/ui/CommCtrl.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Window.h"

namespace plat::ui {

// Both InitCommonControls calls below lead here too. call_once makes repeated calls harmless, and
// a thread that arrives while another is registering waits until the classes are there.
void RegisterBuiltInClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct Entry {
      const wchar_t* name;
      WNDPROC proc;
      UINT style;
      int background;  // system colour + 1, or 0
      LPCWSTR cursor;
    };
    // A background of 0 means no class brush, so the control's own procedure has to cover its
    // area, as ButtonProc does.
    const Entry entries[] = {
        {WC_DIALOG, DefDlgProcW, CS_DBLCLKS | CS_SAVEBITS, COLOR_BTNFACE + 1, IDC_ARROW},
        {WC_BUTTON, ButtonProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, 0, IDC_ARROW},
        {WC_STATIC, StaticProc, CS_DBLCLKS, 0, IDC_ARROW},
        {WC_EDIT, EditProc, CS_DBLCLKS, 0, IDC_IBEAM},
        {WC_COMBOBOX, ComboBoxProc, CS_DBLCLKS, 0, IDC_ARROW},
        {L"ComboLBox", ComboListProc, CS_SAVEBITS | CS_DROPSHADOW, COLOR_WINDOW + 1, IDC_ARROW},
        {WC_LISTVIEW, ListViewProc, CS_DBLCLKS, 0, IDC_ARROW},
        {WC_HEADER, HeaderProc, CS_DBLCLKS, 0, IDC_ARROW},
        {WC_TABCONTROL, TabProc, CS_DBLCLKS, 0, IDC_ARROW},
        {PROGRESS_CLASS, ProgressProc, 0, 0, IDC_ARROW},
        {TOOLTIPS_CLASS, TooltipProc, CS_SAVEBITS, COLOR_INFOBK + 1, IDC_ARROW},
        {WC_MENU, MenuWindowProc, CS_SAVEBITS | CS_DROPSHADOW, COLOR_MENU + 1, IDC_ARROW},
    };
    for (const Entry& e : entries) {
      WNDCLASSEXW wc{};
      wc.cbSize = sizeof wc;
      wc.style = e.style;
      wc.lpfnWndProc = e.proc;
      wc.cbWndExtra = 32;
      wc.hCursor = LoadCursorW(nullptr, e.cursor);
      // Not a real brush: Windows accepts a system colour number plus 1 in this field.
      // COLOR_WINDOW is 5 and goes in as 6; the added 1 keeps colour 0 distinct from a null brush.
      wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(e.background));
      wc.lpszClassName = e.name;
      RegisterClassExW(&wc);
    }
  });
}

}  // namespace plat::ui

// The argument is not read, so null or any choice of classes registers the whole table.
BOOL InitCommonControlsEx(const INITCOMMONCONTROLSEX*) {
  plat::ui::RegisterBuiltInClasses();
  return TRUE;
}

void InitCommonControls() { plat::ui::RegisterBuiltInClasses(); }
