#pragma once
// Driving the client's dialogs like a user: a modal dialog runs on the test thread while
// a driver thread finds it, reads it and clicks it; modeless ones are driven on the test
// thread. Pixels come from the composed window; PNGs go to $TRELM_UI_PNG_DIR (else /tmp).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform/gdi/AfxGdi.h"
#include "tests/client_controls/ControlTestSupport.h"
#include "tests/platform_ui/UiTestSupport.h"
#include "platform/ui/Automation.h"
#include "platform/ui/WinUser.h"

namespace dlgtest {

namespace at = plat::ui::automation;

// How long a driver waits for something that must happen (the automation's waits run on
// the wall clock, also while the program clock is held).
int Patience();

using ctltest::Describe;
using ctltest::Near;
using ctltest::OutputPath;
using uitest::Spawn;

// Waits for a thread of ours (uitest::Spawn) while this thread's messages are served.
void Join(HANDLE thread);

// Runs `modal` here while `driver` gets the window titled `title` (after it is idle). A
// window the driver leaves open is closed afterwards, with a failure.
INT_PTR RunModal(const std::function<INT_PTR()>& modal, const std::wstring& title,
                 const std::function<void(HWND)>& driver);

// A control's rectangle in its dialog's client coordinates; its visibility and text.
CRect ClientRectOf(HWND dialog, int id);
bool Visible(HWND dialog, int id);
std::wstring TextOf(HWND dialog, int id);
// Clicks a control like a user and waits until the dialog's thread is idle again.
void ClickControl(HWND dialog, int id);
// Waits until the dialog's fade-in has reached opaque (or it is not layered).
void WaitOpaque(HWND dialog);
BYTE LayeredAlpha(HWND window);  // 255 for a window that is not layered
POINT WindowOrigin(HWND window);

void Save(HWND topLevel, const std::string& name);
// How many pixels of a client rectangle lie near a colour.
int CountNear(HWND topLevel, const RECT& client, COLORREF c, int tolerance = 40);

// The label's ink: pixels that change when the label is hidden (the background it is drawn
// over shows then), counted where they lie near `colour`.
int InkNear(HWND dialog, int id, COLORREF colour, int tolerance = 40);

// The frame every dialog shows: the outer pixel in the frame colour, the next in the
// border colour, on all four sides (away from the corners and the close button).
void ExpectFrameAndBorder(HWND dialog);

// The client's resources, the default look, a faster clock; all restored afterwards.
class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace dlgtest
