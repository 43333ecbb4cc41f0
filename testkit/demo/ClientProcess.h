#pragma once
// The client program as a child process of the demo, in the demo's environment.
#include <sys/types.h>

#include <string>

namespace demo {

class ClientProcess {
 public:
  ClientProcess() = default;
  ~ClientProcess();
  ClientProcess(const ClientProcess&) = delete;
  ClientProcess& operator=(const ClientProcess&) = delete;

  // Whether `program` is there to be started; false with the reason.
  static bool Present(const std::string& program, std::string& error);
  // Starts `program`; headless: without a display, as the tests present. `timeScale`
  // scales its pauses; `clockFile`, unless empty, is the clock it follows
  // (platform/win/SharedClock.h); quiet: its console output goes away.
  bool Start(const std::string& program, bool headless, double timeScale, const std::string& clockFile, bool quiet,
             std::string& error);
  // Waits (real time) until its main window is there; false when it ended or the time ran out.
  bool WaitForMainWindow(int timeoutMs);
  // Whether it still runs; when it has ended, `Status()` describes how.
  bool Running();
  std::string Status() const;
  pid_t Pid() const { return pid_; }
  // Ends it (SIGTERM, then SIGKILL after a while) and waits for it.
  void End();

 private:
  pid_t pid_ = 0;
  bool ended_ = false;
  int status_ = 0;
};

}  // namespace demo
