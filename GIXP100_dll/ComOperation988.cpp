/*
 * Reads the RX988's package counters and its stored records through the USB adapter. A download
 * picks its settings by kind, plans how far to go from the last stored time, then walks the ring
 * with one request per package. Each answer is unpacked and parsed before the next request,
 * because the read buffer is reused. Records are appended behind *recordCount, which advances only
 * when the parser accepts a package.
 */
#include "ComOperation988.h"

#include <algorithm>
#include <stdexcept>
#include <vector>

#include "DataConverter.h"
#include "RingPlan.h"

namespace {

constexpr int kFirstAnswerWait = 1000;

// What one kind of download asks for and how long it waits.
struct Rx988Read {
  int command;   // 0x50 day packages, 0x52 hour packages
  int pause;     // ms after each request
  int ring;
  int margin;
  bool hours;    // parse as hour records
  int stopAbove; // leave once more records than this are stored; -1: never
};

// Kind 1 stops itself: with stopAbove 30, the record that makes the count 31 is stored and ends
// the walk.
Rx988Read ReadOf(int kind) {
  switch (kind) {
    case 0: return {0x52, 20, kHourRing, 48, true, -1};
    case 1: return {0x50, 250, kDayRing, 4, false, 30};
    default: return {0x52, 20, kDayRing, 2, false, -1};
  }
}

}  // namespace

int CComOperation988::GetDayHourPackageBlue(int port, int& dayPackage, int& hourPackage) {
  unsigned char frame[16] = {};
  int length = 0;
  DataConverter::ReadDataInfoToByte988(0x46, frame, length, 0);
  DataConverter::WriteInPackingBlue(frame, length, length);
  const int r = BlueExchange(port, frame, length, 10, 1);
  // Both counters keep the caller's values unless the exchange gives 1.
  if (r != 1) return r;
  std::vector<unsigned char> unpacked(kReadBufferSize, 0);
  int count = 0;
  DataConverter::ReadOutPackingBlue(m_readBuffer, m_readLength, unpacked.data(), count);
  DataConverter::ByteToDayHourPackageBlue(unpacked.data(), count, dayPackage, hourPackage);
  return 1;
}

int CComOperation988::GetData988(int port, int, CommhosuInfo* records, int* recordCount, PresEveryData* results,
                                 int* resultCount, int kind, int* startPackage, const char* lastText,
                                 const char* dayStartText, const char* nowText, int) {
  // Day records also fill results, so every kind but 0 needs that array. On this exit the counts
  // are not touched.
  if (!records || !recordCount || !startPackage || (kind != 0 && !results)) return 0;
  const int start = *startPackage;
  m_packetIndex = start;
  *recordCount = 0;
  if (resultCount) *resultCount = 0;
  const Rx988Read read = ReadOf(kind);
  if (!LastDateHasThreeParts(lastText, false)) return 0;
  if (!OpenPortFresh(port)) return 0;

  const std::optional<RingPlan> plan = PlanRing(kind == 0, start, read.ring, lastText, dayStartText, nowText);
  if (!plan) {
    // The port is already open when the plan is made, so this exit has to close it.
    ClosePort();
    return 0;
  }
  if (plan->fromZero) m_packetIndex = 0;
  m_readProgress = 0;
  m_readKind = kind;

  std::vector<unsigned char> unpacked(kReadBufferSize, 0);
  bool firstAnswer = true;
  int failure = 0;
  const bool walked =
      WalkRing(RingWalk{start, read.ring, plan->planned + read.margin, &m_readProgress}, m_packetIndex, [&](int package) {
        unsigned char frame[24] = {};
        int length = 0;
        DataConverter::ReadDataInfoToByte988(read.command, frame, length, package);
        DataConverter::WriteInPackingBlue(frame, length, length);
        // The first request gets an extra second: 1020 ms for hours and 1250 ms for kind 1, then
        // 20 and 250 ms.
        failure = BlueRequest(frame, length, (firstAnswer ? kFirstAnswerWait : 0) + read.pause, 5);
        firstAnswer = false;
        // Anything but 1 ends the walk here, -1 included, and failure keeps the value for the
        // return below.
        if (failure != 1) return PacketResult::kFailed;
        int count = 0;
        // The vector serves all packages, so what the last answer left must go before the next is
        // unpacked.
        std::fill(unpacked.begin(), unpacked.end(), 0);
        DataConverter::ReadOutPackingBlue(m_readBuffer, m_readLength, unpacked.data(), count);
        int index = *recordCount, spare = 0;
        const bool stored =
            *recordCount < kRx988RecordCapacity &&
            (read.hours ? DataConverter::ByteToHosuInfo988(unpacked.data(), count, records, index, package)
                        : DataConverter::ByteToHosuInfoDay988(unpacked.data(), count, records, index, results, spare,
                                                              package));
        if (!stored) return PacketResult::kPassed;
        ++*recordCount;
        return read.stopAbove >= 0 && *recordCount > read.stopAbove ? PacketResult::kLast : PacketResult::kStored;
      });
  ClosePort();
  return walked ? 1 : failure;
}
