#pragma once
// What the presenter asked of the display about its windows' mapping and stacking, what
// the server and the window manager answered, and each change of the desktop's services
// with what told of it, the latest lines kept: a window that never shows, or one that
// stands where it should not, can then be followed to where it went astray.
#include <chrono>
#include <cstdarg>
#include <deque>
#include <mutex>
#include <string>

#include "platform/win/Lock.h"

namespace plat::ui::x11 {

class MapRecord {
 public:
  // A line, printf-style, stamped with the milliseconds since the record began.
  void Note(const char* format, ...) __attribute__((format(printf, 2, 3)));
  // The lines kept, oldest first, one a line.
  std::string Text() const;

 private:
  static constexpr size_t kLines = 400;
  const std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
  mutable plat::Lock lock_;
  std::deque<std::string> lines_;
};

}  // namespace plat::ui::x11
