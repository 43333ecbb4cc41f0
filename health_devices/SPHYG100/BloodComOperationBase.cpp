/*
 * Ties the object to its serial port: it registers as the port's handler when built, closes the
 * port when destroyed, and gathers arriving bytes until they pass the DLE reply check.
 */
#include "BloodComOperationBase.h"

#include "BloodDataConverter.h"
#include "DevicePoll.h"

IBloodComOperation::IBloodComOperation() = default;
IBloodComOperation::IBloodComOperation(const IBloodComOperation&) = default;
IBloodComOperation& IBloodComOperation::operator=(const IBloodComOperation&) = default;
IBloodComOperation::~IBloodComOperation() = default;

CBloodComOperationBase::CBloodComOperationBase()
    : m_RecvBuf{}, m_ConnectAnswer{}, m_SerialPort(true, FILE_FLAG_OVERLAPPED) {
  m_SerialPort.AtachHandler(this);
}

CBloodComOperationBase::~CBloodComOperationBase() { m_SerialPort.Close(); }

bool CBloodComOperationBase::onDataArrival() {
  // Empty polls take 1 ms here, against 100 ms in the adapter waits.
  return health::ReceivePoll(m_SerialPort, {m_RecvBuf, kReceiveCapacity, m_nRecvLen, m_nIdleCount}, 1,
                             [](unsigned char* data, int fill) {
                               return BloodDataConverter::CheckReceivedData(data, fill, 0);
                             });
}
