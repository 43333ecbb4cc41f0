/*
 * Talks to the RX442 through the USB adapter: a request is built, packed, sent and answered, and
 * the answer is unpacked into m_unpacked, where a DataConverter parser reads it. That buffer is
 * shared by all operations here and is refilled by the next answer, so parsing comes straight
 * after the exchange. Downloads either fetch everything with one bulk request or walk the ring
 * packet by packet, depending on the kind and the planned size. The int operations return 1 for
 * success and mostly hand other exchange results on, while several bool ones count -1 as success.
 */
#include "ComOperation442.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "DataConverter.h"
#include "RingPlan.h"

namespace {

constexpr int kBulkLimit = 300;  // M + P from which a download goes in bulk
constexpr int kBulkPackWait = 400;
constexpr int kBulkHourWait = 70000, kBulkOtherWait = 15000, kBulkResultWait = 10000;
constexpr int kBulkGatherPause = 150;
// Relayed bytes of a whole bulk answer: the parsers' record counts times record sizes.
constexpr int kBulkHourBytes = 744 * 20, kBulkDayBytes = 31 * 57, kBulkResultBytes = 31 * 70;

// The relayed length of what has arrived, for ending a bulk wait once it is all there.
int RelayedBytes(const unsigned char* buffer, int length) {
  // Slots of 25 bytes relay 20 bytes each; a short last slot relays L - 1.
  int relayed = 0;
  // The third byte of a slot is its L, read only once it has arrived; max keeps an L of 0 from
  // lowering the sum. A full hour answer is 744 * 20 = 14880 bytes, or 744 slots and 18600
  // received bytes.
  for (int at = 0; at + 3 <= length; at += 25) relayed += std::max(0, buffer[at + 2] - 1);
  return relayed;
}

// The whole answer is in, or the adapter said the link is gone.
template <int Bytes>
bool BulkComplete(const unsigned char* buffer, int length) {
  if (DataConverter::CheckReceivedDataBlue442(const_cast<unsigned char*>(buffer), length, 0) < 0) return true;
  // A slot counts in full as soon as its L is there, before its data. The test for whole slots
  // keeps the wait from ending in the middle of the last one.
  return RelayedBytes(buffer, length) >= Bytes && length % 25 == 0;
}

}  // namespace

CComOperation442::Request CComOperation442::Packed(int command, int value) {
  Request r;
  DataConverter::ByteCmdToByteGet442(command, r.bytes, r.length, value);
  Pack(r);
  return r;
}

void CComOperation442::Pack(Request& r) { DataConverter::WriteInPackingBlue(r.bytes, r.length, r.length); }

void CComOperation442::Unpack() {
  // Zeroed first, so that no bytes of a longer earlier answer follow a shorter one.
  std::memset(m_unpacked, 0, sizeof m_unpacked);
  DataConverter::ReadOutPackingBlue(m_readBuffer, m_readLength, m_unpacked, m_unpackedLength);
}

bool CComOperation442::onDataArrivalBlue() { return GatherBlue(DataConverter::CheckReceivedDataBlue442); }

// Unpacks only on result 1. With any other result m_unpacked still holds an earlier answer, so
// callers must look at the result before they parse.
int CComOperation442::Exchange(const Request& r, int port, int firstWait, int pollWait) {
  const int result = BlueExchange(port, r.bytes, r.length, firstWait, pollWait);
  if (result == 1) Unpack();
  return result;
}

bool CComOperation442::GetMachineInfo(int port, MachineInfo* info) {
  const int r = Exchange(Packed(0x12), port, 100, 100);
  // Result -1 counts as success without parsing, and info keeps what the caller had in it.
  if (r == -1) return true;
  return r == 1 && info && DataConverter::ByteToMachineInfo442(m_unpacked, m_unpackedLength, *info, false);
}

bool CComOperation442::GetMorvekD1(int port, int* bound) {
  const int r = Exchange(Packed(0x38), port, 300, 1);
  if (r == -1) return true;
  bool isBound = false;
  if (r != 1 || !DataConverter::ByteToIsBind442(m_unpacked, m_unpackedLength, isBound)) return false;
  if (bound) *bound = isBound ? 1 : 0;
  return true;
}

bool CComOperation442::SetMorvekD1(int port, int bind) {
  Request req;
  DataConverter::ByteCmdToByteBind_442(0x3A, req.bytes, req.length, bind != 0);
  Pack(req);
  // Only result 0 is a failure; the content of the answer is not looked at.
  return Exchange(req, port, 300, 1) != 0;
}

