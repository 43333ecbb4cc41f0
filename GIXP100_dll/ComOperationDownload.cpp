// The packet downloads of the serial pedometers: the prescription days of every model and
// the packet walk that the step downloads of the models (ComOperationModels.cpp) share.
#include <vector>

#include "ComOperationBase.h"
#include "DataConverter.h"
#include "GixLog.h"
#include "RingPlan.h"

bool CComOperationBase::ReadRing(int port, const RingWalk& walk, const RingRead& read, int* count) {
  const bool walked = WalkRing(walk, m_packetIndex, [&](int packet) {
    ClearReadBuffer();
    const unsigned char payload[4] = {0x00, static_cast<unsigned char>(packet >> 8), static_cast<unsigned char>(packet),
                                      0x00};
    std::vector<unsigned char> frame(DataConverter::SerialFrameLength(read.command, payload, 4));
    DataConverter::SendPrescriptionData(read.command, packet, frame.data(), static_cast<int>(frame.size()));
    SendFrame(frame.data(), static_cast<int>(frame.size()));
    if (!WaitReply(15, 5)) {
      GixLog(read.timeoutLine);
      ConnectEnd(port);
      return PacketResult::kFailed;
    }
    // The caller's array holds one ring; a device cannot fill more than that.
    if (*count >= read.capacity || !read.parse(*count)) return PacketResult::kPassed;
    ++*count;
    return read.stopAbove >= 0 && *count > read.stopAbove ? PacketResult::kLast : PacketResult::kStored;
  });
  return walked && ConnectEnd(port);
}

bool CComOperationBase::ReadPrescriptionDays(int ring, const char* timeoutLine, int port, PresEveryData* results,
                                             int* resultCount, int* startPacket, const char* lastDate,
                                             const char* deviceDateTime) {
  if (!results || !resultCount || !startPacket) return false;
  m_packetIndex = *startPacket;
  *resultCount = 0;
  if (!LastDateHasThreeParts(lastDate, true)) return false;
  if (!ConnectStart(port)) return false;
  const std::optional<RingPlan> plan = PlanRing(false, *startPacket, ring, lastDate, nullptr, deviceDateTime);
  if (!plan) return false;
  if (*startPacket > ring - 1) return false;  // connected, and no closing frame
  if (plan->fromZero) m_packetIndex = 0;
  // A whole-ring read of prescription days plans one packet less than a step read.
  const int planned = plan->fromZero ? ring - 1 : plan->planned;
  // The read ends once the count exceeds the ring; walking the ring ends it first.
  const RingRead read{timeoutLine, 0x54, ring, ring, [&](int& count) {
                        return DataConverter::ByteToPrescriptionData(m_readBuffer, m_readLength, results, count,
                                                                     m_packetIndex);
                      }};
  return ReadRing(port, RingWalk{*startPacket, ring, planned + 4, nullptr}, read, resultCount);
}

bool CComOperationBase::GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,
                                         const char* lastDate, int, const char* deviceDateTime, int) {
  return ReadPrescriptionDays(31, "CComOperationBase::GetPresEveryData通信超时", port, results, resultCount,
                              startPacket, lastDate, deviceDateTime);
}
