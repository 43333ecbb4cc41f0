#pragma once
// Small helpers for the window-model tests: windows whose procedure is a lambda,
// threads started through our own CreateThread, and the test resource folder.
#include <functional>
#include <string>

#include "platform/ui/WinUser.h"

namespace uitest {

using Proc = std::function<LRESULT(HWND, UINT, WPARAM, LPARAM)>;

// A window of the test class; `proc` sees every message and may fall back to
// DefWindowProc. The procedure is copied for each call, so a handler may destroy
// its own window.
HWND MakeWindow(Proc proc, DWORD style = WS_POPUP | WS_VISIBLE, RECT rect = {100, 100, 400, 300}, HWND parent = nullptr,
                const wchar_t* title = L"", DWORD exStyle = 0);

// Starts a thread with CreateThread (so waiting on it runs our wait hook).
HANDLE Spawn(std::function<void()> body);

// Waits on another thread (at most `waitMs` of program time) for a menu window to open;
// when one does, `act` runs on that thread with it, once its thread is idle. Returns the
// thread to wait for; the menu's loop runs on its owner's thread meanwhile.
HANDLE WatchForMenu(int waitMs, std::function<void(HWND)> act);

// Dispatches everything queued for the calling thread, without waiting.
void Pump();

// Gives a layered window a picture with per-pixel alpha from a 32-bit bitmap
// (UpdateLayeredWindow with ULW_ALPHA), placed at `at`.
bool PushLayered(HWND hwnd, HBITMAP bitmap, POINT at, SIZE size);

// Points the resource store at the tests' own resources.
void UseTestResources();

// Where a test saves a picture for a person to look at: $TRELM_UI_PNG_DIR, else /tmp.
std::string OutputPath(const std::string& name);

}  // namespace uitest
