// The HID orders of the RX442 family. Each order opens the device, sends one request,
// waits its fixed pause, takes the reply report and closes the device; only the step and
// prescription-result downloads keep the device open across their requests.
//
// A reply is taken only when it carries the command that answers the request (and, for
// selector reads and data packets, the echoed selector or packet number): a late report of
// an earlier order, a foreign command or a cut report is never parsed as the answer.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

#include "DataConverter.h"
#include "RingPlan.h"
#include "RingWalk.h"
#include "Rx442Frame.h"
#include "SerialPort.h"
#include "ZolviHidGixPulicOrder.h"
#include "ZolviHidPort.h"

namespace {

// One request with the reply that answers it; length 0 when it could not be built.
struct HidRequest {
  // The codec's builders get this array as a bare pointer without its size, so a new request must
  // fit 32 bytes.
  unsigned char frame[32] = {};
  int length = 0;
  // The command byte the answer must carry; IsAnswer compares it with byte 1 of each report.
  int reply = 0;
  // What else the answer must echo. With a length of 0 or less in it, IsAnswer goes by the command
  // alone.
  HidReplyCheck check;
};

// The short requests of the codec.
HidRequest Short(int command, int reply, int value = 0) {
  // A command the codec refuses leaves length 0, which RoundTrip and Exchange turn into false
  // before anything is sent.
  HidRequest r;
  r.reply = reply;
  if (!DataConverter::ByteCmdToByteGet442(command, r.frame, r.length, value)) r.length = 0;
  return r;
}

// The old protocol answers these orders with the command plus one (0x62 gives 0x63), the new one
// with the command itself, so both codes must be given for each protocol.
HidRequest PickShort(bool newProtocol, int oldCommand, int oldReply, int newCommand, int newReply) {
  return newProtocol ? Short(newCommand, newReply) : Short(oldCommand, oldReply);
}

// A request that one of the codec's builders writes.
template <typename Build>
HidRequest Built(int reply, Build build) {
  HidRequest r;
  r.reply = reply;
  // The builder sets the length itself and may fail after doing so; putting it back to 0 keeps a
  // half-written frame from being sent.
  if (!build(r.frame, r.length)) r.length = 0;
  return r;
}

// The 01 xx selector orders (0x15 read, 0x16 write, 0x66 save). A 0x15 reply carries the
// selector in front of the data that the parsers read from byte 6 on.
HidRequest Selector(int command, unsigned char selector, std::initializer_list<unsigned char> more = {}) {
  // Selector(0x16, 0x03, {0xAA}) gives the payload 01 03 AA.
  std::vector<unsigned char> payload = {0x01, selector};
  payload.insert(payload.end(), more.begin(), more.end());
  HidRequest r;
  r.reply = command;
  r.length = WriteRx442Frame(command, payload.data(), static_cast<int>(payload.size()), r.frame);
  // Reads of different selectors share the command 0x15, so the command alone cannot tell a late
  // reply for selector 1 from one for selector 2. Bytes 4 and 5 must therefore repeat 01 and the
  // selector. Writes and saves set no such check.
  if (command == 0x15) {
    r.check.offset = 4;
    r.check.length = 2;
    r.check.bytes[0] = 0x01;
    r.check.bytes[1] = selector;
  }
  return r;
}

// The marks by which the record parsers take a ring slot for empty, by reply command.
bool SlotIsEmpty(const unsigned char* f) {
  // Both ends are included: anyFF(10, 12) looks at bytes 10, 11 and 12.
  const auto anyFF = [f](int from, int to) {
    return std::any_of(f + from, f + to + 1, [](unsigned char b) { return b == 0xFF; });
  };
  // IsAnswer asks this only after the echoed number failed to match, and after it has checked the
  // command in f[1]. A yes lets the reply through to the parser, so an empty slot does not count
  // as silence and end the download.
  switch (f[1]) {
    case 0x53: case 0x51: return f[7] == 0xFF;  // old hour and day: the year byte
    case 0x55: return anyFF(10, 12);            // old result: its date
    case 0x80: return anyFF(6, 9);              // new hour: its seconds
    case 0x81: return f[6] == 0xFF;             // new day
    case 0x82: return anyFF(9, 12);             // new result: its seconds
    // For other commands a wrong echo stays a rejection.
    default: return false;
  }
}

// A data packet's reply echoes the packet number at `at` (two bytes, or its low byte),
// unless its slot is empty.
HidRequest Packet(int command, int reply, int packet, int at, int width) {
  // The packet number goes out as the value of the short request; the same number is then expected
  // back.
  HidRequest r = Short(command, reply, packet);
  r.check.offset = at;
  r.check.length = width;
  // Packet 300 is 0x012C: with width 2 the bytes 01 2C are compared, with width 1 only 2C. The
  // second byte is filled in either way, but the comparison stops at width.
  r.check.bytes[0] = static_cast<unsigned char>(width == 2 ? packet >> 8 : packet);
  r.check.bytes[1] = static_cast<unsigned char>(packet);
  r.check.emptySlot = SlotIsEmpty;
  return r;
}

// Send on the open device, pause, take the reply.
bool RoundTrip(CZolviHidPort& port, const HidRequest& r, int pauseMs) {
  // The device must be open already. A request that was not built ends here, with no pause spent
  // on it.
  if (r.length <= 0) return false;
  // SendFrame first drops the reports still waiting, so the pause and the read that follow start
  // from an emptied queue.
  port.SendFrame(reinterpret_cast<const char*>(r.frame), r.length);
  Sleep(pauseMs);
  // ReadReply goes on looking for about another second if nothing fitting is there yet, so a
  // silent device costs the pause plus that second.
  return port.ReadReply(r.reply, &r.check);
}

// One whole order: open, request, pause, reply, close. The reply stays in the port.
bool Exchange(CZolviHidGixPulicOrder& order, CZolviHidPort& port, HidDevicePath path, const HidRequest& request,
              int pauseMs) {
  // The length is tested first, so a request that could not be built never opens the device.
  if (request.length <= 0 || !order.GixHidUsbInitPort(order.GixHidUsbGetValidDevicePath(path))) return false;
  const bool answered = RoundTrip(port, request, pauseMs);
  // Closing comes before the answer is judged, so an unanswered order leaves no handle open
  // either. Close touches only the handles; m_reply and m_replyLength stay valid for the caller to
  // parse until the next order overwrites them.
  order.GixHidUsbClosePort();
  return answered;
}

}  // namespace

