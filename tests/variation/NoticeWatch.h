#pragma once
// Records on the client's UI thread, as it handles them, every notice that opens and
// closes and every device change that asked for a road, into the seed's timeline: the
// order in which a user saw them. An arrival the client leaves alone (a HID device while
// the adapter's port is known) begins no other device's road.
#include "ShellTestSupport.h"
#include "Timeline.h"

namespace variation {

class NoticeWatch {
 public:
  NoticeWatch(shelltest::ClientWindows& client, Timeline& timeline);
  ~NoticeWatch();
  NoticeWatch(const NoticeWatch&) = delete;
  NoticeWatch& operator=(const NoticeWatch&) = delete;

 private:
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp);
  static LRESULT BeforeHook(int code, WPARAM wp, LPARAM lp);
  Timeline& timeline_;
  HHOOK hook_ = nullptr;
  HHOOK beforeHook_ = nullptr;
};

}  // namespace variation
