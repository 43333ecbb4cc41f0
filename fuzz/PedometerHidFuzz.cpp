// The RX442 family's replies: a HID reply as the port keeps it (the 64 bytes after the
// report ID, with the frame's own length, at most 64), and the relayed answers of the
// Bluetooth RX442 as they are unpacked into the 40,960-byte work buffer.
#include <functional>
#include <memory>

#include "ComOperation442.h"
#include "DataConverter.h"
#include "FuzzInput.h"

namespace {

using Parse = std::function<void(const unsigned char* frame, int length, bool newProtocol)>;

// Every function in an entry gets the same frame. Those without a protocol flag run for both
// protocols, so a parser also meets frames laid out for the other one.
const Parse kReplyParsers[] = {
    [](const unsigned char* f, int n, bool neu) {
      MachineInfo info{};
      DataConverter::ByteToSerialNumber442(f, n, info.serialNumber);
      DataConverter::ByteToMachineInfo442(f, n, info, neu);
      DataConverter::ByteToVersion442New(f, n, info);
    },
    [](const unsigned char* f, int n, bool neu) {
      GixConfigInfo config{};
      DataConverter::ByteToDevicePara442(f, n, config, neu);
      DataConverter::ByteToD3N4_442(f, n, config);
      DataConverter::ByteToD3N4RX442New(f, n, config);
    },
    [](const unsigned char* f, int n, bool neu) {
      PrescriptionInfo p{};
      DataConverter::ByteToPrescriptionHid_442(f, n, p, neu);
      int on = 0;
      DataConverter::ByteToPrescSwitch_442(f, n, on);
    },
    [](const unsigned char* f, int n, bool neu) {
      bool bound = false;
      float volts = 0;
      int a = 0, b = 0, c = 0;
      DataConverter::ByteToIsBind442(f, n, bound);
      DataConverter::ByteToVoltage442(f, n, volts);
      DataConverter::ByteToVoltage442New(f, n, a, b);
      DataConverter::ByteToPacket442(f, n, a, b, c);
      char maker[16] = {};
      DataConverter::ByteToHardWare442New(f, n, maker);
    },
    [](const unsigned char* f, int n, bool neu) {
      // Exactly the sizes the callers are told to pass.
      std::unique_ptr<char[]> date(new char[DataConverter::kClockDateSize]);
      // Date and time each have a heap block of their own, so a write past one does not simply
      // land in the other as it could inside a shared array.
      std::unique_ptr<char[]> time(new char[DataConverter::kClockTimeSize]);
      DataConverter::ByteToDateAndTime442(f, n, date.get(), time.get(), neu);
    },
    [](const unsigned char* f, int n, bool neu) {
      CommhosuInfo records[1] = {};
      int index = 0;
      DataConverter::ByteToHosuInfo442(f, n, records, index, 0, neu);
      DataConverter::ByteToHosuInfoDay442Hid(f, n, records, index, 0);
      PresEveryData results[1] = {};
      DataConverter::ByteToPrescription442(f, n, results, 0);
    },
};

// The relayed RX442 answers after unpacking.
void Unpacked(const unsigned char* u, int n, int pick) {
  // Only the record parsers' room differs by case; none of them is told its capacity, so each
  // vector must hold the most its parser can write.
  switch (pick % 4) {
    case 0: {
      std::vector<CommhosuInfo> records(kRx442HourRecords);
      int count = 0;
      DataConverter::ByteToAllHosuInfo442(u, n, records.data(), count);
      break;
    }
    case 1: {
      std::vector<CommhosuInfo> records(kRx442DayRecords);
      int count = 0, index = 0;
      DataConverter::ByteToAllHosuInfoDay442(u, n, records.data(), count);
      // Reads the same answer again into the same records, starting from index 0 rather than from
      // the count the parser before reported.
      DataConverter::ByteToHosuInfoDay442(u, n, records.data(), index, 0);
      break;
    }
    case 2: {
      std::vector<PresEveryData> results(31);
      int count = 0;
      DataConverter::ByteToAllPresInfoDay442(u, n, results.data(), count);
      break;
    }
    default: {
      PrescriptionInfo p{};
      DataConverter::ByteToPrescription_442(u, n, p);
      // The length here can be far beyond a HID reply's 64 bytes, while the two texts keep the
      // same fixed sizes.
      char date[DataConverter::kClockDateSize], time[DataConverter::kClockTimeSize];
      DataConverter::ByteToDateAndTime442(u, n, date, time, false);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  constexpr int kCount = sizeof kReplyParsers / sizeof kReplyParsers[0];
  // The top bit is the protocol flag alone; masking it off below lets each reply parser run with
  // either value.
  const bool neu = in.pick & 0x80;
  // Remainders 0 to 5 name a reply parser, and 6, one past the table, stands for the relayed
  // answers.
  if ((in.pick & 0x7F) % (kCount + 1) == kCount) {
    fuzz::ReceiveBuffer unpacked(in, CComOperationBase::kReadBufferSize);
    // The shift makes the second choice differ from the first: picks 6, 13, 20 and 27 all come
    // here and become 0, 1, 2 and 3, one for each case.
    Unpacked(unpacked.data(), unpacked.fill(), in.pick >> 3);
    return 0;
  }
  // The port takes a reply only when its frame fits the 64 bytes it keeps.
  unsigned char reply[64] = {};
  // A short input leaves the rest of the reply zero, so the length below may cover bytes the input
  // never gave.
  std::memcpy(reply, in.bytes, std::min<std::size_t>(in.length, sizeof reply));
  // Byte 2 counts all but four bytes of the frame: 60 makes 64, which is still taken, and 61 makes
  // 65, which is dropped. The smallest length is 4.
  const int length = reply[2] + 4;
  if (length > static_cast<int>(sizeof reply)) return 0;
  // The divisor must match the one in the branch above, which has already taken remainder 6; what
  // is left stays inside the table.
  kReplyParsers[(in.pick & 0x7F) % (kCount + 1)](reply, length, neu);
  return 0;
}
