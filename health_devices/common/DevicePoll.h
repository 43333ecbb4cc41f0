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

// Up to 20 polls of the port's queue: nothing queued sleeps `emptySleepMs` and counts;
// queued bytes are appended to the buffer (never past its capacity) and the check runs
// over the whole buffer. True when the check accepts.
bool ReceivePoll(CSerialPort& port, ReceiveBuffer buffer, int emptySleepMs, const FrameCheck& check);

// Runs `poll` up to `runs` times, sleeping `pauseMs` before each repeat and once more
// after the last failed run.
bool AwaitWithRetries(const std::function<bool()>& poll, int runs, int pauseMs);

// Fixed pauses and tick of the polls, in program milliseconds.
void PauseMs(int milliseconds);

}  // namespace health
