// The HID orders of the order class: link, one order, parse, unlink.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "DeviceClock.h"
#include "DevicePoll.h"
#include "HealthFrames.h"
#include "HealthLog.h"
#include "HidChannel.h"
#include "SerialValidity.h"
#include "ZolviHealthPulicOrder.h"

using health::Frame;

namespace {

constexpr int kDateText = 11;  // "yyyy/mm/dd"
constexpr int kTimeText = 9;   // "hh:mm:ss"
constexpr int kPayload = 4;    // reply bytes before the payload

// The payload of a reply when it holds at least `count` bytes.
const unsigned char* Payload(const unsigned char* reply, int length, int count) {
  // Three payload bytes need a reply of at least 7; a shorter one gives null, which the parsers
  // turn into a failure.
  return length >= kPayload + count ? reply + kPayload : nullptr;
}

// Copies a text into a field of `capacity` bytes, cut to fit and terminated.
void CopyText(char* out, std::size_t capacity, const char* text) {
  // `capacity` must be at least 1. With 11, the ten characters of "2024/03/09" fit in front of the
  // terminator.
  const std::size_t length = strnlen(text, capacity - 1);
  std::memcpy(out, text, length);
  out[length] = '\0';
}

}  // namespace

// The course of most HID orders: find the device, link it, exchange the frame, let `parse` judge
// the reply, unlink. A failed link or a refused reply closes the channel, so the next order starts
// from a closed device. The result is true only when the unlink succeeds too, so an output may be
// filled although the call returns false.
template <typename Parse>
bool CZolviHealthPulicOrder::HidOrder(HidDevicePath path, int order, const Frame& frame, int pauseMs, Parse parse) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  if (!HPUsbLinkDevice(device)) {
    m_pHidChannel->Close();
    return false;
  }
  if (!HidExchange(order, frame, pauseMs)) return false;
  if (!parse(m_pHidChannel->Reply(), m_pHidChannel->ReplyLength())) {
    m_pHidChannel->Close();
    return false;
  }
  return HPUsbUnLinkDevice(device);
}

// For orders that set something, the arrival of a fitting reply is enough; its content is not
// looked at.
bool CZolviHealthPulicOrder::HidOrder(HidDevicePath path, int order, const Frame& frame, int pauseMs) {
  return HidOrder(path, order, frame, pauseMs, [](const unsigned char*, int) { return true; });
}

bool CZolviHealthPulicOrder::HPUsbGetDate(HidDevicePath path, char* date) {
  if (!date) return false;
  return HidOrder(path, 14, health::SumFrame(14, {}), 500, [date](const unsigned char* reply, int length) {
    const unsigned char* p = Payload(reply, length, 3);
    // A year byte of 0 is refused, so 2000 does not count as a date. The day is tested against 31
    // for every month.
    if (!p || p[0] == 0 || p[1] < 1 || p[1] > 12 || p[2] < 1 || p[2] > 31) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%4d/%02d/%02d", p[0] + 2000, p[1], p[2]);
    CopyText(date, kDateText, text);
    return true;
  });
}

bool CZolviHealthPulicOrder::HPUsbSetDate(HidDevicePath path, const char* date) {
  Frame frame;
  if (!health::SetDateOrder(date, frame)) return false;
  return HidOrder(path, 15, frame, 300);
}

bool CZolviHealthPulicOrder::HPUsbGetTime(HidDevicePath path, char* time) {
  if (!time) return false;
  return HidOrder(path, 12, health::SumFrame(12, {}), 500, [time](const unsigned char* reply, int length) {
    const unsigned char* p = Payload(reply, length, 3);
    // The bytes are unsigned, so only the upper limits need a test.
    if (!p || p[0] > 23 || p[1] > 59 || p[2] > 59) return false;
    char text[32];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", p[0], p[1], p[2]);
    CopyText(time, kTimeText, text);
    return true;
  });
}

bool CZolviHealthPulicOrder::HPUsbSetTime(HidDevicePath path, const char* time) {
  Frame frame;
  if (!health::SetTimeOrder(time, frame)) return false;
  return HidOrder(path, 13, frame, 300);
}

