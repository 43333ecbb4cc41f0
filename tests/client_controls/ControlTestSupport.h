#pragma once
// Hosts for the drawn-control tests: a top-level window of one background colour on the
// test thread, pixel reading of the composed window, and PNGs for a person to look at.
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Automation.h"
#include "platform/ui/WinUser.h"

namespace ctltest {

namespace at = plat::ui::automation;

// A visible top-level window (client area `width` x `height`) painted in `background`.
class Host {
 public:
  Host(int width, int height, COLORREF background);
  ~Host();
  HWND hwnd() const { return hwnd_; }
  // A child control of a built-in class at a client rectangle.
  HWND Child(const wchar_t* cls, const wchar_t* text, DWORD style, RECT r, int id);
  // Handles everything queued, lets hover times pass and repaints; pixels read after it
  // come from one picture of the window, taken at the first read.
  void Settle() const;
  at::Pixel At(int x, int y) const;      // client coordinates
  at::Pixel At(HWND child, int x, int y) const;  // a child's client coordinates
  void Save(const std::string& name) const;
  // WM_COMMAND and row-button messages the window received.
  struct Received {
    UINT msg;
    WPARAM wp;
    LPARAM lp;
  };
  const std::vector<Received>& Messages() const;
  int Commands(int id) const;

 private:
  HWND hwnd_ = nullptr;
  mutable std::unique_ptr<at::Snapshot> shot_;
};

// The folder the PNGs go to: $TRELM_UI_PNG_DIR, else /tmp.
std::string OutputPath(const std::string& name);
bool Near(at::Pixel p, COLORREF c, int tolerance = 3);
std::string Describe(at::Pixel p);
// Points the resource store at the source tree's resources (our art) or the tests'.
void UseClientResources();
void UseTestResources();

}  // namespace ctltest
