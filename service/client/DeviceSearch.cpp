#include <cstring>
#include <string>

#include "GixRecordText.h"
#include "ZolviState.h"
#include "platform/dev/SerialPorts.h"

namespace {

// Friendly-name patterns of the supported cables, in the order they are tried.
struct PortPattern {
  const char* text;
  bool notAtStart;  // a name beginning with the pattern does not match
};
constexpr PortPattern kPortPatterns[] = {
    {"ZE400", true},
    {"RX450", true},
    {"Silicon Labs CP210x USB to UART Bridge", false},
    {"Prolific USB-to-Serial Comm Port", false},
};

// The friendly name as the system hands it over: at most 127 characters.
constexpr std::size_t kFriendlyNameChars = 127;

bool Holds(const std::string& name, const PortPattern& pattern) {
  const auto at = name.find(pattern.text);
  return at != std::string::npos && (at > 0 || !pattern.notAtStart);
}

// "COMn" out of the "(COMn)" that ends a port's friendly name; empty when the name does
// not end so. Parentheses earlier in the name ("USB ZE400 (rev 2) (COM5)") are no port.
std::string CutPortName(const std::string& name) {
  std::size_t end = name.size();
  while (end > 0 && (name[end - 1] == ' ' || name[end - 1] == '\t')) --end;
  if (end == 0 || name[end - 1] != ')') return std::string();
  const std::size_t open = name.rfind("(COM", end - 1);
  if (open == std::string::npos) return std::string();
  const std::size_t digits = open + 4;
  if (digits >= end - 1) return std::string();
  for (std::size_t i = digits; i < end - 1; ++i)
    if (name[i] < '0' || name[i] > '9') return std::string();
  return name.substr(open + 1, end - 1 - (open + 1));
}

struct ModelRule {
  const char* model;
  GIXTYPE type;
};
constexpr ModelRule kPlainModels[] = {
    {"ZE400", GIX_ZE400}, {"RX450", GIX_RX450}, {"RX468", GIX_RX468}, {"RX458", GIX_RX458},
    {"RX488", GIX_RX488}, {"RX484", GIX_RX484}, {"RX782", GIX_RX782}, {"RX268", GIX_RX268},
    {"RX482", GIX_RX482}, {"RX452", GIX_RX452},
};
constexpr const char* kRx968ExFirmware[] = {"fbd603", "0bd603", "fbd604", "0bd604"};

bool Is(const char* text, const char* value) { return std::strcmp(text, value) == 0; }

}  // namespace

int CZolviControl::SerchDeviceswithoutHWND(char* portName, int size) {
  if (portName == nullptr || size < 16) return 0;
  for (const plat::dev::SerialPortInfo& port : plat::dev::ListSerialPorts()) {
    std::string text = port.friendlyName.substr(0, kFriendlyNameChars);
    for (const PortPattern& pattern : kPortPatterns) {
      if (!Holds(text, pattern)) continue;
      // A name with no port in it names nothing; the rows left are tried on the cut text.
      text = CutPortName(text);
      if (!text.empty() && text.size() < static_cast<std::size_t>(size)) {
        std::memcpy(portName, text.c_str(), text.size() + 1);
        return 1;
      }
    }
    // A port that names none of the cables, or no port number, leaves the search going.
  }
  return 0;
}

bool CDeviceDistinguishState::SerchDeviceSomething(MachineInfo& info, GIXTYPE& type) {
  // Texts from a device may lack their terminator.
  const std::string model(info.model, strnlen(info.model, sizeof info.model));
  const std::string firmware(info.firmwareVersion, strnlen(info.firmwareVersion, sizeof info.firmwareVersion));
  for (const ModelRule& rule : kPlainModels) {
    if (model == rule.model) {
      type = rule.type;
      return true;
    }
  }
  if (model == "RX422") {
    if (firmware == "fbd901") {
      CopyRecordText(info.model, "RX484");
      type = GIX_RX484;
    } else {
      type = GIX_RX422;
    }
    return true;
  }
  if (model == "RX968" || model == "RX968EX") {
    for (const char* code : kRx968ExFirmware) {
      if (Is(firmware.c_str(), code)) CopyRecordText(info.model, "RX968EX");
    }
    type = GIX_RX968;
    return true;
  }
  CopyRecordText(info.model, "TYPEERROR");
  type = GIX_TYPEERROR;
  return true;
}

std::vector<std::string> CZolviControl::splitEx(const std::string& text, std::string delimiter) {
  std::vector<std::string> pieces;
  if (delimiter.empty()) {
    if (!text.empty()) pieces.push_back(text);
    return pieces;
  }
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(delimiter, from)) != std::string::npos; from = at + delimiter.size()) {
    pieces.push_back(text.substr(from, at - from));
  }
  if (from < text.size()) pieces.push_back(text.substr(from));
  return pieces;
}
