/*
 * Keeps a bounded log of timestamped lines that threads can add to and read under one lock.
 */
#include "platform/ui/x11/MapRecord.h"

#include <cstdio>

namespace plat::ui::x11 {

void MapRecord::Note(const char* format, ...) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count();
  char text[256];
  int at = std::snprintf(text, sizeof text, "%8lld ms  ", static_cast<long long>(ms));
  va_list args;
  va_start(args, format);
  // The stamp and the message share the 256 bytes; a longer line is cut, not overrun.
  std::vsnprintf(text + at, sizeof text - static_cast<size_t>(at), format, args);
  va_end(args);
  std::lock_guard g(lock_);
  lines_.emplace_back(text);
  // The oldest line makes room for the newest.
  if (lines_.size() > kLines) lines_.pop_front();
}

std::string MapRecord::Text() const {
  std::lock_guard g(lock_);
  std::string out;
  for (const std::string& line : lines_) out += line + "\n";
  return out;
}

}  // namespace plat::ui::x11
