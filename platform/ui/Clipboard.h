#pragma once
// The texts that edits copy, cut and paste: the display's CLIPBOARD and PRIMARY
// selections where windows are shown on an X11 display (shared with every program on
// it), the process's own pair otherwise, so a headless program copies and pastes
// between its own edits. Texts end their lines with "\n", as on the display.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui::clipboard {

enum class Selection {
  kClipboard,  // what copy and cut put and paste takes
  kPrimary,    // the text last selected, pasted with the middle button
};

// Puts a text on a selection (taking it over from any other program).
void Put(Selection which, const std::wstring& text);
// The text a selection holds now, perhaps another program's: empty when none is held,
// its holder offers no text, or it does not answer in time (a few seconds, while the
// calling thread serves the messages other threads send it).
std::wstring Get(Selection which);
// Whether a selection is held by anyone (so pasting may give something).
bool Held(Selection which);

// A paste that keeps its window painting and taking input while another program answers:
// the text is asked for on a thread of the clipboard's own, and `window` is posted
// kPastedMessage once it has come (empty when the holder gave nothing in time); TakePasted
// then gives it, once. The texts asked for one window come in the order asked.
inline constexpr UINT kPastedMessage = 0x03F3;
void AskPaste(HWND window, Selection which);
std::optional<std::wstring> TakePasted(HWND window);
// Whether a paste has been asked for and its text not yet posted (for the automation's
// idle: a test's paste is done once its text is in the edit).
bool PastesUnderWay();
// How many pastes were asked for since the start, those done included.
std::uint64_t PastesAsked();

// Where the texts live; the display's selections replace the process's own.
class Store {
 public:
  virtual ~Store() = default;
  virtual void Put(Selection which, const std::wstring& text) = 0;
  virtual std::wstring Get(Selection which) = 0;
  virtual bool Held(Selection which) = 0;
};
void SetStore(std::unique_ptr<Store> store);

}  // namespace plat::ui::clipboard