// The HID port starts with no path and opens nothing; each GixHidUsbInitPort gives it the path to
// use.
CZolviHidGixPulicOrder::CZolviHidGixPulicOrder()
    : m_readBuffer{}, m_port(std::make_unique<CSerialPort>()), m_hidPort(new CZolviHidPort(nullptr, 1)) {}

// m_hidPort is a raw pointer owned by this object, and deleting it closes its handles. The serial
// port is closed while it still exists; its smart pointer releases it after this body.
CZolviHidGixPulicOrder::~CZolviHidGixPulicOrder() {
  delete m_hidPort;
  m_port->Close();
}

const wchar_t* CZolviHidGixPulicOrder::GixHidUsbGetValidDevicePath(HidDevicePath path) { return path.devicePath; }

bool CZolviHidGixPulicOrder::GixHidUsbInitPort(const wchar_t* path) {
  if (m_hidPort->Open(path)) return true;
  // Open takes the read handle first and the write handle second, so it can fail with one of them
  // open. Closing here keeps a failed start from leaving that handle for the next Open, which
  // would reuse it even for another path.
  GixHidUsbClosePort();
  return false;
}

void CZolviHidGixPulicOrder::GixHidUsbClosePort() { m_hidPort->Close(); }

// Nothing is sent to the device. The flag picks command codes, reply codes and parsers in the
// later orders, so set it to suit the device before calling them.
bool CZolviHidGixPulicOrder::SetNewProtocol(bool on) {
  m_newProtocol = on;
  return true;
}

// ---- identity

