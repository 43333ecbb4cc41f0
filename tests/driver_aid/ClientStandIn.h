#pragma once
// The client's main window as the driver helper reaches it: a window titled
// "Zolvi网数据上传工具" on a thread of its own that tells of every message 1275 code it
// receives ("code 1541") and every change of its enabled state ("enable 0").
#include <functional>
#include <string>

#include "platform/win/Windows.h"
#include "platform/ui/WinUser.h"

namespace driveraid_test {

class ClientStandIn {
 public:
  // `tell` runs on the window's thread for each event.
  explicit ClientStandIn(std::function<void(const std::string&)> tell);
  ~ClientStandIn();
  ClientStandIn(const ClientStandIn&) = delete;
  ClientStandIn& operator=(const ClientStandIn&) = delete;

  HWND Window() const { return hwnd_; }

 private:
  static DWORD Run(LPVOID self);
  std::function<void(const std::string&)> tell_;
  HANDLE thread_ = nullptr;
  HANDLE ready_ = nullptr;
  HWND hwnd_ = nullptr;
};

}  // namespace driveraid_test
