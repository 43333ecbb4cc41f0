#pragma once
#include <vector>

#include "IBloodComOperation.h"
#include "SerialPort.h"

// The blood-pressure monitor in the DLE-framed protocol; the models derive from it.
class CBloodComOperationBase : public IBloodComOperation, public CSerialPortHandler {
 public:
  static constexpr int kReceiveCapacity = 6144;

  CBloodComOperationBase();
  ~CBloodComOperationBase() override;

  // Gathers a DLE reply into the receive buffer.
  bool onDataArrival() override;

 protected:
  unsigned char m_RecvBuf[kReceiveCapacity];
  unsigned char m_ConnectAnswer[8];  // the last Bluetooth connect answer
  int m_iLinkState = -1;
  CSerialPort m_SerialPort;
  int m_nRecvLen = 0;
  int m_nIdleCount = 0;
  std::vector<int> m_vecFrameBytes;
  bool m_bNotified = false;
};

class CBloodComOperation8X6 : public CBloodComOperationBase {};

class CBloodComOperation85X : public CBloodComOperationBase {
 protected:
  int m_iTimeZone = 8;
};
