// The scale's records of its four users, on HID and through the Bluetooth adapter.
#include <algorithm>
#include <cstring>
#include <cstdio>
#include <vector>

#include "DeviceClock.h"
#include "DevicePoll.h"
#include "HealthFrames.h"
#include "HidChannel.h"
#include "WeightComOperationBase.h"

namespace {
constexpr int kOrderRecords = 0x81;
constexpr int kOrderCommand80 = 0x80;
constexpr int kHidPauseMs = 2000;
constexpr int kBluePauseMs = 3500;
constexpr int kAfterUserMs = 300;
constexpr int kRecordBytes = 16;
// Records start after the 4-byte header, the 2-byte count and 2 more bytes.
constexpr int kFirstRecord = 8;
constexpr int kDrainTickMs = 100;
// A whole receive buffer takes about a second on the line.
constexpr int kDrainLimitMs = 10000;

// The check byte stands before the payload and is its sum; with one payload byte both are the user
// number.
health::Frame UserOrder(int order, int user) {
  const auto u = static_cast<unsigned char>(user);
  return {0x10, static_cast<unsigned char>(order), 0x01, u, u};
}

}  // namespace

int CWeightComOperationBase::ParseUserRecords(const unsigned char* answer, int len, WeightData* area) {
  // Bytes 4 and 5 are read next, so a shorter answer has no count to read.
  if (len < 6) return 0;
  // The count is in bytes, high byte first. With 00 30 (48) three records are announced; if len is
  // 40, only (40 - 8) / 16 = 2 are present, and 2 are taken.
  const int announced = (answer[4] * 256 + answer[5]) / kRecordBytes;
  const int present = len > kFirstRecord ? (len - kFirstRecord) / kRecordBytes : 0;
  const int n = std::max(0, std::min({announced, present, kWeightRecordsPerUser}));
  for (int i = 0; i < n; ++i) {
    const unsigned char* r = answer + kFirstRecord + i * kRecordBytes;
    WeightData& w = area[i];
    std::snprintf(w.recordtime, sizeof w.recordtime, "%s",
                  health::ChinaTimeText(health::SecondsAt(r), "%Y%m%d %H:%M:%S").c_str());
    w.tag = r[4];
    // Tenths, high byte first: 02 BC is 700, so 70.0.
    w.weight = static_cast<float>(r[5] * 256 + r[6]) / 10.0f;
    w.age = r[7];
    w.height = r[8];
    w.sex = r[9];
    w.BMI = static_cast<float>(r[10] * 256 + r[11]) / 10.0f;
    w.BMR = r[12] * 256 + r[13];
    w.extra = r[14];
  }
  return n;
}

// A negative count on entry skips that user; otherwise it is overwritten with the number of
// records read. One link serves all users, and a failure part way leaves the counts of the users
// already read in place.
bool CWeightComOperationBase::WeightReadDataById(HidDevicePath path, WeightData* areas, int counts[4]) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  if (!HPUsbLinkDevice(device)) {
    HPUsbClosePort();
    return false;
  }
  for (int user = 1; user <= kWeightUsers; ++user) {
    if (counts[user - 1] < 0) continue;
    // HidExchange closes the channel when no answer comes.
    if (!HidExchange(kOrderRecords, UserOrder(kOrderRecords, user), kHidPauseMs)) return false;
    // Each user has a fixed stretch of the array: user 3 starts at 2 * kWeightRecordsPerUser,
    // however few records the others gave.
    counts[user - 1] = ParseUserRecords(m_pHidChannel->Reply(), m_pHidChannel->ReplyLength(),
                                        areas + (user - 1) * kWeightRecordsPerUser);
  }
  if (!HPUsbUnLinkDevice(device)) return false;
  health::PauseMs(kAfterUserMs);
  return true;
}

// Unlike the record read, this links and unlinks for each user and skips counts of 0 as well. It
// stops at the first user that fails, with the orders of earlier users already carried out.
bool CWeightComOperationBase::WeightHidCommand80(HidDevicePath path, int counts[4]) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  for (int user = 1; user <= kWeightUsers; ++user) {
    if (counts[user - 1] <= 0) continue;
    bool done = false;
    if (HPUsbLinkDevice(device) && HidExchange(kOrderCommand80, UserOrder(kOrderCommand80, user), kHidPauseMs))
      done = HPUsbUnLinkDevice(device);
    else
      HPUsbClosePort();
    if (!done) return false;
    health::PauseMs(kAfterUserMs);
  }
  return true;
}

int CWeightComOperationBase::TunnelUserOrder(int port, int order, int user) {
  const int linked = HPBlueConnectDevice(port);
  if (linked != 1) return linked;
  // Old bytes must go before the order is written, or they could be judged as its answer.
  ClearReceive();
  WriteAdapter(health::Tunnel(UserOrder(order, user)));
  health::PauseMs(kBluePauseMs);
  const int state = HPBlueDataArrival();
  if (state != 1) HPBlueConnectEnd(port);
  return state;
}

void CWeightComOperationBase::DrainAdapter() {
  health::ReadUntilQuiet(*m_SerialPort, m_RecvBuf, kReceiveCapacity, m_nRecvLen, kDrainTickMs, kDrainLimitMs);
}

// Only -1 skips a user here, whereas the HID read skips any negative count. A state other than 1
// is returned at once, and the counts of later users keep their entry values.
int CWeightComOperationBase::WeightBlueReadDataById(int* port, WeightData* areas, int counts[4]) {
  if (!port) return 0;
  for (int user = 1; user <= kWeightUsers; ++user) {
    if (counts[user - 1] == -1) continue;
    const int state = TunnelUserOrder(*port, kOrderRecords, user);
    if (state != 1) return state;
    // The first read decides the state; the rest of a long answer may still be queued.
    DrainAdapter();
    // A frame that is not a relayed one leaves nothing parsed, and no count that would
    // make the caller take its area's old contents for readings.
    health::Frame joined;
    WeightData* area = areas + (user - 1) * kWeightRecordsPerUser;
    counts[user - 1] = health::JoinRelayed(m_RecvBuf, m_nRecvLen, joined)
                           ? ParseUserRecords(joined.data(), static_cast<int>(joined.size()), area)
                           : 0;
  }
  return 1;
}

// Nothing is drained or parsed: the state alone says whether the device answered, and the next
// user's order clears the buffer first.
int CWeightComOperationBase::WeightBlueCommand80(int* port, int counts[4]) {
  if (!port) return 0;
  for (int user = 1; user <= kWeightUsers; ++user) {
    if (counts[user - 1] <= 0) continue;
    const int state = TunnelUserOrder(*port, kOrderCommand80, user);
    if (state != 1) return state;
    health::PauseMs(kAfterUserMs);
  }
  return 1;
}
