#pragma once
// A device object of the client (the pedometer library's, the health devices'), reached
// only through the client's one conversation with its devices (plat::dev::Conversation):
// a call made with -> holds the conversation for that call, and Hold() holds it for a
// group of calls, with the object as it was when the hold began. So the disconnect
// button, the idle timer, a settings page and a step after the upload never interleave
// their orders: each waits for the order or group under way. A hold must not wait for
// another thread (send to a window, join a worker), and the UI thread takes none.
#include <atomic>
#include <cstddef>

#include "platform/dev/Conversation.h"
#include "platform/dev/OrderAbort.h"
#include "platform/win/RuleBreach.h"

template <class Device>
class DeviceObject {
 public:
  explicit DeviceObject(plat::dev::Conversation& conversation) : conversation_(conversation) {}
  DeviceObject(const DeviceObject&) = delete;
  DeviceObject& operator=(const DeviceObject&) = delete;

  // The library's live object (or none); the one before is no longer reached.
  DeviceObject& operator=(Device* device) {
    device_ = device;
    return *this;
  }

  explicit operator bool() const { return device_.load() != nullptr; }
  bool operator==(std::nullptr_t) const { return device_.load() == nullptr; }

  // The object with the conversation held.
  class Held {
   public:
    Held(plat::dev::Conversation& conversation, Device* device) : hold_(conversation), device_(device) {}
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    Device* operator->() const { return device_; }
    Device& operator*() const { return *device_; }
    explicit operator bool() const { return device_ != nullptr; }
    // For a call that takes the object itself, made while this hold lives.
    Device* Get() const { return device_; }

   private:
    const plat::dev::Conversation::Hold hold_;
    Device* const device_;
  };

  // One call: the hold lasts to the end of the calling expression.
  Held operator->() const { return Held(conversation_, device_.load()); }
  // A group of calls.
  Held Hold() const { return Held(conversation_, device_.load()); }

  // A hold whose calls write one value on the device together (a write with its answer,
  // records closed before a clock): a stop of the worker lets them finish, and they do
  // not begin once it has come (plat::dev::OrderGroup).
  class Whole {
   public:
    Whole(plat::dev::Conversation& conversation, Device* device) : held_(conversation, device) {}
    Whole(const Whole&) = delete;
    Whole& operator=(const Whole&) = delete;
    Device* operator->() const { return held_.Get(); }
    explicit operator bool() const { return static_cast<bool>(held_); }
    Device* Get() const { return held_.Get(); }

   private:
    const Held held_;  // the conversation first: the group runs while it is ours
    const plat::dev::OrderGroup group_;
  };
  Whole Written() const { return Whole(conversation_, device_.load()); }
  // The object for a call that sends no order and must not wait for the orders under
  // way (how far a read has come).
  Device* Peek() const { return device_.load(); }
  // The object itself, for calls made under a hold of the conversation that the caller
  // keeps for them (a group that spans several objects, orders kept in functions).
  // Asked for without that hold, it is a breach of the conversation's rule.
  Device* Object() const {
    if (!conversation_.HeldHere())
      plat::rules::Report("device-conversation", "a device object taken outside the conversation with the devices");
    return device_.load();
  }

 private:
  plat::dev::Conversation& conversation_;
  std::atomic<Device*> device_{nullptr};
};
