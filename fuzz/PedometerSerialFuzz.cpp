// The serial pedometers' replies as the operations take them: gathered into the
// 40,960-byte receive buffer, checked (and de-stuffed in place), then parsed into the
// records; and the date texts the step downloads plan with (the last-upload time comes
// from the server).
#include <functional>
#include <stdexcept>

#include "ComOperationBase.h"
#include "DataConverter.h"
#include "FuzzInput.h"

namespace {

using Parse = std::function<void(unsigned char* buf, int len, int packet)>;

const Parse kParsers[] = {
    [](unsigned char* b, int n, int p) { DataConverter::CheckReceivedData(b, n, p); },
    [](unsigned char* b, int n, int p) {
      std::vector<unsigned char> work(b, b + CComOperationBase::kReadBufferSize);
      MachineInfo info{};
      if (DataConverter::VerifyReceivedData(work.data(), n, p))
        DataConverter::CheckMachineInfo(b, work.data(), n, info.firmwareVersion, info.productionDate,
                                        info.serialNumber);
    },
    [](unsigned char* b, int n, int) {
      CommHosuInitInfo out{};
      DataConverter::ByteToCommHosuInitInfo(b, n, out);
    },
    [](unsigned char* b, int n, int) {
      DAY3NIGHT4 out{};
      DataConverter::ByteToDay3Night4(b, n, out);
    },
    [](unsigned char* b, int n, int) {
      int out = 0;
      DataConverter::ByteToInt(0x35, b, n, out);
    },
    [](unsigned char* b, int n, int) {
      int day = 0, hour = 0, third = 0;
      DataConverter::ByteToDayHourAddress(0x44, b, n, day, hour, third);
    },
    [](unsigned char* b, int n, int) {
      PrescriptionInfo out{};
      DataConverter::ByteToPrescription(b, n, out);
    },
    [](unsigned char* b, int n, int) {
      int out = 0;
      DataConverter::ByteToSwitchInt(b, n, out);
    },
    [](unsigned char* b, int n, int) {
      char out[DataConverter::kDateTextSize] = {};
      DataConverter::ByteToDateInfo(b, n, out);
    },
    [](unsigned char* b, int n, int p) {
      PresEveryData days[1] = {};
      int index = 0;
      DataConverter::ByteToPrescriptionData(b, n, days, index, p);
    },
    [](unsigned char* b, int n, int p) {
      CommhosuInfo records[1] = {};
      int index = 0;
      DataConverter::ByteToHosuInfo(b, n, records, index, p);
      DataConverter::ByteToHosuInfoRX422(b, n, records, index, p);
    },
    [](unsigned char* b, int n, int p) {
      CommhosuInfo records[1] = {};
      int index = 0;
      DataConverter::ByteToHosuInfoDay(b, n, records, index, p);
      DataConverter::ByteToHosuInfoDayRX422(b, n, records, index, p);
      DataConverter::ByteToHosuInfoDayRX4X0(b, n, records, index, p);
    },
};

// "lastDate|lastTime|deviceDateTime" as the download plans with them.
void Dates(const fuzz::Input& in) {
  const auto f = in.Fields('|', 2);
  try {
    DataConverter::DaysBetween(f[0], f[2]);
    DataConverter::HoursBetween(f[0], f[1], f[2]);
    if (!f[0].empty()) DataConverter::SplitText(f[0], "/");
  } catch (const std::invalid_argument&) {
    // what the downloads catch: a date they refuse
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  constexpr std::size_t kCount = sizeof kParsers / sizeof kParsers[0];
  if (in.pick % (kCount + 1) == kCount) {
    Dates(in);
    return 0;
  }
  fuzz::ReceiveBuffer reply(in, CComOperationBase::kReadBufferSize);
  // The gatherer checks a reply (de-stuffing it in place) before the parsers read it; a
  // parser also reads what a failed check left, as an operation may after a time-out.
  if (in.pick % (kCount + 1) > 1) DataConverter::CheckReceivedData(reply.data(), reply.fill(), in.pick);
  kParsers[in.pick % (kCount + 1)](reply.data(), reply.fill(), in.pick);
  return 0;
}
