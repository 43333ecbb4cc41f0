#pragma once
// Automation for tests: find windows, drive them with real input (the messages a
// user's mouse and keyboard produce, through the owning thread's queue), wait until
// their thread is idle, read texts and pixels, save pictures. Time-outs are how long the
// test is willing to wait: real time, never shorter than that much program time, running
// on while the program clock is held (see platform/win/Clock.h).
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui::automation {

HWND FindTopLevel(const std::wstring& title);  // this program's windows only
HWND WaitForWindow(const std::wstring& title, int timeoutMs);
HWND WaitForWindowGone(HWND hwnd, int timeoutMs);  // null once it is gone
HWND FindControl(HWND parent, int id);              // any descendant
HWND FindControlByText(HWND parent, const std::wstring& text);
std::wstring Text(HWND hwnd);

// Returns once the window's thread has handled all input and messages queued before
// the call and has painted, and the text of a paste asked for has come and been taken;
// false on time-out or when the window is gone. Called on the window's own thread it
// dispatches what is queued instead.
bool WaitIdle(HWND hwnd, int timeoutMs = 10000);

// Mouse input at a point of the window's client area (default: its centre).
void MouseMove(HWND hwnd, POINT client);
void MouseDown(HWND hwnd, POINT client, bool right = false);
void MouseUp(HWND hwnd, POINT client, bool right = false);
void Click(HWND hwnd);
// A click at the window's centre would reach it: nothing stands over it there and no
// modal dialog has disabled its top-level window.
bool Reachable(HWND hwnd);
void ClickAt(HWND hwnd, POINT client);
// Presses at a window point and moves by (dx, dy) before releasing.
void Drag(HWND hwnd, POINT client, int dx, int dy);
void Wheel(HWND hwnd, int delta);
// Keyboard input to a window: characters as typed, or one key.
void Type(HWND hwnd, const std::wstring& text);
void Key(HWND hwnd, UINT vk);
// A key pressed while a modifier (VK_MENU, VK_CONTROL, VK_SHIFT) is held.
void KeyWith(HWND hwnd, UINT modifier, UINT vk);

struct Pixel {
  BYTE r, g, b, a;
  bool operator==(const Pixel&) const = default;
};
// The composed top-level window's pixel at window coordinates (un-premultiplied).
Pixel PixelAt(HWND topLevel, int x, int y);

// One composition of a window, for reading many pixels.
class Snapshot {
 public:
  explicit Snapshot(HWND topLevel);
  ~Snapshot();
  Snapshot(const Snapshot&) = delete;
  Snapshot& operator=(const Snapshot&) = delete;
  Pixel At(int x, int y) const;
  int Width() const;
  int Height() const;

 private:
  void* surface_;
};
bool SavePng(HWND topLevel, const std::string& path);

}  // namespace plat::ui::automation