bool CZolviHidGixPulicOrder::GixHidUsbGetMachineInfo(HidDevicePath path, MachineInfo* info) {
  if (!info) return false;
  CZolviHidPort& port = *m_hidPort;
  // The serial number and the machine data are two separate orders, each with its own open and
  // close. If the second fails, info already holds the serial number although the result is false.
  if (!Exchange(*this, port, path, PickShort(m_newProtocol, 0x62, 0x63, 0x01, 0x01), 400) ||
      !DataConverter::ByteToSerialNumber442(port.m_reply, port.m_replyLength, info->serialNumber))
    return false;
  if (!Exchange(*this, port, path, PickShort(m_newProtocol, 0x12, 0x13, 0x02, 0x02), 50) ||
      !DataConverter::ByteToMachineInfo442(port.m_reply, port.m_replyLength, *info, m_newProtocol))
    return false;
  // The result is ignored on purpose of the return value: without a version reply the serial
  // number and machine data still count as success.
  if (m_newProtocol) GixHidUsbGetVersion(path, info);
  return true;
}

bool CZolviHidGixPulicOrder::GixHidUsbGetVersion(HidDevicePath path, MachineInfo* info) {
  // The null test comes first and parsing last, so a null info sends nothing and an unanswered
  // order leaves info untouched. The other reading orders follow the same chain.
  return info && Exchange(*this, *m_hidPort, path, Short(0x14, 0x14), 300) &&
         DataConverter::ByteToVersion442New(m_hidPort->m_reply, m_hidPort->m_replyLength, *info);
}

bool CZolviHidGixPulicOrder::GixHidUsbGetHardWare(HidDevicePath path, char* maker) {
  return maker && Exchange(*this, *m_hidPort, path, Short(0x0B, 0x0B), 300) &&
         DataConverter::ByteToHardWare442New(m_hidPort->m_reply, m_hidPort->m_replyLength, maker);
}

// ---- settings and clock

bool CZolviHidGixPulicOrder::GixHidUsbGetConfigInfo(HidDevicePath path, GixConfigInfo* config) {
  return config && Exchange(*this, *m_hidPort, path, PickShort(m_newProtocol, 0x30, 0x31, 0x06, 0x06), 300) &&
         DataConverter::ByteToDevicePara442(m_hidPort->m_reply, m_hidPort->m_replyLength, *config, m_newProtocol);
}

