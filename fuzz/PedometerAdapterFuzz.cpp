// The Bluetooth adapter's answers as the adapter operations take them: gathered into the
// 40,960-byte receive buffer, checked, unpacked and parsed into the records of the
// Bluetooth pedometers.
#include <cstring>
#include <functional>
#include <vector>

#include "ComOperation988.h"
#include "ComOperationBase.h"
#include "DataConverter.h"
#include "FuzzInput.h"

namespace {

// The two low bits of the pick choose model and firmware independently. The one parser that calls
// this runs when pick % 7 is 1, and since 7 is odd all four pairs still occur: picks 1, 8, 15 and
// 22 give each of them once.
MachineInfo Machine(int pick) {
  MachineInfo info{};
  std::strcpy(info.model, pick & 1 ? "RX868" : "RX862");
  std::strcpy(info.firmwareVersion, pick & 2 ? "01.02.09" : "01.03.01");
  return info;
}

using Parse = std::function<void(unsigned char* buf, int len, int pick)>;

// The order matters only through the remainder in the entry point; a parser added here joins the
// choice by itself, but shifts which parser an existing input reaches.
const Parse kParsers[] = {
    [](unsigned char* b, int n, int p) {
      DataConverter::CheckReceivedDataBlue(b, n, p);
      DataConverter::CheckReceivedDataBlue442(b, n, p);
    },
    [](unsigned char* b, int n, int p) {
      GixConfigInfo config{};
      DataConverter::ByteToConfigPara(Machine(p), b, n, config);
    },
    [](unsigned char* b, int n, int) {
      MachineInfo info{};
      DataConverter::ByteToSerialNumBlue(b, n, info);
      char date[DataConverter::kDateTextSize] = {}, time[DataConverter::kDateTextSize] = {};
      DataConverter::ByteToDataAndTimeBlue(b, n, date, time);
    },
    [](unsigned char* b, int n, int) {
      int mode = 0, a = 0, c = 0;
      float volts = 0;
      bool bound = false;
      DataConverter::ByteToDisplayModeBlue(b, n, mode);
      DataConverter::ByteToElectricityBlue(b, n, volts);
      DataConverter::ByteToMorvekBind(b, n, bound);
      DataConverter::ByteToDayHourPackageBlue(b, n, a, c);
    },
    [](unsigned char* b, int n, int p) {
      // One record per array, so the day index passed below has to stay 0.
      GixBaseDataBlue days[1] = {}, current[1] = {}, record{};
      DataConverter::ByteToDayData(b, n, 0, days, current);
      DataConverter::ByteToDayOrHourOrCurrDate(b, n, &record, p % 3);
      DataConverter::ByteToHourOrCurrDataGotByPackNum(b, n, &record, p % 3);
    },
    [](unsigned char* b, int n, int) {
      // The parser is not told the capacity, so it is sized from the reply: one record per 50
      // bytes and one more, which gives 120 bytes three records and an empty reply one.
      std::vector<GixBaseDataBlue> records(n / 50 + 1);
      int count = 0;
      DataConverter::ByteToHourOrCurrDataGotByPackNum862(b, n, records.data(), count);
      PrescriptionInfo prescription{};
      DataConverter::ByteToPrescriptionBlue(b, n, prescription);
    },
    [](unsigned char* b, int n, int p) {
      // The RX988's answers, unpacked into a zeroed work buffer of the receive buffer's size.
      std::vector<unsigned char> unpacked(CComOperationBase::kReadBufferSize, 0);
      int count = 0;
      // From here on the unpacked count, not n, is the length the record parsers get.
      DataConverter::ReadOutPackingBlue(b, n, unpacked.data(), count);
      std::vector<CommhosuInfo> records(kRx988RecordCapacity);
      std::vector<PresEveryData> results(kRx988RecordCapacity);
      int index = 0, spare = 0;
      DataConverter::ByteToHosuInfo988(unpacked.data(), count, records.data(), index, p);
      // The index is not set back to 0 after the call before.
      DataConverter::ByteToHosuInfoDay988(unpacked.data(), count, records.data(), index, results.data(), spare, p);
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  fuzz::ReceiveBuffer answer(in, CComOperationBase::kReadBufferSize);
  constexpr int kCount = sizeof kParsers / sizeof kParsers[0];
  // The pick is used twice: 11 runs parser 4 (11 % 7), which then takes kind 2 (11 % 3).
  kParsers[in.pick % kCount](answer.data(), answer.fill(), in.pick);
  return 0;
}
