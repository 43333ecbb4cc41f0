#include "platform/dev/Conversation.h"

#include <map>
#include <vector>

#include "platform/win/RuleBreach.h"
#include "platform/win/UiThreadRule.h"

namespace plat::dev {
namespace {

// Who is inside a device's orders.
struct Inside {
  std::thread::id thread;
  bool held = false;  // under a hold of that thread, until the hold ends
  int calls = 0;      // that thread's calls under way
  rules::SavedStack began;
};

plat::Lock& InsideLock() {
  static plat::Lock lock;
  return lock;
}

std::map<std::string, Inside>& InsideOf() {
  static std::map<std::string, Inside> inside;
  return inside;
}

// The calling thread's holds of any conversation, the devices it talked to under them,
// and where the outermost one began.
thread_local int t_holds = 0;
thread_local std::vector<std::string> t_talkedTo;
thread_local rules::SavedStack t_holdBegan;
thread_local int t_helper = 0;

// The outermost hold ends: the devices it talked to are nobody's.
void LeaveDevices() {
  if (t_talkedTo.empty()) return;
  const std::thread::id me = std::this_thread::get_id();
  std::lock_guard guard(InsideLock());
  auto& inside = InsideOf();
  for (const std::string& device : t_talkedTo) {
    const auto found = inside.find(device);
    if (found == inside.end() || found->second.thread != me) continue;
    found->second.held = false;
    if (found->second.calls == 0) inside.erase(found);
  }
  t_talkedTo.clear();
}

}  // namespace

Conversation::Hold::Hold(Conversation& conversation) : conversation_(conversation) {
  const std::thread::id me = std::this_thread::get_id();
  // Free or not now, the conversation is held across a group of orders and their reply
  // windows: taking it is a wait (a nested hold waits for nothing).
  if (!conversation_.HeldHere() && rules::WaitBreaksRule(-1))
    rules::ReportUiThreadWait("a hold of the devices' conversation (the group of orders under way)");
  {
    std::unique_lock guard(conversation_.lock_);
    const auto mine = [&] { return conversation_.depth_ == 0 || conversation_.holder_ == me; };
    if (!mine()) {
      ++conversation_.waiting_;
      conversation_.free_.wait(guard, mine);
      --conversation_.waiting_;
    }
    conversation_.holder_ = me;
    ++conversation_.depth_;
  }
  if (t_holds++ == 0 && rules::ChecksOn()) t_holdBegan = rules::SavedStack::Here(1);
}

Conversation::Hold::~Hold() {
  if (--t_holds == 0) LeaveDevices();
  std::lock_guard guard(conversation_.lock_);
  if (--conversation_.depth_ > 0) return;
  conversation_.holder_ = {};
  conversation_.free_.notify_all();
}

bool Conversation::HeldHere() const {
  std::lock_guard guard(lock_);
  return depth_ > 0 && holder_ == std::this_thread::get_id();
}

int Conversation::Waiting() const {
  std::lock_guard guard(lock_);
  return waiting_;
}

DeviceCall::DeviceCall(const std::string& device) {
  if (device.empty() || t_helper > 0 || !rules::ChecksOn()) return;
  const std::thread::id me = std::this_thread::get_id();
  rules::SavedStack other;
  {
    std::lock_guard guard(InsideLock());
    Inside& inside = InsideOf()[device];
    if (inside.thread != std::thread::id() && inside.thread != me) {
      other = inside.began;
    } else {
      if (inside.thread == std::thread::id()) {
        inside.thread = me;
        inside.began = t_holds > 0 ? t_holdBegan : rules::SavedStack::Here(1);
      }
      ++inside.calls;
      if (t_holds > 0 && !inside.held) {
        inside.held = true;
        t_talkedTo.push_back(device);
      }
      device_ = device;
    }
  }
  if (device_.empty())
    rules::Report("device-conversation",
                  "two threads inside one device's orders at once: this thread talks to " + device +
                      " while another thread's orders to it are under way",
                  other.Text());
}

DeviceCall::~DeviceCall() {
  if (device_.empty()) return;
  std::lock_guard guard(InsideLock());
  auto& inside = InsideOf();
  const auto found = inside.find(device_);
  if (found == inside.end() || found->second.thread != std::this_thread::get_id()) return;
  if (--found->second.calls == 0 && !found->second.held) inside.erase(found);
}

PortHelperThread::PortHelperThread() { ++t_helper; }
PortHelperThread::~PortHelperThread() { --t_helper; }

}  // namespace plat::dev
