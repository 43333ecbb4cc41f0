#include "ZolviHidPort.h"

#include <cstring>
#include <string>

#include "GixLog.h"

namespace {
constexpr DWORD kReportSize = 65;
// A reader's queue holds no more than this; a device that keeps sending cannot hold us.
constexpr int kMostWaitingReports = 64;
// The order's pause is how long the device usually takes; a reply that comes later (a busy
// host, a slow device) is still waited for this long before the device counts as silent.
constexpr ULONGLONG kLateReplyMs = 1000;
constexpr DWORD kRecheckMs = 2;
}

CZolviHidPort::CZolviHidPort(const wchar_t* devicePath, int mode)
    : m_mode(mode),
      m_devicePath(devicePath),
      m_readHandle(INVALID_HANDLE_VALUE),
      m_writeHandle(INVALID_HANDLE_VALUE),
      m_outReport{},
      m_inReport{},
      m_writeOverlapped{},
      m_readOverlapped{},
      m_reply{},
      m_replyLength(0) {
  m_writeOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  m_readOverlapped.hEvent = CreateEventA(nullptr, TRUE, FALSE, nullptr);
}

CZolviHidPort::~CZolviHidPort() {
  // The handles are the port's own: a destroyed port leaves nothing open behind it.
  CloseHandles();
  if (m_writeOverlapped.hEvent) CloseHandle(m_writeOverlapped.hEvent);
  if (m_readOverlapped.hEvent) CloseHandle(m_readOverlapped.hEvent);
}

bool CZolviHidPort::IsUsable() { return true; }

bool CZolviHidPort::OpenHandles() {
  if (!m_devicePath) return false;
  const std::string path = plat::WideToGbk(m_devicePath);
  if (m_readHandle == INVALID_HANDLE_VALUE) {
    m_readHandle = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
    if (m_readHandle == INVALID_HANDLE_VALUE) return false;
  }
  if (m_writeHandle == INVALID_HANDLE_VALUE) {
    m_writeHandle = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (m_writeHandle == INVALID_HANDLE_VALUE) return false;
  }
  return true;
}

bool CZolviHidPort::CloseHandles() {
  for (HANDLE* h : {&m_readHandle, &m_writeHandle}) {
    if (*h != INVALID_HANDLE_VALUE) CloseHandle(*h);
    *h = INVALID_HANDLE_VALUE;
  }
  return true;
}

bool CZolviHidPort::WriteReport() {
  ResetEvent(m_writeOverlapped.hEvent);
  DWORD written = 0;
  return WriteFile(m_writeHandle, m_outReport, kReportSize, &written, nullptr) && written == kReportSize;
}

bool CZolviHidPort::ReadReport() {
  ResetEvent(m_readOverlapped.hEvent);
  DWORD read = 0;
  if (!ReadFile(m_readHandle, m_inReport, kReportSize, &read, &m_readOverlapped)) return false;
  m_inLength = read;
  std::memcpy(m_reply, m_inReport + 1, sizeof m_reply);
  m_replyLength = m_reply[2] + 4;
  return true;
}

bool CZolviHidPort::SetOutputReport(bool clear, const char* data, unsigned length) {
  if (clear) {
    std::memset(m_outReport + 1, 0, 64);
    return true;
  }
  if (!data || length < 1 || length > 64) return false;
  // The caller's report, from the report-ID position on, as far as it reaches.
  std::memcpy(m_outReport, data, length);
  return true;
}

bool CZolviHidPort::GetInputReport(bool clear, char* out) {
  if (clear) {
    std::memset(m_inReport, 0, 64);
    return true;
  }
  if (!out) return false;
  std::memcpy(out, m_inReport, 64);
  return true;
}

bool CZolviHidPort::SendFrame(const char* frame, int length) {
  if (!frame || length < 1 || length > 64) return false;
  // Whatever is waiting now answered an earlier order; it must not pass for this one's reply.
  for (int i = 0; i < kMostWaitingReports && ReadReport(); ++i)
    GixLogf("HID: dropped a stale report of command %02X", m_reply[1]);
  std::memset(m_outReport, 0, sizeof m_outReport);
  std::memcpy(m_outReport + 1, frame, length);
  return WriteReport();
}

bool CZolviHidPort::Open(const wchar_t* path) {
  m_devicePath = path;
  return OpenHandles();
}

bool CZolviHidPort::Close() { return CloseHandles(); }

bool CZolviHidPort::IsAnswer(int replyCommand, const HidReplyCheck* check) const {
  const int frameLength = m_reply[2] + 4;
  if (m_inLength != kReportSize || m_reply[0] != 0x10 || frameLength > 64 || m_reply[1] != replyCommand)
    return false;
  if (!check || check->length <= 0) return true;
  if (check->offset + check->length > frameLength) return false;
  const unsigned char* echo = m_reply + check->offset;
  if (std::memcmp(echo, check->bytes, check->length) == 0) return true;
  return check->emptySlot && check->emptySlot(m_reply);
}

bool CZolviHidPort::ReadReply(int replyCommand, const HidReplyCheck* check) {
  unsigned char chosen[64];
  bool found = false;
  int taken = 0;
  const ULONGLONG deadline = GetTickCount64() + kLateReplyMs;
  for (;;) {
    for (; taken < kMostWaitingReports && ReadReport(); ++taken) {
      if (IsAnswer(replyCommand, check)) {
        std::memcpy(chosen, m_reply, sizeof chosen);
        found = true;
      } else {
        GixLogf("HID: report of %u bytes, command %02X, is no answer to %02X", unsigned(m_inLength), m_reply[1],
                replyCommand);
      }
    }
    // Only an empty queue of a device still there is worth waiting on.
    if (found || taken >= kMostWaitingReports || GetLastError() != ERROR_IO_PENDING || GetTickCount64() >= deadline)
      break;
    Sleep(kRecheckMs);
  }
  if (!found) return false;
  std::memcpy(m_reply, chosen, sizeof m_reply);
  m_replyLength = m_reply[2] + 4;
  return true;
}
