// The meter's record download on HID and through the Bluetooth adapter: the order 0x90
// answered with every reading at once.
#include <algorithm>
#include <vector>

#include "DevicePoll.h"
#include "GloComOperationBase.h"
#include "GloDataConverter.h"
#include "HealthFrames.h"
#include "HealthLog.h"
#include "HidChannel.h"
#include "platform/win/Clock.h"

namespace {
constexpr int kOrderRecords = 0x90;
const health::Frame kRecordOrder = {0x10, 0x80, 0x02, 0x00, 0x00, 0x00};
constexpr int kHidPauseMs = 6000;
constexpr int kBluePauseMs = 10000;
// A long answer is still moving from the device while the store or the line keeps
// growing: the reader packs 64 bytes per 50 ms and the tty reports at most about 4 KiB.
constexpr int kSettleTickMs = 200;
constexpr int kSettleLimitMs = 30000;
constexpr int kGatherTickMs = 20;
constexpr int kBlueStatePolls = 20;
constexpr int kBlueEmptyPollMs = 100;
// The largest answer a parse takes: the 16-byte head and 13-byte readings of a full
// meter, relayed 20 device bytes to a 25-byte adapter frame. At the line's 57,600 baud
// it takes about 3 s; a device still sending 20 s after the fixed wait is not answering.
constexpr int kAnswerBytes = 16 + 13 * kGloRecordCapacity;
constexpr int kRelayedAnswerBytes = (kAnswerBytes + 19) / 20 * 25;
constexpr int kBlueQuietLimitMs = 20000;

bool IsRecordOrder(unsigned char order) { return order == 0x80; }
}  // namespace

bool CGloComOperationBase::GloHidGetAllData(HidDevicePath path, GloData* records, int* count) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  if (!HPUsbLinkDevice(device)) {
    HPUsbClosePort();
    return false;
  }
  if (!m_pHidChannel->Send(kRecordOrder.data(), static_cast<int>(kRecordOrder.size()))) {
    HPUsbClosePort();
    return false;
  }
  health::PauseMs(kHidPauseMs);
  // Wait on while the answer is still arriving, so a full meter is taken whole.
  int stored = m_pHidChannel->StoredPackets();
  health::UntilQuiet(
      [&] {
        const int now = m_pHidChannel->StoredPackets();
        const bool grew = now != stored;
        stored = now;
        return grew;
      },
      kSettleTickMs, kSettleLimitMs);
  if (!m_pHidChannel->WaitReply(kOrderRecords, health::ExpectedReplyLength(kOrderRecords))) {
    HPUsbClosePort();
    return false;
  }
  GloDataConverter::ByteToGloDataAll(m_pHidChannel->Reply(), m_pHidChannel->ReplyLength(), records, count);
  if (!HPUsbUnLinkDevice(device)) return false;
  health::PauseMs(300);
  return true;
}

int CGloComOperationBase::GloHBlueGetAllData(int* port, GloData* records, int* count) {
  if (!port) return 0;
  const int linked = HPBlueConnectDevice(*port);
  if (linked != 1) return linked;
  ClearReceive();
  WriteAdapter(health::Tunnel(kRecordOrder));
  // The answer is far larger than the adapter buffer and than what the tty reports at
  // once: gather it while waiting, and then while it keeps coming, within its bounds.
  std::vector<unsigned char> answer(kRelayedAnswerBytes);
  int fill = 0;
  // The record wait is one deadline: the gathering's late wake-ups do not lengthen it.
  for (const plat::PollWindow wait(kBluePauseMs, kGatherTickMs); wait.Open();) {
    wait.Pause();
    health::TakeQueued(*m_SerialPort, answer.data(), kRelayedAnswerBytes, fill);
  }
  for (const plat::PollWindow state(kBlueStatePolls * kBlueEmptyPollMs, kBlueEmptyPollMs); fill == 0 && state.Open();) {
    if (health::TakeQueued(*m_SerialPort, answer.data(), kRelayedAnswerBytes, fill) == 0) state.Pause();
  }
  if (fill > 0) {
    const health::QuietEnd end = health::ReadUntilQuiet(*m_SerialPort, answer.data(), kRelayedAnswerBytes, fill,
                                                        kBlueEmptyPollMs, kBlueQuietLimitMs);
    if (end == health::QuietEnd::TimedOut) {
      // Still sending after the time a full meter needs: no answer to trust.
      HealthLogf("0x90: still receiving after %d bytes\n", fill);
      HPBlueConnectEnd(*port);
      return 0;
    }
    // Past the largest answer: the readings the caller can take are all in.
    if (end == health::QuietEnd::Full) HealthLogf("0x90: answer longer than %d bytes, the rest left\n", fill);
  }
  const int state = health::RelayState(answer.data(), fill, IsRecordOrder);
  if (state != 1) {
    HPBlueConnectEnd(*port);
    return state;
  }
  health::Frame joined;
  if (!health::JoinRelayed(answer.data(), fill, joined)) {
    *count = 0;
    return 1;
  }
  GloDataConverter::ByteToGloDataAll(joined.data(), static_cast<int>(joined.size()), records, count);
  return 1;
}
