#pragma once
#include "TrelmExport.h"

// The libraries that must not export the serial-port classes define SERIALPORT_HIDDEN.
#ifdef SERIALPORT_HIDDEN
#define SERIALPORT_API TRELM_HIDDEN
#else
#define SERIALPORT_API TRELM_EXPORT
#endif

// Implemented by whoever owns a serial port, and the first base of every device
// operations object (its slot 0). The port stores it but never calls it: the owner
// writes a frame and then calls onDataArrival itself to gather the reply.
class SERIALPORT_API CSerialPortHandler {
 public:
  CSerialPortHandler() = default;
  CSerialPortHandler(const CSerialPortHandler&) {}
  CSerialPortHandler& operator=(const CSerialPortHandler&) { return *this; }
  // True when a complete reply has been gathered.
  virtual bool onDataArrival() = 0;

 protected:
  ~CSerialPortHandler() = default;
};
