/*
 * Runs the wired serial operations as request and reply. Most go through Transact, which opens the
 * port, sends the connect frame, sends the request, waits for the reply, lets a callback parse it
 * and sends the end frame. Replies collect in m_readBuffer up to m_readLength, and every new step
 * starts that buffer over, so a reply has to be parsed inside the callback. GetMachineInfo stands
 * apart: it sends its request without a connect frame and polls the port itself.
 */
#include "ComOperationBase.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "DataConverter.h"
#include "GixLog.h"
#include "platform/win/Clock.h"

namespace {

constexpr unsigned long kBaud = 57600;

// A frame of one of the plain one-byte requests (connect, reads, saves).
std::vector<unsigned char> PlainFrame(int cmd) {
  std::vector<unsigned char> frame(8);
  DataConverter::FormatSendData(cmd, frame.data(), 8);
  return frame;
}

// A frame with a caller-built payload, sized for its stuffed bytes.
std::vector<unsigned char> PayloadFrame(int cmd, const unsigned char* payload, int length) {
  // Stuffing makes the length depend on the payload's values, so it is computed first and the
  // frame is then written into exactly that room.
  std::vector<unsigned char> frame(DataConverter::SerialFrameLength(cmd, payload, length));
  DataConverter::WriteSerialFrame(cmd, payload, length, frame.data(), static_cast<int>(frame.size()));
  return frame;
}

}  // namespace

CComOperationBase::CComOperationBase() {
  std::memset(m_dateText, 0, sizeof m_dateText);
  std::memset(m_readBuffer, 0, sizeof m_readBuffer);
  m_readProgress = 0;
  m_readKind = 0;
  m_adapterNotice = false;
}

CComOperationBase::~CComOperationBase() = default;

bool CComOperationBase::onDataArrival() { return GatherReply(DataConverter::CheckReceivedData); }

bool CComOperationBase::OpenPort(int port) {
  // Closing first makes it possible to call this on an open port, as ConnectEnd does in the middle
  // of a transaction.
  m_port->Close();
  m_port->AtachHandler(this);
  if (!m_port->Open(static_cast<unsigned long>(port), kBaud)) {
    std::printf("Can't open 'COM%d', Please check!\n", port);
    return false;
  }
  return true;
}

// Resets only the length; old bytes stay in the buffer behind it. ClearReadBuffer wipes them as
// well.
bool CComOperationBase::OpenPortFresh(int port) {
  m_readLength = 0;
  return OpenPort(port);
}

void CComOperationBase::ClosePort() { m_port->Close(); }

bool CComOperationBase::SendFrame(const unsigned char* frame, int length) {
  // True only if the port took the whole frame. The cast is there because Write takes a non-const
  // pointer.
  return m_port->Write(const_cast<unsigned char*>(frame), static_cast<unsigned long>(length)) ==
         static_cast<unsigned long>(length);
}

// Looks for the reply three times and sleeps after each miss. With pauses 100 and 1 it looks after
// about 100, 101 and 102 ms, so the first pause must cover nearly all of the device's answering
// time.
bool CComOperationBase::WaitReply(int firstPause, int retryPause) {
  Sleep(static_cast<DWORD>(firstPause));
  for (int attempt = 0; attempt < 3; ++attempt) {
    if (onDataArrival()) return true;
    Sleep(static_cast<DWORD>(retryPause));
  }
  return false;
}

void CComOperationBase::ClearReadBuffer() {
  m_readLength = 0;
  std::memset(m_readBuffer, 0, sizeof m_readBuffer);
}

// Success leaves the port open for the request that follows; a missing answer closes it.
bool CComOperationBase::ConnectStart(int port) {
  m_readLength = 0;
  if (!OpenPort(port)) return false;
  const auto frame = PlainFrame(0x20);
  SendFrame(frame.data(), 8);
  if (!WaitReply(100, 1)) {
    GixLog("CComOperationBase::ConnectStart通信超时");
    ClosePort();
    return false;
  }
  return true;
}

// Sends the end frame on a newly opened port and closes it whatever the answer. It resets
// m_readLength, so an earlier reply is lost to the parsers from here on.
bool CComOperationBase::ConnectEnd(int port) {
  m_readLength = 0;
  if (!OpenPort(port)) return false;  // re-opening drops unread input
  const auto frame = PlainFrame(0x24);
  SendFrame(frame.data(), 8);
  const bool ended = WaitReply(25, 1);
  if (!ended) GixLog("CComOperationBase::ConnectEnd通信超时");
  ClosePort();
  return ended;
}

