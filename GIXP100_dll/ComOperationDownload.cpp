#include <cstring>
#include <set>
#include <vector>

#include "ComOperationModels.h"
#include "DataConverter.h"
#include "GixLog.h"

bool CComOperationBase::LastDateUsable(const char* lastDate) {
  if (!lastDate) return true;
  const char* slash = std::strchr(lastDate, '/');
  if (!slash || slash == lastDate) return true;
  return DataConverter::SplitText(lastDate, "/").size() >= 3;
}

bool CComOperationBase::ReadRing(int port, int startPacket, const RingRead& read, int* count) {
  const int span = read.planned + read.margin;
  std::set<int> requested;
  for (long long i = startPacket; i <= static_cast<long long>(startPacket) + span; ++i) {
    ClearReadBuffer();
    if (read.trackProgress) m_readProgress = span > 0 ? static_cast<int>((i - startPacket) * 100 / span) : 0;
    // Once something is stored, a packet asked for twice means the ring has been walked.
    if (*count > 0 && requested.count(m_packetIndex)) break;
    requested.insert(m_packetIndex);
    const unsigned char payload[4] = {0x00, static_cast<unsigned char>(m_packetIndex >> 8),
                                      static_cast<unsigned char>(m_packetIndex), 0x00};
    std::vector<unsigned char> frame(DataConverter::SerialFrameLength(read.command, payload, 4));
    DataConverter::SendPrescriptionData(read.command, m_packetIndex, frame.data(), static_cast<int>(frame.size()));
    SendFrame(frame.data(), static_cast<int>(frame.size()));
    if (!WaitReply(15, 5)) {
      GixLog(read.timeoutLine);
      ConnectEnd(port);
      return false;
    }
    // The caller's array holds one ring; a device cannot fill more than that.
    if (*count < read.capacity && read.parse(*count)) {
      ++*count;
      if (read.stopAbove >= 0 && *count > read.stopAbove) break;
    }
    m_packetIndex = m_packetIndex + 1 > read.ring - 1 ? 0 : m_packetIndex + 1;
  }
  if (read.trackProgress) m_readProgress = 100;
  return ConnectEnd(port);
}

bool CComOperationBase::ReadPrescriptionDays(int ring, const char* timeoutLine, int port, PresEveryData* results,
                                             int* resultCount, int* startPacket, const char* lastDate,
                                             const char* deviceDateTime) {
  if (!results || !resultCount || !startPacket) return false;
  m_packetIndex = *startPacket;
  *resultCount = 0;
  if (!LastDateUsable(lastDate)) return false;
  if (!ConnectStart(port)) return false;
  int days = 0;
  try {
    days = DataConverter::DaysBetween(lastDate ? lastDate : "", deviceDateTime ? deviceDateTime : "");
  } catch (...) {
    return false;
  }
  if (*startPacket > ring - 1) return false;  // connected, and no closing frame
  if (*startPacket < 0 || days > ring) {
    days = ring - 1;
    m_packetIndex = 0;
  }
  // The loop ends once the count exceeds the ring; walking the ring ends it first.
  RingRead read{timeoutLine, 0x54, ring, days, 4, ring, false, ring, [&](int& count) {
                  return DataConverter::ByteToPrescriptionData(m_readBuffer, m_readLength, results, count,
                                                               m_packetIndex);
                }};
  return ReadRing(port, *startPacket, read, resultCount);
}

bool CComOperationBase::GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,
                                         const char* lastDate, int, const char* deviceDateTime, int) {
  return ReadPrescriptionDays(31, "CComOperationBase::GetPresEveryData通信超时", port, results, resultCount,
                              startPacket, lastDate, deviceDateTime);
}

bool CComOperationBase::DownloadSteps(const SerialModel& model, int port, CommhosuInfo* records, int* recordCount,
                                      int kind, int* startPacket, const char* lastDate, const char* lastTime,
                                      const char* deviceDateTime, const char* firmwareCode) {
  if (!records || !recordCount || !startPacket) return false;
  m_packetIndex = *startPacket;
  *recordCount = 0;
  if (!LastDateUsable(lastDate)) return false;
  if (!ConnectStart(port)) return false;

  bool listed = false;
  for (const char* code : model.firmwareCodes)
    if (code && firmwareCode && std::strcmp(code, firmwareCode) == 0) listed = true;
  const SerialModelRings& rings = listed ? model.listed : model.other;
  const bool hours = kind == 0;
  const int ring = hours ? rings.hourRing : rings.dayRing;

  int planned = 0;
  try {
    const std::string from = lastDate ? lastDate : "";
    const std::string to = deviceDateTime ? deviceDateTime : "";
    const int days = DataConverter::DaysBetween(from, to);
    if (hours) {
      const bool valid = *startPacket >= 0 && *startPacket < ring;
      planned = valid ? DataConverter::HoursBetween(from, lastTime ? lastTime : "", to) + 12 : ring;
      if (!valid || planned > ring) {
        planned = ring;
        m_packetIndex = 0;
      }
    } else if (*startPacket < 0 || *startPacket >= ring || days > ring) {
      planned = ring;
      m_packetIndex = 0;
    } else {
      planned = days;
    }
  } catch (...) {
    return false;  // a date the calendar rejects ends the read
  }

  m_readProgress = 0;
  m_readKind = kind;
  const StepParser parser = hours ? rings.hourParser : rings.dayParser;
  const std::string timeoutLine = std::string(model.className) + "::GetData通信超时";
  RingRead read{timeoutLine.c_str(), hours ? 0x50 : 0x52, ring, planned, hours ? 48 : (kind == 1 ? 4 : 2),
                kind == 1 ? model.dayStopAbove : -1, true, ring,
                [&](int& count) { return parser(m_readBuffer, m_readLength, records, count, m_packetIndex); }};
  return ReadRing(port, *startPacket, read, recordCount);
}
