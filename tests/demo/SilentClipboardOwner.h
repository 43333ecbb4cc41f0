#pragma once
// A program that takes a display's clipboard and never answers a request for it: what a
// paste meets when the program that copied hangs.
#include <string>

struct _XDisplay;

namespace demo {

// The X keysym of the "v" key (Control+V pastes).
inline constexpr unsigned long kKeyV = 0x76;

class SilentClipboardOwner {
 public:
  explicit SilentClipboardOwner(const std::string& display);
  ~SilentClipboardOwner();
  SilentClipboardOwner(const SilentClipboardOwner&) = delete;
  SilentClipboardOwner& operator=(const SilentClipboardOwner&) = delete;

  // Whether it holds the clipboard.
  bool Owns() const;
  // Whether a program has asked it for the clipboard's contents by now (one thread asks).
  bool Asked();

 private:
  _XDisplay* display_;
  unsigned long window_ = 0;
  unsigned long clipboard_ = 0;
  bool asked_ = false;
};

}  // namespace demo
