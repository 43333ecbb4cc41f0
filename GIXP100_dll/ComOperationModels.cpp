#include "ComOperationModels.h"

#include "DataConverter.h"

namespace {

using DC = DataConverter;

constexpr SerialModelRings kGeneral744{744, 31, DC::ByteToHosuInfo, DC::ByteToHosuInfoDay};
constexpr SerialModelRings kRX4X0{744, 31, DC::ByteToHosuInfo, DC::ByteToHosuInfoDayRX4X0};
constexpr SerialModelRings kRX422{744, 31, DC::ByteToHosuInfoRX422, DC::ByteToHosuInfoDayRX422};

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

}  // namespace

const SerialModel& SerialModelOf(int gixType) { return kModels[gixType]; }

#define GIX_SERIAL_MODEL_GETDATA(Name, type)                                                                     \
  bool Name::GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket,             \
                     const char* lastDate, const char* lastTime, const char* deviceDateTime,                    \
                     const char* firmwareCode) {                                                                \
    return DownloadSteps(kModels[type], port, records, recordCount, kind, startPacket, lastDate, lastTime,       \
                         deviceDateTime, firmwareCode);                                                          \
  }

GIX_SERIAL_MODEL_GETDATA(CComOperation400, 0)
GIX_SERIAL_MODEL_GETDATA(CComOperation450, 1)
GIX_SERIAL_MODEL_GETDATA(CComOperation468, 2)
GIX_SERIAL_MODEL_GETDATA(CComOperation458, 3)
GIX_SERIAL_MODEL_GETDATA(CComOperation488, 4)
GIX_SERIAL_MODEL_GETDATA(CComOperation968, 5)
GIX_SERIAL_MODEL_GETDATA(CComOperation422, 6)
GIX_SERIAL_MODEL_GETDATA(CComOperation484, 7)
GIX_SERIAL_MODEL_GETDATA(CComOperation782, 8)
GIX_SERIAL_MODEL_GETDATA(CComOperation268, 9)
GIX_SERIAL_MODEL_GETDATA(CComOperation482, 10)
GIX_SERIAL_MODEL_GETDATA(CComOperation452, 11)

bool CComOperation968::GetPresEveryData(int port, PresEveryData* results, int* resultCount, int* startPacket,
                                        const char* lastDate, int, const char* deviceDateTime, int) {
  return ReadPrescriptionDays(22, "CComOperation968::GetPresEveryData通信超时", port, results, resultCount,
                              startPacket, lastDate, deviceDateTime);
}
