#include "BPort.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/dev/Conversation.h"
#include "platform/win/Clock.h"

namespace {

constexpr int kReaderCycleMs = 50;
constexpr int kPausedSleepMs = 300;
constexpr int kRingFullSleepMs = 200;
constexpr int kWriterIdleMs = 300;
constexpr int kWriterCycleMs = 50;
constexpr DWORD kThreadEndMs = 5000;

void CloseIfSet(HANDLE& handle) {
  if (handle) CloseHandle(handle);
  handle = nullptr;
}

}  // namespace

void PacketStore::Clear() {
  std::memset(ReadDataPack, 0, sizeof ReadDataPack);
  std::memset(ReadDataNum, 0, sizeof ReadDataNum);
  PackNum = 0;
}

CRITICAL_SECTION* CBPort::PortLock() {
  // One lock per library, made once: ports come and go while others may still hold it.
  static CRITICAL_SECTION* const lock = [] {
    auto* section = new CRITICAL_SECTION;
    InitializeCriticalSectionAndSpinCount(section, 0x80000400);
    return section;
  }();
  return lock;
}

CBPort::CBPort() {
  // Each port has rings of its own, so two ports can never write into one ring.
  receive_.storage = std::make_unique<unsigned char[]>(kReceiveRingSize);
  receive_.size = kReceiveRingSize;
  send_.storage = std::make_unique<unsigned char[]>(kSendRingSize);
  send_.size = kSendRingSize;
  PortLock();
}

CBPort::~CBPort() { CBPort::ClosePort(); }

bool CBPort::IsOpen() { return file_ != INVALID_HANDLE_VALUE; }

bool CBPort::ThreadRunning(bool reader) const {
  HANDLE thread = reader ? readerThread_ : writerThread_;
  return thread && WaitForSingleObject(thread, 0) == WAIT_TIMEOUT;
}

void CBPort::SetStatus(std::uint16_t bit, bool on) {
  if (on)
    status_ |= bit;
  else
    status_ &= static_cast<std::uint16_t>(~bit);
}

bool CBPort::Open(const wchar_t* path, int flags) {
  if (!path || IsOpen()) return false;
  const std::string narrow = plat::WideToGbk(path);
  file_ = CreateFileA(narrow.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_FLAG_OVERLAPPED,
                      nullptr);
  if (file_ == INVALID_HANDLE_VALUE) return false;
  SetStatus(kReaderPaused | kWriterPaused, true);
  readerPause_ = writerPause_ = true;
  mode_ = ((flags & 1) ? kModeDirect : 0) | ((flags & 2) ? kModeLocked : 0);
  if (!readEvent_) readEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (!writeEvent_) writeEvent_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  return true;
}

bool CBPort::Start() {
  if (mode_ & kModeDirect) return false;
  if (!readerThread_) {
    readerPause_ = true;
    readerStop_ = false;
    readerThread_ = CreateThread(nullptr, 0, &CBPort::ReaderMain, this, 0, nullptr);
  }
  if (!writerThread_) {
    writerPause_ = true;
    writerStop_ = false;
    writerThread_ = CreateThread(nullptr, 0, &CBPort::WriterMain, this, 0, nullptr);
  }
  if (!readerThread_ || !writerThread_) return false;
  ResetBothRings();
  return true;
}

// The two threads move the device's input and output for whoever talks through the port.
DWORD CBPort::ReaderMain(void* self) {
  const plat::dev::PortHelperThread helper;
  static_cast<CBPort*>(self)->ReaderLoop();
  return 0;
}

DWORD CBPort::WriterMain(void* self) {
  const plat::dev::PortHelperThread helper;
  static_cast<CBPort*>(self)->WriterLoop();
  return 0;
}

void CBPort::ReaderLoop() {
  while (!readerStop_) {
    if (readerPause_) {
      SetStatus(kReaderPaused, true);
      plat::SleepProgramMs(kPausedSleepMs);
      continue;
    }
    SetStatus(kReaderPaused, false);
    plat::SleepProgramMs(MoveInput() ? kReaderCycleMs : kRingFullSleepMs);
  }
}

