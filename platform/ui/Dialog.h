#pragma once
// Dialogs made from layouts and the modal loop that every modal window runs (the
// dialog functions, CDialog::DoModal and message boxes share it).
#include <functional>

#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Window.h"

namespace plat::ui {

// Creates the dialog and its controls, sends WM_INITDIALOG and shows it when the
// layout says WS_VISIBLE. `hook` runs on the dialog window before its first message.
HWND CreateDialogFromTemplate(const DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM param, CreationHook hook);

// Runs a modal loop on the calling thread until EndDialog: the owner is disabled
// meanwhile; `preTranslate` sees each message first and may swallow it. Returns
// the EndDialog result, or -1 when the dialog went away without one.
INT_PTR RunModal(HWND dlg, HWND owner, const std::function<bool(MSG&)>& preTranslate);

}  // namespace plat::ui