bool CComOperationBase::Transact(int port, const unsigned char* frame, int length, const Exchange& exchange,
                                 const std::function<bool()>& onReply) {
  if (!ConnectStart(port)) return false;
  // Drops the answer to the connect frame, which would otherwise stand in front of the reply to
  // the request.
  ClearReadBuffer();
  SendFrame(frame, length);
  if (!WaitReply(exchange.firstPause, exchange.retryPause)) {
    GixLog(exchange.timeoutLine);
    // The outcome of the end frame is ignored, as the request has failed already. The save
    // operations switch this step off and just close the port.
    if (exchange.endOnTimeout) ConnectEnd(port);
    ClosePort();
    return false;
  }
  // The callback runs while the reply is still in the buffer. If it returns false, the port closes
  // without an end frame.
  if (onReply && !onReply()) {
    ClosePort();
    return false;
  }
  // The result is that of the end frame. A false can therefore come after the callback has filled
  // the caller's data.
  return ConnectEnd(port);
}

bool CComOperationBase::GetInitData(int port, CommHosuInitInfo* info) {
  const auto frame = PlainFrame(0x30);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetInitData通信超时", 1, 1, true}, [&] {
    // A null target skips the parsing but not the exchange, so the call can still return true. The
    // other getters built on Transact do the same.
    if (info) DataConverter::ByteToCommHosuInitInfo(m_readBuffer, m_readLength, *info);
    return true;
  });
}

bool CComOperationBase::SetInitData(int port, CommHosuInitInfo info) {
  unsigned char payload[12];
  // Checked before the port is opened, so a refused clock setting sends nothing.
  if (!DataConverter::CommHosuInitInfoPayload(info, payload)) return false;  // one clock text without the other
  const auto frame = PayloadFrame(0x32, payload, 12);
  return Transact(port, frame.data(), static_cast<int>(frame.size()),
                  {"CComOperationBase::SetInitData通信超时", 500, 100, true});
}

bool CComOperationBase::GetMachineInfo(int port, MachineInfo* info) {
  constexpr int kPolls = 20;
  constexpr int kPollMs = 15;
  m_readLength = 0;
  if (!OpenPort(port)) return false;
  const auto frame = PlainFrame(0x12);
  SendFrame(frame.data(), 8);
  Sleep(kPollMs);
  m_port->GetInputSize();
  // The check de-stuffs in place; it works on a copy so the received bytes stay whole.
  std::vector<unsigned char> work(kReadBufferSize, 0);
  // Twenty polls' time for the reply, however late each poll's pause ends.
  const plat::PollWindow window(kPolls * kPollMs, kPollMs);
  while (window.Open()) {
    const int queued = m_port->GetInputSize();
    if (queued < 0) return false;
    if (queued == 0) {
      window.Pause();
      continue;
    }
    // Never reads past the end of m_readBuffer. When the buffer is full without a valid reply, the
    // loop ends and the call fails.
    const int take = std::min(queued, kReadBufferSize - m_readLength);
    if (take <= 0) break;
    m_readLength += static_cast<int>(m_port->Read(m_readBuffer + m_readLength, static_cast<unsigned long>(take), true));
    // Copies all bytes received so far on each round, because the check before has altered the
    // copy and the reply may come in several parts.
    std::memcpy(work.data(), m_readBuffer, m_readLength);
    if (DataConverter::VerifyReceivedData(work.data(), m_readLength, m_packetIndex)) {
      if (!info) return false;
      return DataConverter::CheckMachineInfo(m_readBuffer, work.data(), m_readLength, info->firmwareVersion,
                                             info->productionDate, info->serialNumber);
    }
  }
  ClosePort();
  return false;
}

bool CComOperationBase::GetWarrantyDate(int port, char* out) {
  const auto frame = PlainFrame(0x70);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetWarrantyDate通信超时", 10, 1, true}, [&] {
    DataConverter::ByteToDateInfo(m_readBuffer, m_readLength, m_dateText);
    // Copies the text with its terminator, ten characters as 11 bytes. The cap keeps the copy
    // within m_dateText, and out needs room for as much.
    if (out) std::memcpy(out, m_dateText, strnlen(m_dateText, sizeof m_dateText - 1) + 1);
    return true;
  });
}

bool CComOperationBase::GetDay3Night4(int port, DAY3NIGHT4* periods) {
  const auto frame = PlainFrame(0x38);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetDay3Night4通信超时", 100, 1, true}, [&] {
    if (periods) DataConverter::ByteToDay3Night4(m_readBuffer, m_readLength, *periods);
    return true;
  });
}

