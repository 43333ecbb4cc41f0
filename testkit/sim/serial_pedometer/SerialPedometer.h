#pragma once
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "CableNames.h"
#include "DleFrames.h"
#include "FaultPlan.h"
#include "OrderTap.h"
#include "PedometerModels.h"
#include "PtyDevice.h"
#include "ReplyHold.h"

namespace sim {

struct SimDate {
  int year = 2015, month = 3, day = 4;  // full year
};

// One day slot of the day ring (general layout numbers; a layout sends what it has).
struct SimDay {
  bool used = false;
  SimDate date;
  int steps = 0, distance = 0, minutes = 0, calories = 0, exercise = 0, fast = 0, effective = 0;
  int extra1 = 0, extra2 = 0;
  int morningGoal = 0, morningBegin = 0, morningEnd = 0, morningSteps[2] = {};
  int eveningGoal = 0, eveningBegin = 0, eveningEnd = 0, eveningSteps[2] = {};
};

// One hour slot. General layout: minutes and steps of pace classes 0 and 1;
// RX422 layout: total minutes, minutes of classes 1 and 2, total steps.
struct SimHour {
  bool used = false;
  SimDate date;
  int hour = 0;
  int minutes0 = 0, minutes1 = 0, steps0 = 0, steps1 = 0;
  int total = 0, m1 = 0, m2 = 0, steps = 0;
};

struct SimPresDay {
  bool used = false;
  SimDate date;
  int recipe = 0, taskBits = 0, taskCount = 0;
};

// Everything the pedometer holds and answers with.
struct PedometerState {
  std::array<std::uint8_t, 3> version{};     // firmware code as three bytes
  std::array<std::uint8_t, 3> production{15, 3, 4};
  std::array<std::uint8_t, 9> serial{9, 1, 2, 3, 4, 5, 6, 7, 0};  // bytes 18..26 of the identity
  int weight = 60, stepWidth = 70, goalThousands = 8;
  int clock[6] = {15, 3, 4, 10, 16, 5};      // yy MM dd hh mm ss
  int d1 = 0;
  int morningBegin = 6, morningEnd = 8, morningGoal = 3000;
  int eveningBegin = 18, eveningEnd = 19, eveningGoal = 2000;
  std::uint8_t presSwitch = 0x55;
  std::array<std::uint8_t, 46> prescription{};
  bool acceptPrescription = true;
  int warranty[3] = {16, 3, 4};
  int dayAddress = 3, hourAddress = 77, third = 1;
  std::vector<SimDay> days;
  std::vector<SimHour> hours;
  std::vector<SimPresDay> presDays;
};

// A serial pedometer on a pseudo-terminal: answers the DLE protocol with the rings of
// its model, keeps what is written to it, and misbehaves on request.
class SerialPedometer {
 public:
  static constexpr const char* kCableName = kCp210xCable;

  SerialPedometer(const SimModel& model, const std::string& firmwareCode);
  ~SerialPedometer();

  bool Start(unsigned comNumber, const std::string& friendlyName = kCableName);
  void Stop();
  // Pulled out: the port leaves the device table and closes, from any thread, the order
  // tap's included. Start plugs it in again.
  void Unplug() { pty_.Unplug(); }

  // Fills the rings: records dated back from the device clock, one slot in every
  // `emptyEvery` left empty (0: none).
  void FillRings(int emptyEvery);
  // The device as a person plugs it in: its clock at now (China time), the rings filled up
  // to their last slots (today and this hour), where it stands.
  void WalkUpToNow(int emptyEvery);

  // Runs f on the state under the device's lock.
  template <class F>
  auto With(F f) {
    std::lock_guard guard(lock_);
    return f(state_);
  }
  void SetFault(const FaultPlan& plan) { faults_.Set(plan); }
  // Spend the time the bytes take on a 57600-baud line before each reply.
  void SetLinePacing(bool on) { pacing_ = on; }
  // Holds the reply to a request until the test lets it go (by the request's command).
  ReplyHold& Held() { return held_; }

  // Sees each request before it is answered.
  void SetOrderTap(OrderTap::Tap tap) { tap_.Set(std::move(tap)); }

  // Request commands received, in order, and the packet numbers of the data requests.
  std::vector<int> Commands();
  std::vector<int> PacketRequests(int command);
  void ClearLog();
  // Bytes that crossed the line both ways since the last ClearLog.
  std::size_t LineBytes();
  // Each request since the last ClearLog and what its exchange put on the line, as the
  // line pacing counts it: the request's bytes, and the reply's (0 without one).
  struct LineExchange {
    int command;
    std::size_t requestBytes, replyBytes;
  };
  std::vector<LineExchange> Exchanges();

  const SimModel& Model() const { return model_; }
  std::string FirmwareCode() const { return firmware_; }
  unsigned ComNumber() const { return pty_.ComNumber(); }

 private:
  void OnBytes(const std::uint8_t* data, std::size_t length);
  bool Answer(const DleFrame& request, Bytes& payload);
  Bytes DayPacket(int n) const;
  Bytes HourPacket(int n) const;
  Bytes PresPacket(int n) const;
  void Reply(int command, const Bytes& payload, std::size_t requestBytes);

  const SimModel model_;
  const std::string firmware_;
  PtyDevice pty_;
  DleReader reader_;
  FaultSchedule faults_;
  OrderTap tap_;
  bool pacing_ = false;
  std::mutex lock_;
  PedometerState state_;
  std::vector<std::pair<int, int>> log_;  // command, packet
  std::vector<LineExchange> exchanges_;
  std::size_t lineBytes_ = 0;
  ReplyHold held_;
};

}  // namespace sim
