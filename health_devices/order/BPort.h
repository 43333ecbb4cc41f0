#pragma once
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/win/Lock.h"
#include "platform/win/Windows.h"

// A port over an overlapped file handle with a receive ring and a send ring, each served
// by a thread of its own: the reader moves device input into the receive ring and cuts it
// into packets of at most 64 bytes; the writer drains the send ring to the device.
// A thread that waits for a reply moves what is pending itself (MovePending), so the reply
// does not wait for those two threads to get the processor on a busy machine. Each
// direction's step runs under a lock of its own, whichever thread takes it: the rings
// keep one producer and one consumer at a time, and the pending read or write of the
// overlapped handle is only ever carried on by the step that holds it.
// Used for HID devices only (CHidDev); COM and printer ports are not built here.

// A byte ring. The head belongs to the producer, the tail to the consumer; the count
// changes atomically.
struct ByteRing {
  std::unique_ptr<unsigned char[]> storage;
  int size = 0;
  int head = 0;  // next write index
  int tail = 0;  // next read index
  std::atomic<int> count{0};

  void Reset() {
    head = tail = 0;
    count = 0;
  }
};

// What the reader has taken from the receive ring, one consecutive chunk of at most 64
// bytes of the incoming stream per packet. The reader appends while the order class reads
// and empties it, so every access holds `lock`.
struct PacketStore {
  static constexpr int kPackets = 320;
  static constexpr int kPacketBytes = 64;
  plat::Lock lock;
  unsigned char ReadDataPack[kPackets][kPacketBytes] = {};
  int ReadDataNum[kPackets] = {};
  int PackNum = 0;

  // Caller holds the lock.
  void Clear();
};

class CBPort {
 public:
  // Status word bits.
  static constexpr std::uint16_t kReaderTaking = 0x04;
  static constexpr std::uint16_t kReaderPaused = 0x10;
  static constexpr std::uint16_t kWriterPaused = 0x20;
  static constexpr std::uint16_t kIoFailed = 0x40;
  // Mode bits.
  static constexpr int kModeLocked = 2;  // device calls serialised with the library's port lock
  static constexpr int kModeDirect = 4;  // device I/O on the caller's thread, no worker threads

  static constexpr int kReceiveRingSize = 32768;
  static constexpr int kSendRingSize = 1024;

  CBPort();
  virtual ~CBPort();
  CBPort(const CBPort&) = delete;
  CBPort& operator=(const CBPort&) = delete;

  // Copies up to `count` bytes out of the receive ring; `taken` says how many.
  virtual bool ReadRing(unsigned char* buffer, int count, int* taken);
  // Copies as many of `count` bytes into the send ring as it has room for.
  virtual bool WriteRing(const unsigned char* bytes, int count, int* taken);
  virtual int ResetBothRings();
  virtual bool ClosePort();
  // 0 both rings, 1 the send ring, 2 the receive ring.
  virtual bool ResetRings(int which);
  virtual bool IsOpen();
  // One step of device input into the receive ring, and of the send ring to the device.
  // Called only under the direction's step lock (MoveInput, MoveOutput).
  virtual void ReadStep() = 0;
  virtual void WriteStep() = 0;

  // On the caller's thread: the send ring to the device as far as the device takes it,
  // then the device's input into the receive ring and the packet store. Never waits for
  // a device that has not answered.
  void MovePending();

  // Opens the device (UTF-16 path) read/write, unshared, overlapped; both threads start
  // paused. Flag 1 selects direct mode, flag 2 the port lock.
  bool Open(const wchar_t* path, int flags);
  // Starts the reader and the writer (paused); fails in direct mode.
  bool Start();
  void SetReaderPaused(bool paused) { readerPause_ = paused; }
  void SetWriterPaused(bool paused) { writerPause_ = paused; }
  std::uint16_t Status() const { return status_; }
  bool ThreadRunning(bool reader) const;
  HANDLE FileHandle() const { return file_; }

  PacketStore rsStoreBuf;

 protected:
  void SetStatus(std::uint16_t bit, bool on);
  // Runs a device call under the library's port lock when the mode asks for it.
  template <typename F>
  auto DeviceCall(F call) {
    if (!(mode_ & kModeLocked)) return call();
    EnterCriticalSection(PortLock());
    auto result = call();
    LeaveCriticalSection(PortLock());
    return result;
  }
  static CRITICAL_SECTION* PortLock();

  HANDLE file_ = INVALID_HANDLE_VALUE;
  ByteRing receive_;
  ByteRing send_;
  HANDLE readEvent_ = nullptr;   // completion of the pending read
  HANDLE writeEvent_ = nullptr;  // completion of the pending write

 private:
  static DWORD ReaderMain(void* self);
  static DWORD WriterMain(void* self);
  void ReaderLoop();
  void WriterLoop();
  // One chunk of the receive ring into the next free packet; a full store waits.
  void Packetise();
  // One read step and the packets it completes, under the read step's lock; false when
  // the receive ring has no room for another report.
  bool MoveInput();
  // One write step under the write step's lock; false when the send ring is empty.
  bool MoveOutput();
  void StopThreads();

  std::atomic<std::uint16_t> status_{0};
  int mode_ = 0;
  HANDLE readerThread_ = nullptr;
  HANDLE writerThread_ = nullptr;
  std::atomic<bool> readerStop_{false}, writerStop_{false};
  std::atomic<bool> readerPause_{true}, writerPause_{true};
  plat::Lock readStep_;
  plat::Lock writeStep_;
};