bool CZolviHidGixPulicOrder::GixHidUsbSetConfigInfo(HidDevicePath path, GixConfigInfo config) {
  // The old protocol writes with 0x32 and answers 0x33; the new one uses 0x07 for both. Success
  // means that answer came; its contents are not parsed here.
  const int command = m_newProtocol ? 0x07 : 0x32;
  return Exchange(*this, *m_hidPort, path, Built(m_newProtocol ? 0x07 : 0x33, [&](unsigned char* out, int& n) {
                    return DataConverter::ByteCmdToByteConfigInfo442(command, out, n, config);
                  }), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbGetDay3Night4(HidDevicePath path, GixConfigInfo* config) {
  // Selector 0x01 of the 0x15 read. This order has no old-protocol form and does not look at
  // m_newProtocol.
  return config && Exchange(*this, *m_hidPort, path, Selector(0x15, 0x01), 300) &&
         DataConverter::ByteToD3N4RX442New(m_hidPort->m_reply, m_hidPort->m_replyLength, *config);
}

bool CZolviHidGixPulicOrder::GixHidUsbSetDay3Night4(HidDevicePath path, GixConfigInfo* config) {
  return config && Exchange(*this, *m_hidPort, path, Built(0x16, [&](unsigned char* out, int& n) {
                              return DataConverter::ByteCmdToByteD3N4RX442New(0x16, out, n, *config);
                            }), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbGetDateTime(HidDevicePath path, char* date, char* time) {
  return date && time && Exchange(*this, *m_hidPort, path, PickShort(m_newProtocol, 0xF0, 0xF1, 0x1D, 0x1D), 500) &&
         DataConverter::ByteToDateAndTime442(m_hidPort->m_reply, m_hidPort->m_replyLength, date, time, m_newProtocol);
}

bool CZolviHidGixPulicOrder::GixHidUsbSetDateTime(HidDevicePath path, const char* date, const char* time) {
  const int command = m_newProtocol ? 0x1E : 0xF2;
  return Exchange(*this, *m_hidPort, path, Built(m_newProtocol ? 0x1E : 0xF3, [&](unsigned char* out, int& n) {
                    // m_timeZone goes to the codec along with the date and time, so it must be set
                    // before the clock is written.
                    return DataConverter::ByteCmdToByteTime_442(command, out, n, date, time, m_timeZone);
                  }), 300);
}

// ---- prescription

bool CZolviHidGixPulicOrder::GixHidUsbGetPrescription(HidDevicePath path, PrescriptionInfo* prescription) {
  const HidRequest request = m_newProtocol ? Selector(0x15, 0x02) : Short(0x3C, 0x3D);
  return prescription && Exchange(*this, *m_hidPort, path, request, 300) &&
         DataConverter::ByteToPrescriptionHid_442(m_hidPort->m_reply, m_hidPort->m_replyLength, *prescription,
                                                  m_newProtocol);
}

bool CZolviHidGixPulicOrder::GixHidUsbSendPrescriptionPart(HidDevicePath path, int part, PrescriptionInfo prescription) {
  // Parts 0 to 3 are commands 0x5A to 0x5D in the old protocol, and here the reply carries the
  // same code, not the command plus one. The new protocol sends each part as 0x16 and lets the
  // codec tell them apart by the part number.
  const int oldCommand = 0x5A + part;
  const HidRequest request = Built(m_newProtocol ? 0x16 : oldCommand, [&](unsigned char* out, int& n) {
    return m_newProtocol ? DataConverter::ByteCmdToPres442New(out, n, prescription, part)
                         : DataConverter::ByteCmdToPrescription442(out, n, prescription, oldCommand);
  });
  return Exchange(*this, *m_hidPort, path, request, 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbSetPrescription(HidDevicePath path, PrescriptionInfo prescription) {
  // Each part is a whole order of its own. The first failure stops the loop, and the parts sent
  // before it are not taken back.
  for (int part = 0; part < 4; ++part)
    if (!GixHidUsbSendPrescriptionPart(path, part, prescription)) return false;
  return true;
}

bool CZolviHidGixPulicOrder::GixHidUsbGetPresSwitch(HidDevicePath path, int* on) {
  return on && Exchange(*this, *m_hidPort, path, Selector(0x15, 0x03), 300) &&
         DataConverter::ByteToPrescSwitch_442(m_hidPort->m_reply, m_hidPort->m_replyLength, *on);
}

bool CZolviHidGixPulicOrder::GixHidUsbSetPresSwitch(HidDevicePath path, unsigned* on) {
  if (!on) return false;
  // Only 1 switches on; 0, 2 or any other value is sent as 0x55. The pointer is read, not written.
  const unsigned char value = *on == 1 ? 0xAA : 0x55;
  return Exchange(*this, *m_hidPort, path, Selector(0x16, 0x03, {value}), 300);
}

// ---- battery, binding, link and the small orders

bool CZolviHidGixPulicOrder::GixHidUsbGetVoltage(HidDevicePath path, float* volts) {
  return volts && Exchange(*this, *m_hidPort, path, Short(0x22, 0x23), 300) &&
         DataConverter::ByteToVoltage442(m_hidPort->m_reply, m_hidPort->m_replyLength, *volts);
}

// Asks with 0x08 and yields two values, where GixHidUsbGetVoltage asks with 0x22 and yields one.
// Neither looks at m_newProtocol, so the caller has to pick the one that suits the device.
bool CZolviHidGixPulicOrder::GixHidUsbGetVoltageNew(HidDevicePath path, int* first, int* second) {
  return first && second && Exchange(*this, *m_hidPort, path, Short(0x08, 0x08), 300) &&
         DataConverter::ByteToVoltage442New(m_hidPort->m_reply, m_hidPort->m_replyLength, *first, *second);
}

bool CZolviHidGixPulicOrder::GixHidUsbIsBind(HidDevicePath path, bool* bound) {
  return bound && Exchange(*this, *m_hidPort, path, Short(0x38, 0x39), 300) &&
         DataConverter::ByteToIsBind442(m_hidPort->m_reply, m_hidPort->m_replyLength, *bound);
}

bool CZolviHidGixPulicOrder::GixHidUsbBind(HidDevicePath path, bool bind) {
  return Exchange(*this, *m_hidPort, path, Built(0x3B, [&](unsigned char* out, int& n) {
                    return DataConverter::ByteCmdToByteBind_442(0x3A, out, n, bind);
                  }), 300);
}

// The new protocol saves with 0x66 and a selector: 1 for hours, 2 for days, 3 for the
// prescription. The old commands run in another order: 0x42, 0x40 and 0x44.
bool CZolviHidGixPulicOrder::GixHidUsbSaveDay(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, m_newProtocol ? Selector(0x66, 0x02) : Short(0x40, 0x41), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbSavePres(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, m_newProtocol ? Selector(0x66, 0x03) : Short(0x44, 0x45), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbSaveHour(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, m_newProtocol ? Selector(0x66, 0x01) : Short(0x42, 0x43), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbLinkDevice(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, Short(0x03, 0x03), 300);
}

// A whole order that also closes the port, even when the caller had it open before.
bool CZolviHidGixPulicOrder::GixHidUsbUnLinkDevice(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, PickShort(m_newProtocol, 0x24, 0x25, 0x04, 0x04), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbCommand0C(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, Short(0x0C, 0x0C), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbCommand0D(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, Short(0x0D, 0x0D), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbCommand10(HidDevicePath path) {
  return Exchange(*this, *m_hidPort, path, Short(0x10, 0x10), 300);
}

bool CZolviHidGixPulicOrder::GixHidUsbBootReady(HidDevicePath path) {
  unsigned char frame[8];
  int length = 0;
  if (!GixHidUsbInitPort(GixHidUsbGetValidDevicePath(path))) return false;
  DataConverter::ByteCmdToBootReady442New(0x13, frame, length);
  m_hidPort->SendFrame(reinterpret_cast<const char*>(frame), length);
  // No reply is read: true means that the device could be opened, not that it acknowledged the
  // request. The pause comes before the port is closed.
  Sleep(300);
  GixHidUsbClosePort();
  return true;
}

// ---- records

bool CZolviHidGixPulicOrder::GixHidUsbGetPacketCount(HidDevicePath path, int* days, int* hours, int* prescriptions) {
  // Parsing into locals leaves the caller's counts as they were when the order fails, and lets
  // each of the three pointers be null. As the result is false either way, a caller can notice a
  // failure only by presetting the counts.
  int d = 0, h = 0, p = 0;
  if (Exchange(*this, *m_hidPort, path, PickShort(m_newProtocol, 0x46, 0x47, 0x69, 0x69), 300) &&
      DataConverter::ByteToPacket442(m_hidPort->m_reply, m_hidPort->m_replyLength, d, h, p)) {
    if (days) *days = d;
    if (hours) *hours = h;
    if (prescriptions) *prescriptions = p;
  }
  return false;  // the client reads only the counts
}

// Plans how much of the ring to read, then walks it packet by packet on one open device. Nothing
// here knows the size of records, so the caller must give room for all that the walk may store.
int CZolviHidGixPulicOrder::GixHidUsbGetStepData(HidDevicePath path, CommhosuInfo* records, int* recordCount,
                                                 int kind, int* startPacket, const char* lastDate,
                                                 const char* lastTime, const char* deviceDateTime) {
  if (!records || !recordCount || !startPacket || !lastDate || !lastTime || !deviceDateTime) return 0;
  const int start = *startPacket;
  const bool hourPackets = kind == 0;
  // Hour packets have 744 slots, 31 days of 24; day packets have 31.
  const int ring = hourPackets ? 744 : 31;
  // The index and the count are reset before the dates are judged, so a refused call still reports
  // no records.
  m_packetIndex = start;
  *recordCount = 0;
  if (!LastDateHasThreeParts(lastDate, true)) return 0;

  const std::optional<RingPlan> plan = PlanRing(hourPackets, start, ring, lastDate, lastTime, deviceDateTime);
  if (!plan) return 0;
  // Only the index goes back to 0; the walk below is still told the original start.
  if (plan->fromZero) m_packetIndex = 0;
  // Slots allowed beyond the planned ones. With 5 planned, the walk's limit is 53 for kind 0, 36
  // for kind 1 and 7 for any other kind.
  const int margin = hourPackets ? 48 : kind == 1 ? 31 : 2;
  m_readKind = kind;
  m_readProgress = 0;

  if (!GixHidUsbInitPort(GixHidUsbGetValidDevicePath(path))) return 0;
  // The lambda does one packet and tells WalkRing the outcome: failed without a fitting reply,
  // passed when the parser stored nothing, stored, or last.
  const bool walked = WalkRing(RingWalk{start, ring, plan->planned + margin, &m_readProgress}, m_packetIndex, [&](int packet) {
    // This buffer and length are the ones GatherReply fills from the serial port; HID replies are
    // parsed from the port's own m_reply.
    std::memset(m_readBuffer, 0, sizeof m_readBuffer);
    m_readLength = 0;
    // The echoed number starts at byte 4 in the new protocol and at byte 5 in the old. It needs
    // two bytes because hour packets run past 255.
    const HidRequest request = m_newProtocol ? Packet(hourPackets ? 0x80 : 0x81, hourPackets ? 0x80 : 0x81, packet, 4, 2)
                                             : Packet(hourPackets ? 0x52 : 0x50, hourPackets ? 0x53 : 0x51, packet, 5, 2);
    if (!RoundTrip(*m_hidPort, request, 20)) return PacketResult::kFailed;
    const bool stored =
        hourPackets ? DataConverter::ByteToHosuInfo442(m_hidPort->m_reply, m_hidPort->m_replyLength, records,
                                                       *recordCount, packet, m_newProtocol)
                    : DataConverter::ByteToHosuInfoDay442Hid(m_hidPort->m_reply, m_hidPort->m_replyLength, records,
                                                             *recordCount, packet);
    if (!stored) return PacketResult::kPassed;
    // The 31st day record ends a walk of kind 1: after the increment 30 is still stored, 31 is
    // last. Other kinds never end this way.
    return ++*recordCount > 30 && kind == 1 ? PacketResult::kLast : PacketResult::kStored;
  });
  // Records stored before the failure stay counted in recordCount, although the result is 0.
  if (!walked) {
    GixHidUsbClosePort();
    return 0;
  }
  // This order finds the handles open, reuses them and closes them itself. The close below then
  // finds nothing left to do, but it is needed for day packets, which skip the unlink.
  if (hourPackets) GixHidUsbUnLinkDevice(path);
  GixHidUsbClosePort();
  return 1;
}

// Results must have room for 31 entries.
int CZolviHidGixPulicOrder::GixHidUsbGetPresEveryData(HidDevicePath path, PresEveryData* results, int* count) {
  if (!results || !count) return 0;
  *count = 0;
  m_packetIndex = 0;
  if (!GixHidUsbInitPort(GixHidUsbGetValidDevicePath(path))) return 0;
  // At most 32 requests over the 31 results.
  const bool walked = WalkRing(RingWalk{0, 31, 31, nullptr}, m_packetIndex, [&](int packet) {
    std::memset(m_readBuffer, 0, sizeof m_readBuffer);
    m_readLength = 0;
    // The new reply echoes only the low byte of the number, at byte 5, which is enough for 31
    // slots; the old one echoes two bytes from there.
    const HidRequest r = m_newProtocol ? Packet(0x82, 0x82, packet, 5, 1) : Packet(0x54, 0x55, packet, 5, 2);
    if (!RoundTrip(*m_hidPort, r, 50)) return PacketResult::kFailed;
    if (!DataConverter::ByteToPrescription442(m_hidPort->m_reply, m_hidPort->m_replyLength, results, *count))
      return PacketResult::kPassed;
    // Stops at the 31st stored result, which keeps a further packet from being written past the 31
    // entries.
    return ++*count >= 31 ? PacketResult::kLast : PacketResult::kStored;
  });
  // Reached after a complete and a broken walk alike. After a broken one the result is 0, but
  // count keeps what was stored.
  GixHidUsbClosePort();
  return walked ? 1 : 0;
}