bool CZolviHealthPulicOrder::HPUsbGetUserInfo(HidDevicePath path, PHUserData users[4]) {
  if (!users) return false;
  return HidOrder(path, 28, health::SumFrame(28, {0}), 300, [users](const unsigned char* reply, int length) {
    // Four records of four bytes: number, sex, age, height. The numbers must run from 1 to 4 in
    // order; when one does not, the users before it have already been written.
    const unsigned char* p = Payload(reply, length, 16);
    if (!p) return false;
    for (int i = 0; i < 4; ++i, p += 4) {
      if (p[0] != i + 1) return false;
      users[i].sex = p[1];
      users[i].age = p[2];
      users[i].height = p[3];
    }
    return true;
  });
}

bool CZolviHealthPulicOrder::HPUsbSetUserInfo(HidDevicePath path, PHUserData user, int number) {
  return HidOrder(path, 27, health::SetUserOrder(number, user.sex, user.age, user.height), 300);
}

bool CZolviHealthPulicOrder::HPUsbGetTimeNew2(HidDevicePath path, char* date, char* time) {
  if (!date || !time) return false;
  return HidOrder(path, 29, health::SumFrame(29, {}), 600, [date, time](const unsigned char* reply, int length) {
    const unsigned char* p = Payload(reply, length, 4);
    if (!p) return false;
    std::string text = health::ChinaTimeText(health::SecondsAt(p), "%Y/%m/%d %H:%M:%S");
    // "2024/03/09 12:30:05" has 19 characters. The blank at index 10 becomes the end of the date,
    // and the time starts at index 11.
    if (text.size() < 19) return false;
    text[10] = '\0';
    CopyText(date, kDateText, text.c_str());
    CopyText(time, kTimeText, text.c_str() + 11);
    return true;
  });
}

// Sends nothing: the zone is kept for the next HPUsbSetTimeNew2. A negative zone is stored 24
// higher, so -5 becomes 19 and fits the order's single byte.
bool CZolviHealthPulicOrder::HPUsbSetTimeZoneNew2(HidDevicePath, const int& zone) {
  m_iTimeZone = zone < 0 ? zone + 24 : zone;
  return true;
}

// Order 30 carries the zone and four bytes of seconds, highest byte first. It does its own link
// and unlink instead of using HidOrder, because it sends without waiting for a reply.
bool CZolviHealthPulicOrder::HPUsbSetTimeNew2(HidDevicePath path, char* date, char* time) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  if (!HPUsbLinkDevice(device)) {
    m_pHidChannel->Close();
    return false;
  }
  long long t = 0;
  if (!health::ChinaClockSeconds(date, time, t)) {
    m_pHidChannel->Close();
    return false;
  }
  // The text was read as China time, zone 8. The same clock reading in zone 9 is an hour earlier,
  // so 3600 seconds come off.
  if (m_iTimeZone != 8) t += health::kChinaAheadSeconds - static_cast<long long>(m_iTimeZone) * 3600;
  const auto seconds = static_cast<std::uint32_t>(t);
  const Frame payload = {static_cast<unsigned char>(m_iTimeZone), static_cast<unsigned char>(seconds >> 24),
                         static_cast<unsigned char>(seconds >> 16), static_cast<unsigned char>(seconds >> 8),
                         static_cast<unsigned char>(seconds)};
  const Frame frame = health::SumFrame(30, payload);
  m_pHidChannel->Send(frame.data(), static_cast<int>(frame.size()));
  health::PauseMs(400);
  // No reply is awaited: the buffer still holds the link answer, whose check byte is 0.
  if (m_pHidChannel->Reply()[3] != 0) {
    m_pHidChannel->Close();
    return false;
  }
  return HPUsbUnLinkDevice(device);
}

bool CZolviHealthPulicOrder::HPUsbSetCustomData(HidDevicePath path, bool flag) {
  if (!HidOrder(path, 21, health::CustomDataOrder(flag), 300)) return false;
  // The channel is closed after success as well, so no device stays open behind this order.
  m_pHidChannel->Close();
  return true;
}

