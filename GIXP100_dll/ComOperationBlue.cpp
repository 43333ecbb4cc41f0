// The operations that reach a Bluetooth pedometer through the USB Bluetooth adapter:
// each opens the adapter's port, sends one request, gathers the answer in 25-byte
// slots and closes the port. 1 answer, 0 no port or no answer, -1 the adapter's notice
// that the link to the pedometer is gone.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "ComOperationBase.h"
#include "DataConverter.h"
#include "platform/dev/SerialLine.h"
#include "platform/win/Clock.h"

namespace {

// One gathering lasts at most 20 * 50 = 1000 ms in total, with the port's queue checked about
// every millisecond. The limit covers the whole answer, so bytes that keep trickling in do not
// extend it.
constexpr int kGatherPasses = 20;
constexpr int kIdlePassMs = 50;
constexpr int kIdleStepMs = 1;
constexpr int kPlainLength = 10;

// The bytes start out as zeros, so a builder that fills fewer bytes than the length sent leaves
// zero padding behind it. GetElectricity442 depends on this.
struct Frame {
  unsigned char bytes[128] = {};
  int length = 0;
};

Frame Plain(int cmd, int link) {
  Frame f;
  DataConverter::FormatSendDataBlue(cmd, f.bytes, kPlainLength, 1, link);
  f.length = kPlainLength;
  return f;
}

Frame Clear(int cmd, int link) {
  Frame f;
  DataConverter::FormatClearData(cmd, f.bytes, kPlainLength, link);
  f.length = kPlainLength;
  return f;
}

// An RX988 device frame packed with link byte 0.
Frame Packed988(int cmd, int value) {
  // The length starts at 0 and is handed first to the command builder and then to the packer,
  // which works on the same buffer. The order matters because the packer wraps what the builder
  // has written.
  Frame f;
  DataConverter::CmdToByte988(cmd, f.bytes, f.length, value);
  DataConverter::WriteInPackingBlue(f.bytes, f.length, f.length);
  return f;
}

}  // namespace

bool CComOperationBase::onDataArrivalBlue() { return GatherBlue(DataConverter::CheckReceivedDataBlue); }

// Bytes are appended at m_readLength and the buffer is not cleared here, so a second run can
// finish an answer that the first run left partial. A false result has two meanings, and
// m_adapterNotice tells them apart: set means the link is lost, clear means there was no complete
// answer in time.
bool CComOperationBase::GatherBlue(int (*check)(unsigned char* buffer, int length, int spare)) {
  m_port->GetInputSize();
  // Reset on each run, since GatherAnswer would otherwise take a notice from an earlier request
  // for a new one.
  m_adapterNotice = false;
  bool incomplete = true;
  // Twenty idle passes' time for the whole answer, however its bytes come; the queue is
  // looked at every millisecond meanwhile, so an answer still on the line costs its own time.
  const plat::PollWindow window(kGatherPasses * kIdlePassMs, kIdleStepMs);
  while (window.Open()) {
    const int queued = m_port->GetInputSize();
    if (queued <= 0) {
      window.Pause();
      incomplete = true;
      continue;
    }
    // With a full buffer, space and take are 0 and nothing is read into it; the queued bytes then
    // go to the scratch loop below.
    const int space = kReadBufferSize - m_readLength;
    const int take = std::min(queued, space);
    const unsigned long got =
        take > 0 ? m_port->Read(m_readBuffer + m_readLength, static_cast<unsigned long>(take), true) : 0;
    if (queued > space) {
      // More than the buffer holds: drop the rest, the answer cannot be right.
      unsigned char scratch[512];
      // Drained in chunks of up to 512 bytes, so 1200 surplus bytes take reads of 512, 512 and
      // 176. The surplus would otherwise stay queued and be read as part of a later answer.
      for (int left = queued - take; left > 0;) {
        const unsigned long n = m_port->Read(scratch, std::min<unsigned long>(left, sizeof scratch), true);
        // A read that yields nothing would leave the remainder unchanged and the loop without an
        // end.
        if (n == 0) break;
        left -= static_cast<int>(n);
      }
    }
    if (got == 0) {
      incomplete = true;  // nothing came after all: not an answer
    } else {
      m_readLength += static_cast<int>(got);
      // The check sees the whole buffer each time and not just the new bytes, so an answer split
      // over several reads is still recognised. Negative means the adapter's notice, 0 means more
      // is needed, positive means complete.
      const int verdict = check(m_readBuffer, m_readLength, m_packetIndex);
      if (verdict < 0) {
        m_adapterNotice = true;
        break;
      }
      // An overflow keeps the answer incomplete even when the check accepts the part that fitted.
      incomplete = verdict == 0 || queued > space;
    }
    if (!incomplete) break;
  }
  if (m_adapterNotice) return false;
  if (incomplete) {
    std::printf("=========================dataNumber = %d\n", m_packetIndex);
    return false;
  }
  std::printf("===Total Received byte: %d ===\n", m_readLength);
  return true;
}

