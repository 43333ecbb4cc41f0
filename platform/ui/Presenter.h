#pragma once
// Presenting top-level windows. The headless presenter (the default) composes a
// window on demand: its painted surface, or the picture UpdateLayeredWindow gave it,
// with the constant alpha, colour key and window region applied. A presenter that
// shows windows on a display plugs in through SetPresenter.
#include <cairo.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/WinUser.h"

namespace plat::ui {

// The screen a headless program pretends to have: 1920x1080 with a 40-pixel task bar
// at its foot.
inline constexpr RECT kHeadlessScreen{0, 0, 1920, 1080};
inline constexpr RECT kHeadlessWorkArea{0, 0, 1920, 1040};

class Presenter {
 public:
  virtual ~Presenter() = default;
  // A top-level window's picture, position, visibility, z-order, text or icon changed.
  virtual void WindowChanged(HWND topLevel) = 0;
  // The program brought a top-level window to the foreground (SetForegroundWindow): it
  // comes in front of the display's other windows and takes the keyboard.
  virtual void Activate(HWND topLevel) {}
  // An activation begins: told before the program's own record changes, Activate follows.
  virtual void ActivationComing() {}
  // What the display offers (Desktop.h).
  virtual bool TrayAvailable() { return true; }
  virtual bool CompositorRunning() { return true; }
  // The screen's bounds and the part of it left to windows (Desktop.h).
  virtual RECT ScreenRect() { return kHeadlessScreen; }
  virtual RECT WorkArea() { return kHeadlessWorkArea; }
  // Top-level windows of other programs on the display (Desktop.h), by an id of the
  // presenter's; 0 is none. Headless there are none.
  virtual std::uint64_t FindForeignWindow(const std::wstring& title) { return 0; }
  virtual bool ForeignWindowRect(std::uint64_t id, RECT* rect) { return false; }
  virtual bool CloseForeignWindow(std::uint64_t id) { return false; }
  virtual bool ActivateForeignWindow(std::uint64_t id) { return false; }
};
void SetPresenter(std::unique_ptr<Presenter> presenter);
// A presenter's display went away: runs what the program set (OnDisplayLost, Desktop.h).
void DisplayLost();
void NotifyPresenter(HWND anyWindow);
// Brings the window's top-level window forward on the display; `change` makes it the
// active one in the program's own record, between the presenter's two words.
void PresentActivation(HWND anyWindow, const std::function<void()>& change);
// The presenter in use (null: headless), after installing the display's where one is set.
Presenter* CurrentPresenter();

// The window as the screen would show it (premultiplied ARGB, window size); null
// for an unknown window. The caller destroys the surface. Without `constantAlpha` the
// layered window's constant alpha is left out (its colour key, region and per-pixel
// alpha stay): the picture a display is given when it applies that alpha itself.
cairo_surface_t* ComposeWindow(HWND topLevel, bool constantAlpha = true);
// The part of that picture within `part` (window coordinates), the size of what of it lies
// within the window; null for an unknown window or a part outside it.
cairo_surface_t* ComposeWindowPart(HWND topLevel, const RECT& part, bool constantAlpha = true);
// Every visible top-level window over a plain desktop, bottom to top.
cairo_surface_t* ComposeScreen(COLORREF desktop);
// The window composed over the visible top-level windows beneath it (black where none
// is), opaque: how a window with see-through parts (a colour key, a region, per-pixel
// alpha) looks on a screen that cannot blend. Such a screen has no constant alpha
// either: every window, this one and those beneath, is taken at full strength. Null for
// an unknown window.
cairo_surface_t* ComposeOverWindowsBelow(HWND topLevel);
// An owned window as a part of its owner's picture: the owner beneath it (black where
// the window reaches past the owner) and the window over it with its constant alpha,
// colour key and region, opaque. Null for an unknown window or one without an owner.
cairo_surface_t* ComposeOverOwner(HWND topLevel);

bool SaveWindowPng(HWND topLevel, const std::string& path);
bool SaveScreenPng(const std::string& path, COLORREF desktop = RGB(58, 110, 165));

}  // namespace plat::ui
