#pragma once
#include <mutex>
#include <string>

namespace sim {

// What a simulator does wrong, and when: the fault hits replies to `command` (-1: any),
// after `skip` of them have gone out normally, for `count` replies (-1: for good).
// Garbage: noise of the reply's length in place of the reply. Pulled: the device is
// pulled out instead of replying, and stays out.
enum class Fault { None, BadChecksum, StrayLeadingByte, Silence, HalfReply, CloseMidReply, Garbage, Pulled };

struct FaultPlan {
  Fault fault = Fault::None;
  int command = -1;
  int skip = 0;
  int count = 1;
};

// Thread-safe countdown of one plan.
class FaultSchedule {
 public:
  void Set(const FaultPlan& plan) {
    std::lock_guard guard(lock_);
    plan_ = plan;
  }
  // The fault for the next reply to a request of this command.
  Fault Next(int command) {
    std::lock_guard guard(lock_);
    if (plan_.fault == Fault::None || (plan_.command >= 0 && plan_.command != command)) return Fault::None;
    if (plan_.skip > 0) {
      --plan_.skip;
      return Fault::None;
    }
    if (plan_.count == 0) return Fault::None;
    if (plan_.count > 0) --plan_.count;
    return plan_.fault;
  }

 private:
  std::mutex lock_;
  FaultPlan plan_;
};

// "bad-checksum", "stray-byte", "silence", "half-reply", "close", "garbage", "pulled" -> Fault; None if
// unknown.
inline Fault FaultFromName(const std::string& name) {
  if (name == "bad-checksum") return Fault::BadChecksum;
  if (name == "stray-byte") return Fault::StrayLeadingByte;
  if (name == "silence") return Fault::Silence;
  if (name == "half-reply") return Fault::HalfReply;
  if (name == "close") return Fault::CloseMidReply;
  if (name == "garbage") return Fault::Garbage;
  if (name == "pulled") return Fault::Pulled;
  return Fault::None;
}

}  // namespace sim
