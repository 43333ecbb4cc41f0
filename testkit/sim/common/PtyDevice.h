#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <termios.h>

#include "DeviceActivity.h"
#include "platform/dev/DeviceTable.h"

namespace sim {

// A serial device on the master side of a pseudo-terminal, listed in the device table
// under a COM number. The client opens the slave with real termios; it may close and
// reopen it any number of times (the master then sees EIO/POLLHUP and waits).
class PtyDevice {
 public:
  // Called on the device thread with each chunk of bytes the client wrote.
  using Receiver = std::function<void(const unsigned char* data, std::size_t length)>;

  PtyDevice();
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  // Opens the pty, registers it and starts the device thread. False when no pty opens.
  bool Start(unsigned comNumber, const std::string& friendlyName, Receiver receiver);
  void Stop();

  // Writes to the client; safe from the device thread and others. Returns the bytes
  // written: fewer when the client has not read for 100 ms or is gone.
  std::size_t Send(const unsigned char* data, std::size_t length);
  // A Send waits for the client to read or to open the port again: the pty has no room.
  // Once there is room, the device has work to do however late its thread wakes.
  bool BlockedOnClient() const;
  // The device goes away and comes back on a new pty under the same COM number, as a
  // cable pulled and plugged in again.
  bool Replug();
  // The device goes away for good: the pty closes and leaves the device table, while
  // the device thread keeps running. Safe from the receiver.
  void Unplug();
  // The device leaves the device table while its pty stays open, as a removal may be
  // announced before the line fails.
  void Unlist();
  // The line settings the client last applied to the slave (a pty master reads the
  // slave's termios); false when the device is gone.
  bool LineSettings(termios& out);

  // How many times the client has opened the port since Start.
  int Opens();

  const std::string& SlavePath() const { return slavePath_; }
  unsigned ComNumber() const { return comNumber_; }

 private:
  bool OpenPty();
  void ClosePty();
  void Run();
  void CountOpens();  // with lock_ held

  std::string friendlyName_;
  unsigned comNumber_ = 0;
  Receiver receiver_;
  std::mutex lock_;  // master fd and registration
  int master_ = -1;
  int wake_[2] = {-1, -1};
  int openWatch_ = -1;
  int opens_ = 0;
  std::string slavePath_;
  plat::dev::DeviceRegistration registration_;
  std::atomic<bool> running_{false};
  std::atomic<int> roomWaitFd_{-1};  // the master a Send waits on for room, or -1
  std::thread thread_;
  std::unique_ptr<InputWatch> inputWatch_;  // what the client wrote and the device has not read
};

}  // namespace sim
