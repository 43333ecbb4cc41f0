#pragma once
// A home of the demo's own for the client and the simulators it starts: settings, log and
// device table in a fresh folder under /tmp, gone afterwards unless kept.
#include <string>

namespace demo {

class PrivateHome {
 public:
  PrivateHome() = default;
  ~PrivateHome();
  PrivateHome(const PrivateHome&) = delete;
  PrivateHome& operator=(const PrivateHome&) = delete;

  // Makes the folder and points the environment (and so every program started from here)
  // at it.
  bool MakeHome(std::string& error);
  void KeepHome() { keepHome_ = true; }
  const std::string& Home() const { return home_; }
  // The client's whole log, as it stands (GBK).
  std::string ClientLog() const;

 private:
  std::string home_;
  bool keepHome_ = false;
};

}  // namespace demo
