#pragma once
// Records on the client's UI thread, as it handles them, every notice that opens and
// closes and every device arrival, into the seed's timeline: the order in which a user
// saw them.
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
  Timeline& timeline_;
  HHOOK hook_ = nullptr;
};

}  // namespace variation
