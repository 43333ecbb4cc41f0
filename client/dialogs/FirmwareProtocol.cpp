/*
 * Sends the image in lockstep with the boot loader: each block waits for its answer before the
 * next goes out, and each group of 16 ends with a check byte that must come back unchanged. The
 * first failure ends the transfer with its result code.
 */
#include "FirmwareProtocol.h"

#include "SerialPortFW.h"

namespace firmware {

namespace {

constexpr unsigned char kSync1 = 0xAA, kSync2 = 0x55;

// One answer of the device: 0 when it begins with AA 55 (its status in `status`).
// Bytes a short answer leaves out keep the FF they were preset with.
int ReadAnswer(CSerialPortFW& port, unsigned char& status) {
  unsigned char reply[3] = {0xFF, 0xFF, 0xFF};
  if (port.Read(reply, sizeof reply) < 0) return kReceiveError;
  if (reply[0] != kSync1 || reply[1] != kSync2) return kSyncError;
  status = reply[2];
  return 0;
}

}  // namespace

const char* ResultText(int result) {
  switch (result) {
    case kWritten: return "正常结束消息";
    case kSendError: return "数据发送错误";
    case kReceiveError: return "数据接收错误";
    case kSyncError: return "数据同步错误";
    case kBlockRefused: return "64字节校验错误";
    default: return "未知错误";
  }
}

// Multiplies before dividing, since integer division would otherwise give 0 until the last block:
// block 1216 gives 832 * 100 / 1664 = 50.
int Percent(int block) { return (block - (kFirstBlock - 1)) * 100 / kBlocksSent; }

int SendFirmwareBlocks(CSerialPortFW& port, const unsigned char* image, const TransferEvents& events) {
  for (int block = kFirstBlock; block <= kLastBlock; ++block) {
    const unsigned char* bytes = image + (block - 1) * kBlockBytes;
    if (port.Write(bytes, kBlockBytes) != kBlockBytes) return kSendError;
    unsigned char status = 0xFF;
    if (int answer = ReadAnswer(port, status); answer != 0) return answer;
    // Told before the status is judged, so a refused first block still counts as an answer.
    if (block == kFirstBlock && events.answered) events.answered();
    if (status != 0) return kBlockRefused;
    if (events.blockTaken) events.blockTaken(block);

    if (block % kBlocksPerCheck == 0) {
      // The first check follows block 400, as 384 is a multiple of 16; stepping back 15 blocks
      // lands on block 385, so no group covers unsent blocks.
      const unsigned char* first = bytes - (kBlocksPerCheck - 1) * kBlockBytes;
      const unsigned char check =
          static_cast<unsigned char>(FirmwareBlockChecksum(first, kBlocksPerCheck * kBlockBytes) & 0xFF);
      if (port.Write(&check, 1) != 1) return kSendError;
      unsigned char echo = 0;
      if (int answer = ReadAnswer(port, echo); answer != 0) return answer;
      if (echo != check) return kCheckError;
    }
    if (events.blockDone) events.blockDone();
  }
  return kWritten;
}

}  // namespace firmware

int FirmwareBlockChecksum(const unsigned char* bytes, int length) {
  // Bytes 01 02 sum to 3, whose complement ends in FC.
  unsigned sum = 0;
  for (int i = 0; i < length; ++i) sum += bytes[i];
  return static_cast<int>(~sum);
}
