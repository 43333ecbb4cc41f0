#pragma once
// The rule for starting a road worker (identification, pre-upload, upload) while an
// earlier one still runs. The UI thread never waits for the earlier one: the start is
// recorded and made once that worker's end has reached the UI thread as a posted
// message. Requests of one kind merge into one waiting start; a removal drops the
// waiting starts of the device that went; no two road workers run at once, and none
// starts while the road is held (the steps after an upload still use the device).
// The UI thread alone uses it.
#include <deque>
#include <optional>
#include <string>

#include "Workers.h"

// The device a start is for: the serial port's name, or the HID device's path.
struct RoadDevice {
  std::wstring port;
  std::wstring hidPath;
  bool operator==(const RoadDevice&) const = default;
};

struct RoadStart {
  Worker kind;
  RoadDevice device;
  // The start of a new road for the device (found, linked, asked for by the user);
  // otherwise the next step of the running road, made only while its device stays.
  bool newRoad = false;
};

class CRoadStarts {
 public:
  // Records a start; a waiting start of the same kind keeps its place and takes the
  // newer device (a new road when either is).
  void Request(Worker kind, const RoadDevice& device, bool newRoad);
  // Drops the waiting starts for this device.
  void Drop(const RoadDevice& device);
  void DropAll();
  // The waiting start that may be made now, taken out; none while a road worker runs
  // or the road is held.
  std::optional<RoadStart> Next();
  // A road worker was started; its end has reached the UI thread.
  void Started();
  void Ended();
  void Hold();
  void Release();
  bool Running() const { return running_ > 0; }
  // No road worker runs and none waits to start.
  bool Idle() const { return running_ == 0 && waiting_.empty(); }
  bool Waiting(Worker kind) const;

 private:
  std::deque<RoadStart> waiting_;
  int running_ = 0;
  int holds_ = 0;
};
