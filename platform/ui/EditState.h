#pragma once
// Inside of the edit control: its state and the steps its keys, mouse and context menu
// share (Edit.cpp draws and takes input; EditCommands.cpp copies, cuts, pastes and undoes).
#include <string>

#include "platform/ui/Clipboard.h"
#include "platform/ui/Controls.h"

namespace plat::ui::edit {

struct EditState : ControlState {
  int selStart = 0;
  int selEnd = 0;  // the caret
  int limit = 30000;
  bool modified = false;
  wchar_t password = 0;
  int scroll = 0;  // first pixel column shown
  // One step of undo, as edits keep it: the text and selection before the last change;
  // undoing swaps them with what is shown, so a second undo redoes.
  bool canUndo = false;
  std::wstring undoText;
  int undoStart = 0, undoEnd = 0;
  bool typing = false;        // the last change was a typed character: the next joins its step
  bool rightPressed = false;  // the right button went down on the edit (its release opens the menu)
};

bool HidesText(HWND h, const EditState& s);  // a password edit
bool ReadOnly(HWND h);
// The selection's bounds, ordered and within the text.
void SelectionOf(HWND h, const EditState& s, int& from, int& to);

// Replaces the selection with text, within the limit, as one step of undo (a typed
// character joins the step of the one typed before it); false when nothing changed.
bool ReplaceSelection(HWND h, EditState& s, const std::wstring& text, bool typed = false);
void SelectAll(HWND h, EditState& s);

// A clipboard text as an edit takes it: one line holds only the first line, several end
// theirs with "\r\n"; control characters other than tabs stay out.
std::wstring PastedText(const std::wstring& from, bool multiLine);

// WM_COPY, WM_CUT, WM_PASTE (from a selection, whose text comes later: Pasted), WM_CLEAR,
// WM_UNDO.
void Copy(HWND h, EditState& s);
void Cut(HWND h, EditState& s);
void Paste(HWND h, clipboard::Selection from);
// The text a paste asked for has come: it replaces the selection as it stands now.
void Pasted(HWND h, EditState& s, const std::wstring& pasted);
void Clear(HWND h, EditState& s);
bool Undo(HWND h, EditState& s);
// What the user selected becomes the display's PRIMARY selection (not a password's).
void OfferPrimary(HWND h, const EditState& s);
// The right button's menu at a screen point (x -1: below the caret).
void ContextMenu(HWND h, EditState& s, POINT at);

}  // namespace plat::ui::edit
