/*
 * Carries the Win32 comm calls over to a SerialLine. A static initializer registers an opener,
 * through which CreateFileA reaches OpenComPort; that opens the line inside a ComPortObject and
 * returns a handle to it. The comm functions that take a handle turn it back into the port through
 * Port and then work on its line, while transfers arrive at the object's Read and Write. Opening,
 * transfers, purging, queue polls and closing declare a DeviceCall on the port's path, and a
 * thread whose orders were aborted is turned away from opening, transfers and queue polls.
 */
#include "platform/dev/Comm.h"

#include <atomic>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "platform/dev/Conversation.h"
#include "platform/dev/OrderAbort.h"
#include "platform/dev/SerialLine.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Error.h"
#include "platform/win/Files.h"
#include "platform/win/UiThreadRule.h"

namespace plat::dev {
namespace {

// The object behind a COM port handle. Calls in progress share ownership of it, so it can outlive
// its last handle; the line is closed by then, which is why Port also tests IsOpen.
class ComPortObject : public KernelObject {
 public:
  explicit ComPortObject(std::string node) : path(std::move(node)) {}

  const std::string path;  // the tty, which names the device to its conversation
  SerialLine line;
  std::string name;  // "COM7", for the UI thread's rule
  // Atomic because SetCommMask may change both from one thread while WaitCommEvent reads them in
  // another.
  std::atomic<DWORD> mask{0};
  std::atomic<unsigned> maskGeneration{0};

  // A port whose device is gone fails its transfers, as a removed Windows port does: the
  // caller must not take an empty read for "nothing yet" and wait on.
  BOOL Read(void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    const DeviceCall call(path);
    if (OrdersAborted()) return Ended(done, overlapped);
    CheckUiThread("a read of ");
    std::size_t n = line.Read(buffer, size);
    // All three conditions count: a request for 0 bytes succeeds, an empty read on a live line is
    // an ordinary time-out, and bytes that did arrive are delivered even if the device has gone
    // since.
    return n == 0 && size > 0 && line.Gone() ? Vanished(done, overlapped) : Complete(n, done, overlapped);
  }
  BOOL Write(const void* buffer, DWORD size, DWORD* done, OVERLAPPED* overlapped) override {
    const DeviceCall call(path);
    if (OrdersAborted()) return Ended(done, overlapped);
    CheckUiThread("a write to ");
    std::size_t n = line.Write(buffer, size);
    return n == 0 && size > 0 && line.Gone() ? Vanished(done, overlapped) : Complete(n, done, overlapped);
  }
  // Transfers are finished before they return, so there is nothing to wait for and the wait flag
  // is ignored. The count is the one Complete left in InternalHigh.
  BOOL GetOverlappedResult(OVERLAPPED* overlapped, DWORD* done, BOOL) override {
    if (done) *done = overlapped ? static_cast<DWORD>(overlapped->InternalHigh) : 0;
    return TRUE;
  }
  void OnLastHandleClosed() override {
    const DeviceCall call(path);
    line.Close();
  }
  // A device's answer is another program's (or a device's) to give: never the UI thread's wait.
  void CheckUiThread(const char* transfer) const {
    if (rules::WaitBreaksRule(-1)) rules::ReportUiThreadWait(transfer + name + " (serial port)");
  }

