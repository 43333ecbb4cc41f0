#pragma once
#include "BPort.h"

// A HID device as a byte stream: input reports are unpacked into the receive ring and the
// send ring is cut into output reports.
//
// Kind 0 (the health devices): 64-byte reports A5, payload length, payload, both ways.
// Kind 1: 65-byte reports; input is report id 0 then a frame 10 cmd len chk payload
// (len + 4 bytes taken), output is report id 0 then up to 64 bytes.
class CHidDev : public CBPort {
 public:
  explicit CHidDev(int kind);
  ~CHidDev() override;

  void ReadStep() override;
  void WriteStep() override;

  int Kind() const { return kind_; }

 private:
  // Puts the stream bytes of a complete input report into the receive ring; reports of
  // the wrong size, first byte or an impossible length are dropped.
  void TakeReport(DWORD received);

  int kind_;
  int reportSize_;
  unsigned char expectedFirst_;
  int reserve_;
  int largestPayload_;
  unsigned char input_[65] = {};
  unsigned char output_[65] = {};
  OVERLAPPED readOverlapped_{};
  OVERLAPPED writeOverlapped_{};
  bool readPending_ = false;
  int writePendingChunk_ = 0;  // 0: no write pending
};