bool CComOperation442::SaveDayData(int port) {
  // Both saves on one open port.
  if (!OpenPortFresh(port)) return false;
  const Request saveDays = Packed(0x40), savePrescriptions = Packed(0x44);
  int result = BlueRequest(saveDays.bytes, saveDays.length, 300, 1);
  // The second save is sent only after a 1 for the first. A -1 for the first skips it and still
  // returns true.
  if (result == 1) result = BlueRequest(savePrescriptions.bytes, savePrescriptions.length, 300, 1);
  ClosePort();
  return result != 0;
}

bool CComOperation442::SaveHourData(int port) { return Exchange(Packed(0x42), port, 300, 1) != 0; }

bool CComOperation442::GetCurrentDayAndHourAddress(int port, int* days, int* hours, int* prescriptions) {
  const int r = Exchange(Packed(0x46), port, 100, 1);
  if (r == 1 && days && hours && prescriptions)
    DataConverter::ByteToPacket442(m_unpacked, m_unpackedLength, *days, *hours, *prescriptions);
  return r == -1;
}

// Pattern of the int getters here: an exchange result other than 1 goes back unchanged, and 0 also
// stands for a null target or an answer the parser refuses.
int CComOperation442::GetConfigPara(int port, MachineInfo, GixConfigInfo* config, int) {
  const int r = Exchange(Packed(0x30), port, 300, 1);
  if (r != 1) return r;
  return config && DataConverter::ByteToDevicePara442(m_unpacked, m_unpackedLength, *config, false) ? 1 : 0;
}

int CComOperation442::SetConfigPara(int port, MachineInfo, GixConfigInfo config, int) {
  Request req;
  DataConverter::ByteCmdToByteConfigInfo442(0x32, req.bytes, req.length, config);
  Pack(req);
  return Exchange(req, port, 300, 1000);
}

int CComOperation442::GetSerialNumBlue(int port, MachineInfo* info, int) {
  const int r = Exchange(Packed(0x62), port, 300, 1);
  if (r != 1) return r;
  return info && DataConverter::ByteToSerialNumber442(m_unpacked, m_unpackedLength, info->serialNumber) ? 1 : 0;
}

int CComOperation442::GetDataAndTime(int port, char* date, char* time, int) {
  const int r = Exchange(Packed(0xF0), port, 200, 100);
  if (r != 1) return r;
  return date && time && DataConverter::ByteToDateAndTime442(m_unpacked, m_unpackedLength, date, time, false) ? 1 : 0;
}

int CComOperation442::SetDataAndTime(int port, const char* date, const char* time, int) {
  Request req;
  int zone = m_timeZone;
  // A date or time that cannot be encoded ends here with 0, before the port is opened.
  if (!DataConverter::ByteCmdToByteTime_442(0xF2, req.bytes, req.length, date, time, zone)) return 0;
  Pack(req);
  return Exchange(req, port, 300, 1);
}

int CComOperation442::GetPrescriptionBlue(int port, PrescriptionInfo* prescription, int) {
  const int r = Exchange(Packed(0x3C), port, 500, 1);
  if (r != 1) return r;
  return prescription && DataConverter::ByteToPrescription_442(m_unpacked, m_unpackedLength, *prescription) ? 1 : 0;
}

// Sends the prescription as four frames, 0x5A to 0x5D, in that order. The first piece that does
// not get a 1 ends the transfer with its result, and the pieces before it have already been sent.
int CComOperation442::SetPrescriptionBlue(int port, PrescriptionInfo prescription, int) {
  for (int command = 0x5A; command <= 0x5D; ++command) {
    Request req;
    DataConverter::ByteCmdToPrescription442(req.bytes, req.length, prescription, command);
    Pack(req);
    if (command == 0x5D) {
      // The last piece gets one gathering and needs no answer.
      if (!OpenPortFresh(port)) return 0;
      const int r = BlueRequest(req.bytes, req.length, 100, 1, 1);
      ClosePort();
      // No answer is the expected outcome of the last piece, so 0 is turned into 1; other results
      // pass through.
      return r == 0 ? 1 : r;
    }
    const int r = Exchange(req, port, 100, 1);
    if (r != 1) return r;
  }
  return 1;
}

int CComOperation442::ConnectEndBlue(int port, int) { return Exchange(Packed(0x24), port, 300, 1); }

int CComOperation442::GetElectricityBlue(int port, int, float& volts) {
  const int r = Exchange(Packed(0x22), port, 300, 1);
  if (r != 1) return r;
  return DataConverter::ByteToVoltage442(m_unpacked, m_unpackedLength, volts) ? 1 : 0;
}

