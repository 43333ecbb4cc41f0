/*
 * Runs the step download of the serial pedometers from a table that holds each model's ring sizes
 * and packet parsers. DownloadSteps takes the model's row by its type, lets the firmware code
 * choose one of two ring sets, plans the read from the last date and hands a parser to ReadRing.
 * The walk and the parser share m_packetIndex, so it must be set before ReadRing starts.
 */
#include "ComOperationModels.h"

#include <cstring>
#include <string>

#include "DataConverter.h"
#include "RingPlan.h"

namespace {

using DC = DataConverter;
using StepParser = bool (*)(unsigned char* reply, int length, CommhosuInfo* records, int& index, int packet);

// The rings and parsers of a serial model under one firmware group.
struct SerialModelRings {
  // Every row keeps 24 hour packets per day packet, for example 528 = 22 * 24.
  int hourRing;
  int dayRing;
  StepParser hourParser;
  StepParser dayParser;
};

// One serial pedometer model: what differs between them is only this.
struct SerialModel {
  const char* className;         // for the time-out line
  // With 30 on a 31-packet ring, the read ends as the 31st record is stored.
  int dayStopAbove;              // day reads end once the count exceeds it; -1: never
  const char* firmwareCodes[5];  // codes that select `listed`, null-terminated
  SerialModelRings listed;
  SerialModelRings other;
};

constexpr SerialModelRings kGeneral744{744, 31, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay};
constexpr SerialModelRings kRX4X0{744, 31, DC::ByteToHosuInfo, DC::ByteToHosuInfoDayRX4X0};
constexpr SerialModelRings kRX422{744, 31, DC::ByteToHosuInfoRX422, DC::ByteToHosuInfoDayRX422};

// By GIXTYPE 0 to 11.
const SerialModel kModels[] = {
    {"CComOperation400", -1, {}, kRX4X0, kRX4X0},
    {"CComOperation450", -1, {}, kRX4X0, kRX4X0},
    {"CComOperation468", 15, {"0bd404"},
     {360, 15, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay}, {192, 8, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay}},
    {"CComOperation458", 21, {"0bd305"},
     {528, 22, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay}, {360, 15, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay}},
    {"CComOperation488", 30, {}, kGeneral744, kGeneral744},
    {"CComOperation968", 21, {"fbd603", "0bd603", "fbd604", "0bd604"},
     {528, 22, DC::ByteToHosuInfoRX422, DC::ByteToHosuInfoDayRX422},
     {528, 22, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay}},
    {"CComOperation422", 30, {}, kRX422, kRX422},
    {"CComOperation484", 30, {}, kRX422, kRX422},
    {"CComOperation782", 30, {}, kRX422, kRX422},
    {"CComOperation268", 30, {}, kRX422, kRX422},
    {"CComOperation482", 30, {}, kRX422, kRX422},
    {"CComOperation452", 30, {}, kRX422, kRX422},
};

// The match is exact and case-sensitive. A null or unlisted code gives `other`, so models without
// codes carry the same rings in both places.
const SerialModelRings& RingsFor(const SerialModel& model, const char* firmwareCode) {
  for (const char* code : model.firmwareCodes)
    if (code && firmwareCode && std::strcmp(code, firmwareCode) == 0) return model.listed;
  return model.other;
}

}  // namespace

bool CComOperationBase::DownloadSteps(GIXTYPE type, int port, CommhosuInfo* records, int* recordCount, int kind,
                                      int* startPacket, const char* lastDate, const char* lastTime,
                                      const char* deviceDateTime, const char* firmwareCode) {
  if (!records || !recordCount || !startPacket) return false;
  m_packetIndex = *startPacket;
  *recordCount = 0;
  // Checked before ConnectStart, so a malformed date fails without starting a connection; the
  // count is already zero by then.
  if (!LastDateHasThreeParts(lastDate, true)) return false;
  if (!ConnectStart(port)) return false;

  // The type is used directly as the row index, so the table order must follow GIXTYPE.
  const SerialModel& model = kModels[type];
  const SerialModelRings& rings = RingsFor(model, firmwareCode);
  const bool hours = kind == 0;
  const int ring = hours ? rings.hourRing : rings.dayRing;
  const std::optional<RingPlan> plan = PlanRing(hours, *startPacket, ring, lastDate, lastTime, deviceDateTime);
  if (!plan) return false;
  if (plan->fromZero) m_packetIndex = 0;

  m_readProgress = 0;
  m_readKind = kind;
  const StepParser parser = hours ? rings.hourParser : rings.dayParser;
  const std::string timeoutLine = std::string(model.className) + "::GetData通信超时";
  const int margin = hours ? 48 : (kind == 1 ? 4 : 2);
  // Only kind 1 can stop early. `records` needs room for a whole ring, up to 744 entries. The
  // parser reads m_packetIndex at each call, not a copy taken here.
  const RingRead read{timeoutLine.c_str(), hours ? 0x50 : 0x52, kind == 1 ? model.dayStopAbove : -1, ring,
                      [&](int& count) { return parser(m_readBuffer, m_readLength, records, count, m_packetIndex); }};
  // After a time-out this returns false, but records stored before it stay counted.
  return ReadRing(port, RingWalk{*startPacket, ring, plan->planned + margin, &m_readProgress}, read, recordCount);
}

// Uses a ring of 22 instead of the base's 31, so a whole-ring read plans 21 packets and `results`
// needs 22 entries.
bool CComOperation968::GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,
                                        const char* lastDate, int, const char* deviceDateTime, int) {
  return ReadPrescriptionDays(22, "CComOperation968::GetPresEveryData通信超时", port, results, resultCount,
                              startPacket, lastDate, deviceDateTime);
}
