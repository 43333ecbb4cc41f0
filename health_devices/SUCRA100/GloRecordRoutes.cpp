// The meter's record download on HID and through the Bluetooth adapter: the order 0x90
// answered with every reading at once.
#include <algorithm>
#include <vector>

#include "DevicePoll.h"
#include "GloComOperationBase.h"
#include "GloDataConverter.h"
#include "HidChannel.h"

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

int StoredPackets(CHidChannel& channel) {
  CHidDev* device = channel.Device();
  if (!device) return 0;
  std::lock_guard guard(device->rsStoreBuf.lock);
  return device->rsStoreBuf.PackNum;
}

bool RelayedRecordAnswer(const std::vector<unsigned char>& b) {
  return b.size() > 6 && b[1] == 0x85 && b[6] == 0x80;
}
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
  for (int waited = 0, before = -1; waited < kSettleLimitMs; waited += kSettleTickMs) {
    const int now = StoredPackets(*m_pHidChannel);
    if (now == before) break;
    before = now;
    health::PauseMs(kSettleTickMs);
  }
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
  // The answer (up to 1,024 readings in 20-byte pieces) is far larger than the adapter
  // buffer and than what the tty reports at once: gather it while waiting.
  std::vector<unsigned char> answer;
  const auto take = [&] {
    const int queued = m_SerialPort.GetInputSize();
    if (queued <= 0) return false;
    std::vector<unsigned char> chunk(static_cast<std::size_t>(queued));
    const unsigned long got = m_SerialPort.Read(chunk.data(), static_cast<unsigned long>(chunk.size()), true);
    answer.insert(answer.end(), chunk.begin(), chunk.begin() + static_cast<long>(got));
    return got > 0;
  };
  for (int waited = 0; waited < kBluePauseMs; waited += kGatherTickMs) {
    health::PauseMs(kGatherTickMs);
    take();
  }
  for (int poll = 0; answer.empty() && poll < kBlueStatePolls; ++poll) {
    if (!take()) health::PauseMs(kBlueEmptyPollMs);
  }
  // Whatever is still on its way.
  while (!answer.empty()) {
    health::PauseMs(kBlueEmptyPollMs);
    if (!take()) break;
  }
  int state = 0;
  if (answer.size() > 1 && (answer[1] == 0x82 || answer[1] == 0x83 || answer[1] == 0x84)) state = 2;
  if (RelayedRecordAnswer(answer)) state = 1;
  if (state != 1) {
    HPBlueConnectEnd(*port);
    return state;
  }
  // Join the relayed frames: 10 85 n chk 00 and n - 1 device bytes each.
  std::vector<unsigned char> joined;
  bool whole = true;
  for (std::size_t p = 0; p + 5 <= answer.size();) {
    const std::size_t n = answer[p + 2];
    if (answer[p] != 0x10 || answer[p + 4] != 0 || n == 0) {
      whole = false;
      break;
    }
    const std::size_t end = std::min(answer.size(), p + 4 + n);
    joined.insert(joined.end(), answer.begin() + static_cast<long>(p + 5), answer.begin() + static_cast<long>(end));
    p += n + 4;
  }
  if (!whole) {
    *count = 0;
    return 1;
  }
  GloDataConverter::ByteToGloDataAll(joined.data(), static_cast<int>(joined.size()), records, count);
  return 1;
}