// Sends one bulk request and leaves the whole answer in m_unpacked. The port is closed on every
// way out after a successful open. True means that something was received, including a negative
// check result, so the record count from the parser tells whether there is data.
bool CComOperation442::BulkRead(int port, int command, int waitMs, bool (*complete)(const unsigned char*, int)) {
  if (!OpenPortFresh(port)) return false;
  ClearReadBuffer();
  unsigned char frame[16] = {0x10, static_cast<unsigned char>(command), 0x02, 0x00, 0x00, 0x00};
  int length = 6;
  DataConverter::WriteInPackingBlue(frame, length, length);
  Sleep(kBulkPackWait);
  SendFrame(frame, length);
  // The answer is far longer than the tty queues: take it in while the device sends.
  GatherWhileWaiting(waitMs, complete);
  // If the wait ended without a recognised answer, further gathering gets a last chance before the
  // read is given up.
  const bool answered = DataConverter::CheckReceivedDataBlue442(m_readBuffer, m_readLength, 0) != 0 ||
                        GatherAnswer(3, kBulkGatherPause) != 0;
  if (!answered) {
    ClosePort();
    return false;
  }
  Unpack();
  ClosePort();
  return true;
}

bool CComOperation442::GetPresEveryData(int port, PresEveryData* results, int* resultCount, int*, const char*, int,
                                        const char*, int) {
  if (!BulkRead(port, 0x94, kBulkResultWait, BulkComplete<kBulkResultBytes>)) return false;
  // Parsing needs both targets; without them the read still happens and returns true.
  if (results && resultCount) DataConverter::ByteToAllPresInfoDay442(m_unpacked, m_unpackedLength, results, *resultCount);
  return true;
}

// Downloads hour records (kind 0) or day records. *recordCount is cleared once the pointers are
// known to be there, and m_packetIndex follows the reading position, which moves to 0 when the
// plan starts over.
bool CComOperation442::GetData(int port, CommhosuInfo* records, int* recordCount, int kind, int* startPacket,
                               const char* lastDate, const char* lastTime, const char* deviceDateTime, const char*) {
  if (!records || !recordCount || !startPacket) return false;
  m_packetIndex = *startPacket;
  *recordCount = 0;
  if (!LastDateHasThreeParts(lastDate, true)) return false;
  const bool hours = kind == 0;
  const int start = *startPacket;
  const std::optional<RingPlan> plan =
      PlanRing(hours, start, hours ? kHourRing : kDayRing, lastDate, lastTime, deviceDateTime);
  if (!plan) return false;
  if (plan->fromZero) m_packetIndex = 0;
  const int margin = hours ? 48 : (kind == 1 ? 4 : 2);
  m_readProgress = 0;
  m_readKind = kind;
  if (!OpenPortFresh(port)) return false;

  // Kinds other than 0 go in bulk whatever their size. For hours the margin of 48 counts: a plan
  // of 251 makes 299 and walks the ring, 252 makes 300 and goes in bulk.
  if (kind != 0 || margin + plan->planned >= kBulkLimit) {
    const bool ok = hours ? BulkRead(port, 0x90, kBulkHourWait, BulkComplete<kBulkHourBytes>)
                          : BulkRead(port, 0x92, kBulkOtherWait, BulkComplete<kBulkDayBytes>);
    if (!ok) return false;
    if (hours)
      DataConverter::ByteToAllHosuInfo442(m_unpacked, m_unpackedLength, records, *recordCount);
    else
      DataConverter::ByteToAllHosuInfoDay442(m_unpacked, m_unpackedLength, records, *recordCount);
    return true;
  }

  Sleep(2000);
  const bool walked =
      WalkRing(RingWalk{start, kHourRing, plan->planned + margin, &m_readProgress}, m_packetIndex, [&](int package) {
        const Request req = Packed(0x52, package);
        // A notice answers the packet as no record; the walk goes on.
        if (BlueRequest(req.bytes, req.length, 200, 10) == 0) return PacketResult::kFailed;
        Unpack();
        int index = *recordCount;
        // The room is checked before the parser gets the index. Once 744 records are stored,
        // further packets are passed over.
        if (*recordCount >= kRx442HourRecords ||
            !DataConverter::ByteToHosuInfo442(m_unpacked, m_unpackedLength, records, index, package, false))
          return PacketResult::kPassed;
        // Advances only for a parsed packet, so a refused one leaves no gap; its place is used by
        // the next.
        ++*recordCount;
        return PacketResult::kStored;
      });
  ClosePort();
  // After a failed walk, *recordCount still tells how many records were stored before it.
  return walked;
}
