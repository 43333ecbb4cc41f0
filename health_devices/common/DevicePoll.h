#pragma once
#include <functional>

#include "SerialPort.h"

// What every device operation of the health libraries does with a serial port: open it
// at the libraries' line speed, gather a reply by polling the queue, and retry the wait.
namespace health {

constexpr unsigned long kDeviceBaud = 57600;

// Closes the port if open, attaches the handler and opens COM<port> at 57600 baud. A port
// that does not open is reported on standard output and gives false.
bool OpenDevicePort(CSerialPort& port, CSerialPortHandler* handler, int portNumber);

// The object's receive buffer, filled from its start; `fill` counts the bytes held.
struct ReceiveBuffer {
  unsigned char* data;
  int capacity;
  int& fill;
  int idle;  // printed when the poll gives up
};

// Accepts when the bytes gathered so far hold a whole reply.
using FrameCheck = std::function<bool(unsigned char* data, int fill)>;

// True when `port` can no longer be polled: closed, or its device is gone (unplugged
// mid-exchange). Nothing will arrive on it, so a wait on it fails at once.
bool PortGone(CSerialPort& port);

// Polls the port's queue for the time of 20 polls, each at least a timer tick
// (plat::dev::kPollTickMs) long: nothing queued sleeps `emptySleepMs` (never past that
// time, however late a sleep ends); queued bytes are appended to the buffer (never past
// its capacity) and the check runs over the whole buffer. True when the check accepts;
// false at once when the port is gone.
bool ReceivePoll(CSerialPort& port, ReceiveBuffer buffer, int emptySleepMs, const FrameCheck& check);

// Runs `poll` up to `runs` times, sleeping `pauseMs` before each repeat and once more
// after the last failed run.
bool AwaitWithRetries(const std::function<bool()>& poll, int runs, int pauseMs);

// Fixed pauses and tick of the polls, in program milliseconds.
void PauseMs(int milliseconds);

// Moves what `port` has queued into data[fill..capacity) and advances `fill`; returns the
// bytes moved (0 when nothing is queued or there is no room).
int TakeQueued(CSerialPort& port, unsigned char* data, int capacity, int& fill);

// How a read of what a device still sends ended.
enum class QuietEnd {
  Quiet,     // a pause brought nothing more
  Full,      // the buffer is full and the device still sends
  TimedOut,  // the device was still sending when the time was up
};

// Waits while something keeps arriving: after each pause of `quietMs`, `more` takes what
// came and says whether anything did; the wait ends when a pause brings nothing (Quiet) or
// `limitMs` have passed in all (TimedOut). A source that never stops cannot hold the caller
// longer.
QuietEnd UntilQuiet(const std::function<bool()>& more, int quietMs, int limitMs);

// UntilQuiet over a serial port: the queued bytes are moved into the buffer until a pause
// brings nothing, the buffer is full and the device still sends (Full), or the time is up.
QuietEnd ReadUntilQuiet(CSerialPort& port, unsigned char* data, int capacity, int& fill, int quietMs, int limitMs);

}  // namespace health