void CBPort::WriterLoop() {
  while (!writerStop_) {
    if (writerPause_) {
      SetStatus(kWriterPaused, true);
      plat::SleepProgramMs(kPausedSleepMs);
      continue;
    }
    SetStatus(kWriterPaused, false);
    if (!MoveOutput()) plat::SleepProgramMs(kWriterIdleMs);
    plat::SleepProgramMs(kWriterCycleMs);
  }
}

bool CBPort::MoveInput() {
  std::lock_guard guard(readStep_);
  if (receive_.count + PacketStore::kPacketBytes >= receive_.size) {
    SetStatus(kReaderTaking, true);
    return false;
  }
  ReadStep();
  const bool took = receive_.count > 0;
  SetStatus(kReaderTaking, took);
  if (took) Packetise();
  return true;
}

bool CBPort::MoveOutput() {
  std::lock_guard guard(writeStep_);
  if (send_.count <= 0) return false;
  WriteStep();
  return true;
}

void CBPort::MovePending() {
  if (!IsOpen()) return;
  // A write step sends one report: go on while the device takes them.
  for (int before = send_.count; MoveOutput() && send_.count < before; before = send_.count) {
  }
  MoveInput();
}

void CBPort::Packetise() {
  std::lock_guard guard(rsStoreBuf.lock);
  // Everything the ring holds, in packets of at most 64 bytes: one packet a cycle would
  // take a full glucose meter's answer (13 KiB) ten seconds to reach the store. A full
  // store keeps the bytes in the ring until a reply has been taken.
  while (rsStoreBuf.PackNum < PacketStore::kPackets) {
    int taken = 0;
    ReadRing(rsStoreBuf.ReadDataPack[rsStoreBuf.PackNum], PacketStore::kPacketBytes, &taken);
    if (taken <= 0) break;
    rsStoreBuf.ReadDataNum[rsStoreBuf.PackNum++] = taken;
  }
}

bool CBPort::ReadRing(unsigned char* buffer, int count, int* taken) {
  int done = 0;
  if (buffer) {
    const int want = std::min(count, receive_.count.load());
    while (done < want) {
      const int run = std::min(want - done, receive_.size - receive_.tail);
      std::memcpy(buffer + done, receive_.storage.get() + receive_.tail, static_cast<std::size_t>(run));
      receive_.tail = (receive_.tail + run) % receive_.size;
      done += run;
    }
    receive_.count -= done;
  }
  if (taken) *taken = done;
  return done > 0;
}

bool CBPort::WriteRing(const unsigned char* bytes, int count, int* taken) {
  int done = 0;
  if (bytes) {
    const int want = std::min(count, send_.size - send_.count.load());
    while (done < want) {
      const int run = std::min(want - done, send_.size - send_.head);
      std::memcpy(send_.storage.get() + send_.head, bytes + done, static_cast<std::size_t>(run));
      send_.head = (send_.head + run) % send_.size;
      done += run;
    }
    send_.count += done;
  }
  if (taken) *taken = done;
  return done > 0;
}

int CBPort::ResetBothRings() {
  receive_.Reset();
  send_.Reset();
  return 1;
}

bool CBPort::ResetRings(int which) {
  if (which == 0 || which == 1) send_.Reset();
  if (which == 0 || which == 2) receive_.Reset();
  return true;
}

void CBPort::StopThreads() {
  readerStop_ = writerStop_ = true;
  for (HANDLE* thread : {&readerThread_, &writerThread_}) {
    if (!*thread) continue;
    // A running thread cannot be killed safely here; both loops look at their stop flag
    // at least every 300 ms, so waiting on is bounded.
    if (WaitForSingleObject(*thread, kThreadEndMs) == WAIT_TIMEOUT) WaitForSingleObject(*thread, INFINITE);
    CloseIfSet(*thread);
  }
}

bool CBPort::ClosePort() {
  StopThreads();
  CloseIfSet(readEvent_);
  CloseIfSet(writeEvent_);
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
  file_ = INVALID_HANDLE_VALUE;
  return true;
}