// The pause comes only between gatherings. Three gatherings with a poll wait of 300 ms can take
// about 3 * 1000 + 2 * 300 = 3600 ms before 0 is returned.
int CComOperationBase::GatherAnswer(int gatherings, int pollWait) {
  for (int attempt = 0; attempt < gatherings; ++attempt) {
    if (attempt > 0) Sleep(pollWait);
    if (onDataArrivalBlue()) return 1;
    if (m_adapterNotice) return -1;
  }
  return 0;
}

// The buffer is cleared before the frame is sent, because the reply check reads from the buffer's
// start and old bytes would spoil it. The answer stays in m_readBuffer for the caller to parse.
int CComOperationBase::BlueRequest(const unsigned char* frame, int length, int firstWait, int pollWait,
                                   int gatherings) {
  ClearReadBuffer();
  SendFrame(frame, length);
  Sleep(firstWait);
  return GatherAnswer(gatherings, pollWait);
}

// Callers parse m_readBuffer after this returns, so closing the port has to leave the buffer and
// m_readLength as they are.
int CComOperationBase::BlueExchange(int port, const unsigned char* frame, int length, int firstWait, int pollWait,
                                    int gatherings) {
  if (!OpenPortFresh(port)) return 0;
  const int result = BlueRequest(frame, length, firstWait, pollWait, gatherings);
  ClosePort();
  return result;
}

// Only collects bytes: the model's reply check is not run and m_adapterNotice is not touched.
// Without a `complete` function the full time is waited.
void CComOperationBase::GatherWhileWaiting(int ms, bool (*complete)(const unsigned char* buffer, int length)) {
  // A negative wait counts as 0; cast directly to the unsigned type it would become an enormous
  // one.
  const std::uint64_t end = plat::ProgramMilliseconds() + static_cast<std::uint64_t>(std::max(ms, 0));
  while (plat::ProgramMilliseconds() < end) {
    const int queued = m_port->GetInputSize();
    const int space = kReadBufferSize - m_readLength;
    // Once the buffer is full nothing more is read, and the rest of the time is slept away.
    if (queued > 0 && space > 0) {
      const unsigned long got =
          m_port->Read(m_readBuffer + m_readLength, static_cast<unsigned long>(std::min(queued, space)), true);
      m_readLength += static_cast<int>(got);
      if (complete && complete(m_readBuffer, m_readLength)) return;
      continue;
    }
    Sleep(plat::dev::kPollTickMs);
  }
}

// --- slots 54 to 72 ---

int CComOperationBase::GetConfigPara(int port, MachineInfo info, GixConfigInfo* config, int link) {
  const Frame f = Plain(0x30, link);
  const int r = BlueExchange(port, f.bytes, f.length, 100, 10);
  if (r == 1 && config) DataConverter::ByteToConfigPara(info, m_readBuffer, m_readLength, *config);
  return r;
}

int CComOperationBase::SetConfigPara(int port, MachineInfo info, GixConfigInfo config, int link) {
  Frame f;
  // The frame length follows the device's config layout, so `info` must describe the connected
  // pedometer.
  f.length = DataConverter::UsesNewerConfigLayout(info) ? 25 : 23;
  DataConverter::ConfigParaToByte(0x32, info, f.bytes, f.length, config, link);
  const int r = BlueExchange(port, f.bytes, f.length, 100, 1);
  // Byte 10 of the answer is the device's result: nonzero gives 1, zero gives 0. A return of 0
  // therefore covers a missing answer as well as a zero result byte; -1 passes through.
  return r == 1 ? (m_readBuffer[10] != 0 ? 1 : 0) : r;
}

int CComOperationBase::GetSerialNumBlue(int port, MachineInfo* info, int link) {
  const Frame f = Plain(0x60, link);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  if (r == 1 && info) DataConverter::ByteToSerialNumBlue(m_readBuffer, m_readLength, *info);
  return r;
}

int CComOperationBase::GetDataAndTime(int port, char* date, char* time, int link) {
  const Frame f = Plain(0xF0, link);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  if (r != 1) return r;
  // An answer counts as 1 only if both output texts were given and the parser accepted it.
  return date && time && DataConverter::ByteToDataAndTimeBlue(m_readBuffer, m_readLength, date, time) ? 1 : 0;
}

