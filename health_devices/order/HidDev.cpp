/*
 * Turns fixed-size HID reports into a byte stream and back, with the shape of the reports chosen
 * once by kind. ReadStep collects a finished read, hands it to TakeReport for the receive ring and
 * starts the next; WriteStep settles the last write and sends the next piece of the send ring.
 * Neither step waits for an overlapped call: one still running is remembered and looked at in the
 * next step. Its buffer and OVERLAPPED are members because they must outlive the step.
 */
#include "HidDev.h"

#include <algorithm>
#include <cstring>

namespace {

struct ReportShape {
  int size;
  unsigned char first;
  int reserve;
  int largestPayload;
};

constexpr ReportShape kShapes[2] = {
    {64, 0xA5, 62, 62},  // kind 0
    {65, 0x00, 0, 64},   // kind 1
};

}  // namespace

// A kind other than 1 becomes 0, so the index into kShapes stays in range.
CHidDev::CHidDev(int kind) : kind_(kind == 1 ? 1 : 0) {
  const ReportShape& shape = kShapes[kind_];
  reportSize_ = shape.size;
  expectedFirst_ = shape.first;
  reserve_ = shape.reserve;
  largestPayload_ = shape.largestPayload;
}

CHidDev::~CHidDev() {
  // The threads call this object's steps: they end before any part of it goes.
  ClosePort();
}

void CHidDev::TakeReport(DWORD received) {
  if (received < static_cast<DWORD>(reportSize_) || input_[0] != expectedFirst_) return;
  const unsigned char* from;
  int count;
  if (kind_ == 0) {
    from = input_ + 2;
    count = input_[1];
  } else {
    from = input_ + 1;
    count = input_[3] + 4;
  }
  // The device's length must stay inside the report it came in and the ring's free room.
  if (count > reportSize_ - static_cast<int>(from - input_) || count > receive_.size - receive_.count) return;
  // The copy splits where the ring wraps: 10 bytes with 4 places left before the end go as 4 there
  // and 6 at the start. The count grows only after the bytes are in place.
  for (int done = 0; done < count;) {
    const int run = std::min(count - done, receive_.size - receive_.head);
    std::memcpy(receive_.storage.get() + receive_.head, from + done, static_cast<std::size_t>(run));
    receive_.head = (receive_.head + run) % receive_.size;
    done += run;
  }
  receive_.count += count;
}

void CHidDev::ReadStep() {
  if (readPending_) {
    DWORD got = 0;
    if (!GetOverlappedResult(file_, &readOverlapped_, &got, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;
      readPending_ = false;
      return;
    }
    readPending_ = false;
    TakeReport(got);
  }
  // For kind 0 the reserve of 62 keeps room for a full payload, so a read is not started when its
  // report might not fit.
  while (receive_.count + reserve_ < receive_.size) {
    std::memset(input_, 0, sizeof input_);
    std::memset(&readOverlapped_, 0, sizeof readOverlapped_);
    readOverlapped_.hEvent = readEvent_;
    DWORD got = 0;
    const BOOL done = DeviceCall(
        [&] { return ReadFile(file_, input_, static_cast<DWORD>(reportSize_), &got, &readOverlapped_); });
    if (!done) {
      if (GetLastError() == ERROR_IO_PENDING) {
        readPending_ = true;
      } else {
        SetStatus(kIoFailed, true);
      }
      return;
    }
    TakeReport(got);
  }
}

void CHidDev::WriteStep() {
  if (writePendingChunk_ > 0) {
    DWORD written = 0;
    if (!GetOverlappedResult(file_, &writeOverlapped_, &written, FALSE)) {
      if (GetLastError() == ERROR_IO_INCOMPLETE) return;
      writePendingChunk_ = 0;
      return;
    }
    // The tail moves only when the whole report went out; after a failed or short write the same
    // bytes are sent again.
    if (written == static_cast<DWORD>(reportSize_)) {
      send_.tail = (send_.tail + writePendingChunk_) % send_.size;
      send_.count -= writePendingChunk_;
    }
    writePendingChunk_ = 0;
  }
  if (send_.count <= 0) return;
  // A piece ends at the ring's end as well, so one memcpy is enough. For kind 0, 100 queued bytes
  // that do not wrap go out as 62 and then 38.
  const int chunk = std::min({send_.count.load(), send_.size - send_.tail, largestPayload_});
  std::memset(output_, 0, sizeof output_);
  int at = 0;
  output_[at++] = kind_ == 0 ? 0xA5 : 0x00;
  if (kind_ == 0) output_[at++] = static_cast<unsigned char>(chunk);
  std::memcpy(output_ + at, send_.storage.get() + send_.tail, static_cast<std::size_t>(chunk));
  std::memset(&writeOverlapped_, 0, sizeof writeOverlapped_);
  writeOverlapped_.hEvent = writeEvent_;
  DWORD written = 0;
  const BOOL done = DeviceCall(
      [&] { return WriteFile(file_, output_, static_cast<DWORD>(reportSize_), &written, &writeOverlapped_); });
  if (done) {
    if (written == static_cast<DWORD>(reportSize_)) {
      send_.tail = (send_.tail + chunk) % send_.size;
      send_.count -= chunk;
    }
  } else if (GetLastError() == ERROR_IO_PENDING) {
    writePendingChunk_ = chunk;
  } else {
    SetStatus(kIoFailed, true);
  }
}
