#pragma once
// A display of the demo's own: an Xvfb server that the client shows its windows on, so
// that the demo can picture them as a user sees them, with nothing shown on the user's
// screen and no way into the client's process needed. Every window on it is the
// client's: there is no window manager or compositor, and no tray unless one is started.
#include <sys/types.h>

#include <functional>
#include <string>

struct _XDisplay;

namespace demo {

class PrivateDisplay {
 public:
  // The size the window model takes every screen to have, so that windows stand where it put them.
  static constexpr int kWidth = 1920, kHeight = 1080;

  PrivateDisplay() = default;
  ~PrivateDisplay();
  PrivateDisplay(const PrivateDisplay&) = delete;
  PrivateDisplay& operator=(const PrivateDisplay&) = delete;

  // Starts the server on a display number nobody uses; false with the reason.
  bool Start(std::string& error);
  // ":N", for DISPLAY.
  const std::string& Name() const { return name_; }
  // Puts a system tray (trayer) along the screen's foot, until the display ends; false
  // with the reason when it does not take the tray's selection in time.
  bool StartTray(std::string& error);
  // Whether a window titled `title` is on the screen; one that process `by` shows
  // (_NET_WM_PID) unless `by` is 0.
  bool Shows(const std::wstring& title, pid_t by = 0);

  // Waits (real time) until a window titled `shown` is on the screen and has finished
  // appearing (dialogs fade in where a compositor runs), none titled `gone` (unless empty), and the screen's
  // picture has settled (an animated picture may go on moving); false when that did not
  // come in time or `giveUp` held.
  bool WaitUntilSettled(const std::wstring& shown, const std::wstring& gone, int timeoutMs,
                        const std::function<bool()>& giveUp);
  // Presses and lets go the left mouse button at (x, y) of the topmost window titled
  // `title`, as a user's click; false when there is no such window.
  bool Click(const std::wstring& title, int x, int y);
  // Presses and lets go the key of X keysym `keysym` in the topmost window titled `title`,
  // with Control held when `control`, as a user's keys; false when there is no such window.
  bool Key(const std::wstring& title, unsigned long keysym, bool control);
  // Maps a window over the whole screen and takes it away again, as another program's
  // window passing over: every window under it is to be painted anew.
  void PassOver();
  // Asks the topmost window titled `title` to close, as a window manager's close (its
  // title bar's "×", Alt+F4) does; false when there is no such window.
  bool Close(const std::wstring& title);
  // Writes the part of the screen the windows cover, with a margin of the desktop
  // around them, as a PNG; false with the reason.
  bool SavePng(const std::string& path, std::string& error);

 private:
  void Stop();

  pid_t pid_ = 0;
  pid_t trayPid_ = 0;
  std::string name_;
  _XDisplay* display_ = nullptr;
};

}  // namespace demo
