#pragma once
#include "platform/win/Windows.h"

// What a reply must echo from its request besides the command, at a fixed frame offset
// (the selector of a 0x15 read, the packet number of a data packet).
struct HidReplyCheck {
  int offset = 0;
  int length = 0;  // 0: the command alone decides
  unsigned char bytes[2] = {};
  // A ring slot that this test finds empty needs no echo: devices need not number a slot
  // that holds nothing. The frame is a whole reply of at most 64 bytes.
  bool (*emptySlot)(const unsigned char* frame) = nullptr;
};

// One HID device's two handles (read, overlapped; write, blocking) moving 65-byte
// reports: report ID 0, then a frame of at most 64 bytes.
class CZolviHidPort final {
 public:
  CZolviHidPort(const wchar_t* devicePath, int mode);
  ~CZolviHidPort();
  CZolviHidPort(const CZolviHidPort&) = delete;
  CZolviHidPort& operator=(const CZolviHidPort&) = delete;

  virtual bool IsUsable();
  virtual bool OpenHandles();
  virtual bool CloseHandles();
  virtual bool WriteReport();
  // Takes an input report only when one is waiting.
  virtual bool ReadReport();
  virtual bool SetOutputReport(bool clear, const char* data, unsigned length);
  virtual bool GetInputReport(bool clear, char* out);
  // Sends one frame; reports left over from earlier orders are dropped first.
  virtual bool SendFrame(const char* frame, int length);
  virtual bool Open(const wchar_t* path);
  virtual bool Close();
  // Takes the waiting reports and keeps the newest whole frame that carries the reply
  // command (and the echo of `check`) in m_reply; while none does, waits a while for
  // more. False when none comes.
  virtual bool ReadReply(int replyCommand, const HidReplyCheck* check);

  int m_mode;
  const wchar_t* m_devicePath;
  HANDLE m_readHandle;
  HANDLE m_writeHandle;
  unsigned char m_outReport[65];
  unsigned char m_inReport[65];
  OVERLAPPED m_writeOverlapped;
  OVERLAPPED m_readOverlapped;
  unsigned char m_reply[64];
  int m_replyLength;

 private:
  bool IsAnswer(int replyCommand, const HidReplyCheck* check) const;
  DWORD m_inLength = 0;  // bytes of the last input report, report ID included
};