 private:
  // Stores the count in both places, so the caller finds it through `done` or later through
  // GetOverlappedResult.
  static BOOL Complete(std::size_t n, DWORD* done, OVERLAPPED* overlapped) {
    if (done) *done = static_cast<DWORD>(n);
    if (overlapped) overlapped->InternalHigh = n;
    return TRUE;
  }
  // The count is zeroed on failure too, so a reused OVERLAPPED does not show the bytes of an
  // earlier transfer.
  static BOOL Vanished(DWORD* done, OVERLAPPED* overlapped) {
    Complete(0, done, overlapped);
    SetLastError(ERROR_DEVICE_NOT_CONNECTED);
    return FALSE;
  }
  // The thread's orders were told to end: nothing crosses the line (OrderAbort.h).
  static BOOL Ended(DWORD* done, OVERLAPPED* overlapped) {
    Complete(0, done, overlapped);
    SetLastError(ERROR_OPERATION_ABORTED);
    return FALSE;
  }
};

// Returns null with ERROR_INVALID_HANDLE when the handle is not a COM port or its line is closed.
// The shared pointer keeps the port alive for the caller's whole call, even if another thread
// closes the handle meanwhile.
std::shared_ptr<ComPortObject> Port(HANDLE handle) {
  auto port = HandleObject<ComPortObject>(handle);
  if (!port || !port->line.IsOpen()) SetLastError(ERROR_INVALID_HANDLE);
  return port && port->line.IsOpen() ? port : nullptr;
}

}  // namespace

// ComNumberFromName gives 0 for a name that is not a COM port's.
bool IsComPortName(const char* name) { return ComNumberFromName(name) != 0; }

HANDLE OpenComPort(const char* name, DWORD) {
  if (OrdersAborted()) return INVALID_HANDLE_VALUE;
  const std::string path = ComPortPath(ComNumberFromName(name));
  if (path.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Declared before the open, so opening a device amid another thread's orders to it is noticed as
  // well.
  const DeviceCall call(path);
  auto port = std::make_shared<ComPortObject>(path);
  port->name = name;
  switch (port->line.Open(path)) {
    case OpenResult::Ok: break;
    case OpenResult::NotFound: SetLastError(ERROR_FILE_NOT_FOUND); return INVALID_HANDLE_VALUE;
    case OpenResult::AccessDenied: SetLastError(ERROR_ACCESS_DENIED); return INVALID_HANDLE_VALUE;
    case OpenResult::Busy: SetLastError(ERROR_SHARING_VIOLATION); return INVALID_HANDLE_VALUE;
    default: SetLastError(ERROR_GEN_FAILURE); return INVALID_HANDLE_VALUE;
  }
  // The handle is made only once the line is open and the name is set, so no other thread can
  // reach a half-prepared port.
  return NewHandle(port);
}

namespace {
// CreateFileA hands COM port names to us.
const bool kOpenerRegistered = [] {
  RegisterDeviceOpener([](const char* name, DWORD flags) -> HANDLE {
    // The two failures differ: nullptr says the name is not a COM port's, INVALID_HANDLE_VALUE
    // that it is one but could not be opened.
    return IsComPortName(name) ? OpenComPort(name, flags) : nullptr;
  });
  // The value itself means nothing; it gives the constant an initializer, which is what runs the
  // registration at start-up.
  return true;
}();
}  // namespace

}  // namespace plat::dev

using plat::dev::Port;

BOOL GetCommState(HANDLE handle, DCB* dcb) {
  auto port = Port(handle);
  return port && dcb && port->line.ReadLine(*dcb);
}

BOOL SetCommState(HANDLE handle, const DCB* dcb) {
  auto port = Port(handle);
  if (!port || !dcb) return FALSE;
  if (!port->line.ApplyLine(*dcb)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  return TRUE;
}

BOOL GetCommTimeouts(HANDLE handle, COMMTIMEOUTS* timeouts) {
  auto port = Port(handle);
  if (!port || !timeouts) return FALSE;
  *timeouts = port->line.Timeouts();
  return TRUE;
}

BOOL SetCommTimeouts(HANDLE handle, const COMMTIMEOUTS* timeouts) {
  auto port = Port(handle);
  if (!port || !timeouts) return FALSE;
  port->line.SetTimeouts(*timeouts);
  return TRUE;
}

BOOL SetupComm(HANDLE handle, DWORD, DWORD) { return Port(handle) != nullptr; }

BOOL PurgeComm(HANDLE handle, DWORD flags) {
  auto port = Port(handle);
  if (!port) return FALSE;
  const plat::dev::DeviceCall call(port->path);
  return port->line.Purge(flags);
}

BOOL ClearCommError(HANDLE handle, DWORD* errors, COMSTAT* status) {
  // A thread whose orders were told to end polls the queue in vain: its wait ends. The
  // port's own settings and its closing still work for it.
  if (plat::dev::OrdersAborted()) return FALSE;
  auto port = Port(handle);
  if (!port) return FALSE;
  const plat::dev::DeviceCall call(port->path);
  plat::dev::LineErrors found;
  port->line.ReadErrors(found);
  const int queued = port->line.QueuedInput();
  // A negative count means the query failed, while 0 is an empty queue and a success.
  if (queued < 0) {
    SetLastError(port->line.Gone() ? ERROR_DEVICE_NOT_CONNECTED : ERROR_GEN_FAILURE);
    return FALSE;
  }
  if (errors) *errors = found.errors;
  if (status) {
    // Only the input count is filled in; the hold flags and cbOutQue always read 0.
    std::memset(status, 0, sizeof *status);
    status->cbInQue = static_cast<DWORD>(queued);
  }
  return TRUE;
}

BOOL EscapeCommFunction(HANDLE handle, DWORD function) {
  auto port = Port(handle);
  if (!port) return FALSE;
  switch (function) {
    case SETRTS: return port->line.SetRts(true);
    case CLRRTS: return port->line.SetRts(false);
    case SETDTR: return port->line.SetDtr(true);
    case CLRDTR: return port->line.SetDtr(false);
    case SETBREAK: return port->line.SetBreak(true);
    case CLRBREAK: return port->line.SetBreak(false);
    case SETXON:
    case SETXOFF: return TRUE;  // no software flow control on a raw line
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
}

// Changes only the fields the text names, in either form. For "baud=57600 parity=N data=8 stop=1"
// the text is lowercased first, then BaudRate becomes 57600, Parity NOPARITY, ByteSize 8 and
// StopBits ONESTOPBIT.
BOOL BuildCommDCBA(const char* definition, DCB* dcb) {
  if (!definition || !dcb) return FALSE;
  std::string text = definition;
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // These starting values, -1 and a zero parity, mean "not given" and leave the matching field
  // alone below.
  long baud = -1, data = -1;
  char parity = 0;
  double stop = -1;
  if (text.find('=') != std::string::npos) {
    auto value = [&](const char* key) -> std::string {
      auto at = text.find(key);
      if (at == std::string::npos) return "";
      at += std::strlen(key);
      // For the last value no space is found; the count is then huge and substr stops at the end
      // of the text.
      return text.substr(at, text.find(' ', at) - at);
    };
    if (auto v = value("baud="); !v.empty()) baud = std::atol(v.c_str());
    if (auto v = value("parity="); !v.empty()) parity = v[0];
    if (auto v = value("data="); !v.empty()) data = std::atol(v.c_str());
    if (auto v = value("stop="); !v.empty()) stop = std::atof(v.c_str());
  } else {
    char p = 0;
    // The baud rate is required here and the rest may be missing: "9600,e" sets the rate and even
    // parity and leaves data and stop bits as they were.
    if (std::sscanf(text.c_str(), "%ld , %c , %ld , %lf", &baud, &p, &data, &stop) < 1) return FALSE;
    parity = p;
  }
  if (baud > 0) dcb->BaudRate = static_cast<DWORD>(baud);
  if (data > 0) dcb->ByteSize = static_cast<BYTE>(data);
  switch (parity) {
    case 0: break;
    case 'n': dcb->Parity = NOPARITY; break;
    case 'o': dcb->Parity = ODDPARITY; break;
    case 'e': dcb->Parity = EVENPARITY; break;
    case 'm': dcb->Parity = MARKPARITY; break;
    case 's': dcb->Parity = SPACEPARITY; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
  }
  // Exact comparison works because 1, 1.5, 2 and -1 have exact binary forms.
  if (stop == 1) dcb->StopBits = ONESTOPBIT;
  else if (stop == 1.5) dcb->StopBits = ONE5STOPBITS;
  else if (stop == 2) dcb->StopBits = TWOSTOPBITS;
  else if (stop != -1) { SetLastError(ERROR_INVALID_PARAMETER); return FALSE; }
  // A text that named no setting at all, such as "dtr=on", is reported as a failure.
  return baud > 0 || data > 0 || parity || stop != -1;
}

BOOL SetCommMask(HANDLE handle, DWORD mask) {
  auto port = Port(handle);
  if (!port) return FALSE;
  // The mask and generation are changed before the wake-up, so a waiter roused by it finds them
  // new and leaves its loop.
  port->mask = mask;
  ++port->maskGeneration;
  port->line.Wake();
  return TRUE;
}

BOOL GetCommMask(HANDLE handle, DWORD* mask) {
  auto port = Port(handle);
  if (!port || !mask) return FALSE;
  *mask = port->mask;
  return TRUE;
}

// No DeviceCall is declared here: the wait can be long, and another thread's transfers on the port
// during it would count as a breach.
BOOL WaitCommEvent(HANDLE handle, DWORD* events, OVERLAPPED* overlapped) {
  auto port = Port(handle);
  if (!port) return FALSE;
  port->CheckUiThread("a wait for an event of ");
  // The generation is compared as well as the mask, so setting the same mask again still ends the
  // wait.
  const unsigned generation = port->maskGeneration;
  DWORD found = 0;
  // Wait in slices so a mask change from another thread is seen even if its wake-up
  // was consumed by an earlier wait.
  while (found == 0 && port->maskGeneration == generation && port->mask != 0 && port->line.IsOpen())
    found = port->line.WaitEvent(port->mask, 200);
  // Zero events with TRUE means the wait ended without one: the mask changed or was 0, or the line
  // was closed.
  if (events) *events = found;
  if (overlapped) overlapped->InternalHigh = 0;
  return TRUE;
}
