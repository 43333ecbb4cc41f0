#pragma once
// One device, one conversation. A program that reaches its devices from several threads
// (a road's workers, a page's worker, a disconnect, a timer) gives them one owner, a
// Conversation: every order goes out under a Hold of it, one order or a whole group of
// orders (the parts of a prescription, a write and its read-back, a link's end and the
// adapter's restart), and a thread that wants it meanwhile waits for the group under way
// to end. The wait is bounded by that group's own reply windows, so a thread must not
// wait for another thread while it holds the conversation (send to a window, join a
// worker): the other may be waiting for it. Taking it is a wait for the UI thread's rule
// (platform/win/UiThreadRule.h), whether or not another thread holds it at that moment:
// the UI thread never takes it, it hands the group to a worker.
//
// The platform's device calls (a COM port's or HID device's open, reads, writes, queue,
// purge and close) say which device they talk to. In test builds a call made while another
// thread is inside that device's orders is a breach of the rule "device-conversation",
// reported with both stacks (platform/win/RuleBreach.h): another thread is inside from its
// first call to the device under a hold until the hold ends, and for the length of any
// call it makes without one. A port's own reader and writer threads act for whoever
// talks through the port (PortHelperThread).
//
//   plat::dev::Conversation devices;                     // the program's, one per device set
//   worker: { const plat::dev::Conversation::Hold hold(devices); ... a group of orders ... }
#include <condition_variable>
#include <string>
#include <thread>

#include "platform/win/Lock.h"

namespace plat::dev {

class Conversation {
 public:
  Conversation() = default;
  Conversation(const Conversation&) = delete;
  Conversation& operator=(const Conversation&) = delete;

  // The calling thread holds the conversation while this lives; it waits for another
  // thread's hold to end first. Holds nest on one thread.
  class Hold {
   public:
    explicit Hold(Conversation& conversation);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

   private:
    Conversation& conversation_;
  };

  // Whether the calling thread holds it.
  bool HeldHere() const;
  // How many threads wait for it now (a test's look at a disconnect waiting its turn).
  int Waiting() const;

 private:
  mutable plat::Lock lock_;
  // The wait for it is told to the rule when a hold begins, free or not: this is the
  // condition the hold then waits on, which is not told again.
  std::condition_variable_any free_;
  std::thread::id holder_;
  int depth_ = 0;
  int waiting_ = 0;
};

// The platform's device calls, for the length of one call: the calling thread talks to
// `device` (a COM port's or HID device's node). Reports the breach described above.
class DeviceCall {
 public:
  explicit DeviceCall(const std::string& device);
  ~DeviceCall();
  DeviceCall(const DeviceCall&) = delete;
  DeviceCall& operator=(const DeviceCall&) = delete;

 private:
  std::string device_;  // empty when the call is not watched
};

// Marks the calling thread, while this lives, as a port's own reader or writer: its device
// calls are those of whoever talks through the port, never a party of their own.
class PortHelperThread {
 public:
  PortHelperThread();
  ~PortHelperThread();
  PortHelperThread(const PortHelperThread&) = delete;
  PortHelperThread& operator=(const PortHelperThread&) = delete;
};

}  // namespace plat::dev