int CComOperationBase::SetDataAndTime(int port, const char* date, const char* time, int link) {
  Frame f;
  f.length = 16;
  // A clock text the builder cannot read is not sent as a garbage frame.
  if (!DataConverter::DataAndTimeToByteBlue(0xF2, f.bytes, f.length, 7, const_cast<char*>(date),
                                            const_cast<char*>(time), link))
    return 0;
  const int r = BlueExchange(port, f.bytes, f.length, 100, 1);
  return r == 1 ? (m_readBuffer[10] != 0 ? 1 : 0) : r;
}

int CComOperationBase::GetPrescriptionBlue(int port, PrescriptionInfo* prescription, int link) {
  const Frame f = Plain(0x3C, link);
  const int r = BlueExchange(port, f.bytes, f.length, 500, 100);
  if (r == 1 && prescription) DataConverter::ByteToPrescriptionBlue(m_readBuffer, m_readLength, *prescription);
  return r;
}

int CComOperationBase::SetPrescriptionBlue(int port, PrescriptionInfo prescription, int link) {
  Frame f;
  f.length = 100;
  DataConverter::PrescriptionToByteBlue(0x3E, f.bytes, f.length, prescription, link);
  // The poll wait of 300 ms is the longest in this file, so a slow answer to this 100-byte frame
  // gets more time between gatherings.
  const int r = BlueExchange(port, f.bytes, f.length, 100, 300);
  return r == 1 ? (m_readBuffer[10] != 0 ? 1 : 0) : r;
}

int CComOperationBase::ConnectEndBlue(int port, int link) {
  const Frame f = Plain(0x24, link);
  return BlueExchange(port, f.bytes, f.length, 10, 1);
}

int CComOperationBase::SaveHourDataBlue(int port, int link) {
  const Frame f = Plain(0x42, link);
  return BlueExchange(port, f.bytes, f.length, 10, 1);
}

int CComOperationBase::SetDisplayModeBlue(int port, int mode, int link) {
  Frame f;
  f.length = 11;
  DataConverter::FormatSetDisplayModeBlue(0x36, f.bytes, mode, f.length, link);
  // An answer and a missing answer both come back as 0; only the link-lost notice is told apart,
  // as -1.
  return BlueExchange(port, f.bytes, f.length, 10, 1) < 0 ? -1 : 0;
}

int CComOperationBase::GetDisplayModeBlue(int port, int& mode, int link) {
  const Frame f = Plain(0x34, link);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  // `mode` is left as the caller set it unless an answer arrived.
  if (r == 1) DataConverter::ByteToDisplayModeBlue(m_readBuffer, m_readLength, mode);
  return r;
}

int CComOperationBase::ClearDataBlue(int port, int link) {
  const Frame f = Clear(0x44, link);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  return r == 1 ? (m_readBuffer[10] != 0 ? 1 : 0) : r;
}

int CComOperationBase::GetElectricityBlue(int port, int link, float& volts) {
  const Frame f = Clear(0x22, link);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  if (r == 1) DataConverter::ByteToElectricityBlue(m_readBuffer, m_readLength, volts);
  return r;
}

int CComOperationBase::SaveDayData988(int port, int) {
  const Frame f = Packed988(0x40, 0);
  return BlueExchange(port, f.bytes, f.length, 10, 1);
}

int CComOperationBase::SaveHourData988(int port, int) {
  const Frame f = Packed988(0x42, 0);
  return BlueExchange(port, f.bytes, f.length, 10, 1);
}

int CComOperationBase::GetBind988(int port, bool& bound) {
  const Frame f = Packed988(0x38, 0);
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  if (r != 0) DataConverter::ByteToMorvekBind(m_readBuffer, m_readLength, bound);
  return r;
}

int CComOperationBase::SetBind988(int port, int value) {
  const Frame f = Packed988(0x3A, value);
  return BlueExchange(port, f.bytes, f.length, 10, 1);
}

int CComOperationBase::GetElectricity442(int port, int value, float& volts) {
  Frame f;
  DataConverter::ByteCmdToByteGet442(0x22, f.bytes, f.length, value);
  // Replaces the length set by the builder, so that 10 bytes go out whatever the command itself
  // needed.
  f.length = kPlainLength;  // padded with zeros, no adapter header
  const int r = BlueExchange(port, f.bytes, f.length, 10, 1);
  if (r == 1) DataConverter::ByteToElectricityBlue(m_readBuffer, m_readLength, volts);
  return r;
}
