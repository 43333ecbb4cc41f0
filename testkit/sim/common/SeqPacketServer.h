#pragma once
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "DeviceActivity.h"
#include "platform/dev/DeviceTable.h"

namespace sim {

// The device end of a HID double: a SOCK_SEQPACKET socket in a private folder, listed in
// the device table as a HID device. Every connection is a separate reader, as with
// hidraw: a report sent goes to every connection open at the time.
class SeqPacketServer {
 public:
  // Called on the server thread with each report a connection sent.
  using Receiver = std::function<void(const std::uint8_t* report, std::size_t length)>;

  SeqPacketServer() = default;
  ~SeqPacketServer();
  SeqPacketServer(const SeqPacketServer&) = delete;
  SeqPacketServer& operator=(const SeqPacketServer&) = delete;

  // Listens in a new folder below $XDG_RUNTIME_DIR (else, or where that folder's path is
  // too long for a socket's, /tmp) named after `prefix`, or in the folder PlugInto gave,
  // and registers `entry` with the socket's path. False when the socket cannot be made.
  bool Start(const std::string& prefix, plat::dev::TableEntry entry, Receiver receiver);
  // From the next Start on, the socket is `folder`/device, made anew at each Start: as a
  // PC gives the device plugged into a socket the node the last one there had.
  void PlugInto(std::string folder) { place_ = std::move(folder); }
  void Stop();
  // The device is pulled out: connections closed, socket removed, registration dropped.
  void Unplug();

  // Sends one report to every reader; a reader whose queue is full misses it.
  void Broadcast(const std::vector<std::uint8_t>& report);

  const std::string& SocketPath() const { return socketPath_; }
  int Readers() const;

 private:
  void Run();
  void CloseAll();
  // The socket's node and the table entry go (clientsLock_ held).
  void RemoveNode();
  void Wake();

  std::string place_, folder_, socketPath_;
  int listenFd_ = -1, wakeFd_ = -1;
  bool nodeRemoved_ = false;  // under clientsLock_
  Receiver receiver_;
  mutable std::mutex clientsLock_;
  std::vector<int> clients_;
  std::thread thread_;
  std::atomic<bool> running_{false};
  std::atomic<bool> unplug_{false};
  plat::dev::DeviceRegistration registration_;
  std::unique_ptr<InputWatch> inputWatch_;  // connections and reports the device has not taken yet
};

}  // namespace sim