// Reads model, firmware version, production date and serial number with one order each, over a
// single link. Which orders follow depends on the form of the model reply. Fields are filled as
// the replies come, so after a failure `info` may be partly filled and only the result tells
// whether it counts.
bool CZolviHealthPulicOrder::HPUsbGetMachineInfo(HidDevicePath path, MachineInfo& info) {
  const wchar_t* device = HPUsbGetValidDevicePath(path);
  m_pHidChannel->Close();
  if (!HPUsbLinkDevice(device)) {
    m_pHidChannel->Close();
    return false;
  }
  std::snprintf(info.deviceKind, sizeof info.deviceKind, "WEIGHT");
  if (!HidExchange(2, health::SumFrame(2, {}), 400)) return false;
  // The pointer stays good through the later exchanges, but each of them overwrites the bytes
  // behind it: a field must be copied out before the next HidExchange.
  const unsigned char* reply = m_pHidChannel->Reply();
  // The reply buffer is zero-filled past the reply, so fixed positions read zeros there.
  const bool sevenLong = reply[2] == 7 && reply[4] == 2;
  if (sevenLong && reply[5] == 4) {
    std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", reply[6], reply[7], reply[8], reply[9], reply[10]);
    // This form gets its version from order 20 and ends here; the production date and serial
    // number stay as the caller left them.
    if (!HidExchange(20, health::SumFrame(20, {}), 400)) return false;
    std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x.%02x.%02x.%02x", reply[4], reply[5],
                  reply[6], reply[7]);
    return true;
  }
  if (sevenLong && reply[5] == 6) {
    std::snprintf(info.model, sizeof info.model, "%c%c%c%c%c", reply[6], reply[7], reply[8], reply[9], reply[10]);
  } else {
    // Byte 5 says how much text follows byte 4; never more than the model field holds.
    const int count = std::min<int>(reply[5], sizeof info.model - 1);
    std::memcpy(info.model, reply + 4, static_cast<std::size_t>(count));
    info.model[count] = '\0';
  }
  // Models that start with "LN" give a four-byte version by order 20 and get a fixed production
  // date. The others give a three-byte version by order 10 and their date by order 11.
  if (std::strncmp(info.model, "LN", 2) != 0) {
    if (!HidExchange(10, health::SumFrame(10, {}), 400)) return false;
    std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x%02x%02x", reply[4], reply[5], reply[6]);
    if (!HidExchange(11, health::SumFrame(11, {}), 500)) return false;
    std::snprintf(info.productionDate, sizeof info.productionDate, "%0d/%02d/%02d", reply[4] + 2000, reply[5],
                  reply[6]);
  } else {
    if (!HidExchange(20, health::SumFrame(20, {}), 400)) return false;
    std::snprintf(info.firmwareVersion, sizeof info.firmwareVersion, "%02x.%02x.%02x.%02x", reply[4], reply[5],
                  reply[6], reply[7]);
    std::snprintf(info.productionDate, sizeof info.productionDate, "2019/01/01");
  }
  const Frame serialOrder = health::SumFrame(1, {});
  HealthLog("\n");
  HealthLog("获取设备序列号十六进制指令:");
  HealthLogBytes(serialOrder.data(), static_cast<int>(serialOrder.size()));
  HealthLog("\n");
  if (!HidExchange(1, serialOrder, 400)) return false;
  HealthLog("接收设备序列号十六进制指令:");
  HealthLogBytes(reply, 17);
  HealthLog("\n");
  HealthLog("\n");
  // 17 bytes are 4 before the payload, the kind byte and 12 bytes of serial number.
  if (m_pHidChannel->ReplyLength() < 17) {
    m_pHidChannel->Close();
    return false;
  }
  if (reply[4] == 3) std::snprintf(info.deviceKind, sizeof info.deviceKind, "WEIGHT");
  char serial[40] = {};
  // Each step writes three digits over the last terminator: 12 bytes make 36 digits and one
  // terminator, within the 40.
  for (int i = 0; i < 12; ++i) std::snprintf(serial + 3 * i, sizeof serial - 3 * i, "%03d", reply[5 + i]);
  std::snprintf(info.serialNumber, sizeof info.serialNumber, "%s", serial);
  const std::string code = health::SerialValidityCode();
  // The code may stand anywhere in the digits. Without it the call fails, although `info` is
  // complete by now.
  if (std::strstr(serial, code.c_str())) return HPUsbUnLinkDevice(device);
  HealthLogf("设备序列号%s不以有效码%s开头", serial, code.c_str());
  HealthLog("\n");
  m_pHidChannel->Close();
  return false;
}
