#pragma once
// A top-level X window of "another program" on the test's own connection, the way a
// file manager's window appears to the presenter.
#include <string>

#include <X11/Xlib.h>

namespace x11test {

class OtherProgramWindow {
 public:
  // 300 x 200 at (x, y), titled through _NET_WM_NAME; `takesDelete`: it takes the window
  // manager's close request (WM_DELETE_WINDOW).
  OtherProgramWindow(const std::string& utf8Title, int x, int y, bool takesDelete = true);
  ~OtherProgramWindow();
  OtherProgramWindow(const OtherProgramWindow&) = delete;
  OtherProgramWindow& operator=(const OtherProgramWindow&) = delete;

  static constexpr int kWidth = 300, kHeight = 200;
  void Destroy();
  void Move(int x, int y);
  // Whether it was asked to close (WM_DELETE_WINDOW), waiting up to `ms` for the request.
  bool AskedToClose(int ms = 2000);
  Window Xid() const { return xid_; }

 private:
  Window xid_ = 0;
};

}  // namespace x11test