bool CComOperationBase::SetDay3Night4(int port, DAY3NIGHT4 periods) {
  unsigned char payload[12];
  DataConverter::Day3Night4Payload(periods, payload);
  const auto frame = PayloadFrame(0x3A, payload, 12);
  return Transact(port, frame.data(), static_cast<int>(frame.size()),
                  {"CComOperationBase::SetDay3Night4通信超时", 100, 1, true});
}

bool CComOperationBase::GetMorvekD1(int port, int* value) {
  const auto frame = PlainFrame(0x34);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetMorvekD1通信超时", 1, 1, true}, [&] {
    if (value) DataConverter::ByteToInt(0x35, m_readBuffer, m_readLength, *value);
    return true;
  });
}

bool CComOperationBase::SetMorvekD1(int port, int value) {
  unsigned char frame[21];
  DataConverter::IntToByte(0x36, frame, sizeof frame, value);
  return Transact(port, frame, sizeof frame, {"CComOperationBase::SetMorvekD1通信超时", 10, 1, true});
}

bool CComOperationBase::SaveDayData(int port) {
  const auto frame = PlainFrame(0x40);
  // Waits a full second before the first look for the reply, and sends no end frame after a
  // timeout.
  return Transact(port, frame.data(), 8, {"CComOperationBase::SaveDayData通信超时", 1000, 1, false});
}

bool CComOperationBase::SaveHourData(int port) {
  const auto frame = PlainFrame(0x42);
  return Transact(port, frame.data(), 8, {"CComOperationBase::SaveHourData通信超时", 1000, 1, false});
}

bool CComOperationBase::GetCurrentDayAndHourAddress(int port, int* day, int* hour, int* third) {
  const auto frame = PlainFrame(0x44);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetCurrentDayAndHourAddress通信超时", 100, 1, false},
                  [&] {
                    // The three addresses are filled together or not at all; one null pointer
                    // leaves the other two untouched.
                    if (day && hour && third)
                      DataConverter::ByteToDayHourAddress(0x44, m_readBuffer, m_readLength, *day, *hour, *third);
                    return true;
                  });
}

bool CComOperationBase::GetPrescription(int port, PrescriptionInfo* prescription) {
  const unsigned char zero = 0x00;
  const auto frame = PayloadFrame(0x3C, &zero, 1);
  return Transact(port, frame.data(), 8, {"CComOperationBase::GetPrescription通信超时", 100, 1, true}, [&] {
    if (prescription) DataConverter::ByteToPrescription(m_readBuffer, m_readLength, *prescription);
    return true;
  });
}

bool CComOperationBase::SetPrescription(int port, PrescriptionInfo prescription) {
  unsigned char payload[48];
  DataConverter::PrescriptionPayload(prescription, payload);
  const auto frame = PayloadFrame(0x3E, payload, 48);
  return Transact(port, frame.data(), static_cast<int>(frame.size()),
                  {"CComOperationBase::SetPrescription 设置处方超时", 100, 100, true}, [&] {
                    // A reply whose fifth byte is 0 makes the call fail: Transact then closes the
                    // port without an end frame.
                    if (m_readBuffer[4] != 0) return true;
                    GixLog("CComOperationBase::SetPrescription中m_readBuffer[4] == 0");
                    return false;
                  });
}

bool CComOperationBase::SavePrescriptionMorvek(int port) {
  const auto frame = PlainFrame(0x46);
  return Transact(port, frame.data(), 8, {"CComOperationBase::SavePrescriptionMorvek通信超时", 1000, 1, false});
}

bool CComOperationBase::GetPresSwitchStat(int* port, int* state) {
  // The port comes by pointer here and is needed; state may be null, in which case the answer is
  // dropped. SetPresSwitchStat needs both, as it reads the new state through the pointer.
  if (!port) return false;
  const unsigned char zero = 0x00;
  const auto frame = PayloadFrame(0x26, &zero, 1);
  return Transact(*port, frame.data(), 8, {"CComOperationBase::GetPresSwitchStat通信超时", 1, 1, true}, [&] {
    if (state) DataConverter::ByteToSwitchInt(m_readBuffer, m_readLength, *state);
    return true;
  });
}

bool CComOperationBase::SetPresSwitchStat(int* port, int* state) {
  if (!port || !state) return false;
  unsigned char frame[10];
  DataConverter::IntToSwitchByte(0x28, frame, *state);
  return Transact(*port, frame, sizeof frame, {"CComOperationBase::SetPresSwitchStat通信超时", 10, 1000, true});
}

// Hands out what the running or last download left in the shared members; both are 0 until a
// download sets them. Nothing is sent, and the result is always true.
bool CComOperationBase::GetReadProgress(int& percent, int& kind) {
  percent = m_readProgress;
  kind = m_readKind;
  return true;
}
