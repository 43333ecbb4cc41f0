// The glucose meter's replies as the library takes them: serial frames in its
// 16,384-byte receive buffer, checked (de-stuffed in place) and parsed, and the one answer
// of the record order on HID and through the adapter.
#include <vector>

#include "FuzzInput.h"
#include "GloComOperationBase.h"
#include "GloDataConverter.h"

namespace {

void Glucose(unsigned char* b, int n, int pick) {
  fuzz::DeviceTexts t;
  int value = 0;
  switch (pick % 4) {
    case 0:
      if (GloDataConverter::CheckReceivedData(b, n, 0)) {
        GloDataConverter::ByteToMachineInfo(b, n, t.info);
        GloDataConverter::ByteToDateTime(b, n, t.date, t.time);
        GloDataConverter::ByteToTimeRes(b);
        GloDataConverter::GloToByte(b, value);
        GloDataConverter::ByteToTimeZone(b, n, value);
      }
      break;
    case 1: {
      std::vector<int> bytes;
      if (!GloDataConverter::CheckGloReceivedData(b, n, bytes)) break;
      std::vector<GloData> out(kGloRecordCapacity);
      std::vector<GloData> list;
      int count = 0;
      GloDataConverter::ByteToGloData(bytes, out.data(), &count);
      GloDataConverter::ByteToGloData(bytes, list);
      GloDataConverter::ByteToGloData867(bytes, out.data(), &count);
      break;
    }
    default: {
      // The HID and adapter answer of the record order.
      std::vector<GloData> out(kGloRecordCapacity);
      int count = 0;
      GloDataConverter::ByteToGloDataAll(b, n, out.data(), &count);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  fuzz::ReceiveBuffer reply(in, CGloComOperationBase::kFrameCapacity);
  Glucose(reply.data(), reply.fill(), in.pick);
  return 0;
}
