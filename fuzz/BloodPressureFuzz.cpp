// The blood-pressure monitor's replies and the Bluetooth adapter's, as the library takes
// them: in its 6,144-byte receive buffer, checked (DLE frames de-stuffed in place) and
// parsed into the readings of one user.
#include <vector>

#include "BloodComOperationBase.h"
#include "BloodDataConverter.h"
#include "FuzzInput.h"

namespace {

// Feeds one reply to the family of parsers that pick selects. The parsed values are thrown away: a
// run is judged by whether the parsers get through the bytes, not by what they return. Remainders
// 3 and 4 both reach the adapter's branch, so a pick of 8 lands there.
void Blood(unsigned char* b, int n, int pick) {
  fuzz::DeviceTexts t;
  int a = 0, c = 0, d = 0, e = 0;
  switch (pick % 5) {
    case 0:
      // These parsers see only frames that passed the check; the last two get no length at all and
      // depend on it.
      if (BloodDataConverter::CheckReceivedData(b, n, 0)) {
        BloodDataConverter::ByteToSerialNum(b, n, t.info.serialNumber);
        BloodDataConverter::ByteToMachineInfo(b, n, t.info);
        BloodDataConverter::ByteToDateTime(b, n, t.date, t.time);
        BloodDataConverter::ByteToTimeZone(b, n, a);
        BloodDataConverter::ByteToMemeryNumSingle(b, n, a, c);
        BloodDataConverter::ByteToMemeryNumDouble(b, n, a, c, d, e);
        BloodDataConverter::ByteToTimeRes(b);
        BloodDataConverter::ByteToTimeZongRes(b);
      }
      break;
    case 1: {
      std::vector<int> bytes;
      if (!BloodDataConverter::CheckBloodReceivedData(b, n, bytes)) break;
      std::vector<BloodData> out(kBloodRecordsPerUser), list;
      int count = 0;
      // Taken from the input's pick, not from the bytes, so it can disagree with the records
      // really present: a pick of 46 selects this case (46 % 5 = 1) and announces 5.
      const int announced = pick >> 3;  // the count the monitor reported before
      BloodDataConverter::ByteToBloodData(bytes, announced, out.data(), &count);
      BloodDataConverter::ByteToBloodData(bytes, announced, list);
      BloodDataConverter::ByteToBloodDataQM8X6(bytes, announced, out.data(), &count);
      break;
    }
    case 2:
      if (BloodDataConverter::CheckReceivedDataBloodNew(b, n, 0)) {
        BloodDataConverter::ByteToMachineInfoBloodNew(b, n, t.info);
        BloodDataConverter::ByteToDateTimeBloodNew(b, n, t.date, t.time);
      }
      {
        // Runs whether or not the check above accepted the reply, so this parser also meets
        // refused frames.
        std::vector<BloodData> out(kBloodRecordsPerUser);
        int count = 0;
        BloodDataConverter::ByteToBloodDataQM85X(b, n, out.data(), &count);
      }
      break;
    default: {
      bool notified = false;
      // The verdict is ignored on purpose of coverage: the adapter parsers below get accepted and
      // refused replies alike.
      BloodDataConverter::CheckReceivedDataFromBlueAdapter(b, n, 0, &notified);
      BloodDataConverter::ByteToMachineInfoBlueTooth(b, n, t.info);
      BloodDataConverter::ByteToAdapterId(b, n, t.info.serialNumber);
      BloodDataConverter::ByteToAdapterVersion(b, n, t.info.firmwareVersion);
      BloodDataConverter::ByteToConnectNo(b, n, a);
      // A fixed table; the parser is passed no separate size for it.
      char names[BloodDataConverter::kDeviceNameCapacity][BloodDataConverter::kDeviceNameBytes] = {};
      int count = 0;
      BloodDataConverter::ByteToBlueToothDeviceNames(b, n, names, count);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  fuzz::ReceiveBuffer reply(in, CBloodComOperationBase::kReceiveCapacity);
  // The parsers work on the receive buffer, which is writable, since the checks change frames in
  // place while the fuzzer's data is const.
  Blood(reply.data(), reply.fill(), in.pick);
  return 0;
}
