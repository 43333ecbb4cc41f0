#pragma once
#include <memory>
#include <vector>

#include "GixRecords.h"
#include "HealthRecords.h"
#include "HidDevicePath.h"
#include "SerialPortHandler.h"
#include "TrelmExport.h"

// The scale library exports the order class; the glucose library compiles a hidden copy.
#ifdef HEALTHORDER_HIDDEN
#define HEALTHORDER_API TRELM_HIDDEN
#else
#define HEALTHORDER_API TRELM_EXPORT
#endif

// The health libraries' own classes that the order class holds.
class CHidChannel;
class CSerialPort;

// Orders to the maker's health devices (glucose meter, scale) on HID (HPUsb...) and
// behind the Bluetooth adapter on a COM port (HPBlue...). Every order opens what it
// needs; one caller at a time per object.
//
// HID orders return true on success. Adapter device orders return a state: 1 the linked
// device answered, 2 the adapter answered instead, 0 nothing usable arrived.
class HEALTHORDER_API CZolviHealthPulicOrder : public CSerialPortHandler {
 public:
  static constexpr int kReceiveCapacity = 6144;
  // What HPBlueFormatSendDataBlueAdapter writes at most.
  static constexpr int kAdapterFrameCapacity = 7;

  CZolviHealthPulicOrder();
  virtual ~CZolviHealthPulicOrder();
  CZolviHealthPulicOrder(const CZolviHealthPulicOrder&) = delete;
  CZolviHealthPulicOrder& operator=(const CZolviHealthPulicOrder&) = delete;

  // HID.
  const wchar_t* HPUsbGetValidDevicePath(HidDevicePath path);
  bool HPUsbInitPort(const wchar_t* path);
  bool HPUsbClosePort();
  bool HPUsbLinkDevice(const wchar_t* path);
  bool HPUsbUnLinkDevice(const wchar_t* path);
  // Out texts hold at least 11 ("yyyy/mm/dd") and 9 ("hh:mm:ss") bytes.
  bool HPUsbGetDate(HidDevicePath path, char* date);
  bool HPUsbSetDate(HidDevicePath path, const char* date);
  bool HPUsbGetTime(HidDevicePath path, char* time);
  bool HPUsbSetTime(HidDevicePath path, const char* time);
  bool HPUsbGetUserInfo(HidDevicePath path, PHUserData users[4]);
  bool HPUsbSetUserInfo(HidDevicePath path, PHUserData user, int number);
  bool HPUsbGetTimeNew2(HidDevicePath path, char* date, char* time);
  bool HPUsbSetTimeZoneNew2(HidDevicePath path, const int& zone);
  bool HPUsbSetTimeNew2(HidDevicePath path, char* date, char* time);
  bool HPUsbSetCustomData(HidDevicePath path, bool flag);
  bool HPUsbGetMachineInfo(HidDevicePath path, MachineInfo& info);

  // Bluetooth adapter.
  bool HPBlueInitPort(int port);
  bool HPBlueConnectStartWithoutConnectCommand(int port);
  void HPBlueClosePort();
  // `out` holds kAdapterFrameCapacity bytes; `size` is not read.
  void HPBlueFormatSendDataBlueAdapter(int type, unsigned char* out, int size, int parameter);
  bool HPBlueConnectStart(const int& port);
  bool HPBlueConnectEnd(const int& port);
  int HPBlueConnectDevice(const int& port);
  bool HPBlueDisConnectBlue(const int& port, int unused);
  bool HPBlueRestartAdapter(const int& port);
  // Out texts hold 64 bytes (the serial number 128; the caller passes it empty).
  int HPBlueGetDeviceType(const int& port, char* out);
  int HPBlueGetDeviceVersion(const int& port, char* out);
  int HPBlueGetDeviceSerial(const int& port, char* out);
  int HPBlueGetDeviceInitDate(const int& port, char* out);
  int HPBlueGetDate(const int& port, char* out);
  int HPBlueGetTime(const int& port, char* out);
  int HPBlueSetDate(const int& port, const char* date);
  int HPBlueSetTime(const int& port, const char* time);
  int HPBlueGetUserInfoById(const int& port, PHUserData& user, int number);
  int HPBlueGetUserInfo(const int& port, PHUserData users[4]);
  int HPBlueSetUserInfo(const int& port, PHUserData user, int number);
  int HPBlueSetCustomData(const int& port, bool flag);
  int HPBlueDataArrival();
  bool HPBlueonDataArrivalFromBlueAdapter();
  bool onDataArrival() override;

 protected:
  // A frame of the order protocol (10, type, length, check byte, payload), on HID and
  // through the adapter.
  using Frame = std::vector<unsigned char>;

  // Sends a HID order and awaits its reply after `pauseMs`; on failure the channel is closed.
  bool HidExchange(int order, const Frame& frame, int pauseMs);
  bool HidLinkOrder(const wchar_t* path, int order);
  // Link, exchange, parse, unlink: the shape of the plain HID orders.
  template <typename Parse>
  bool HidOrder(HidDevicePath path, int order, const Frame& frame, int pauseMs, Parse parse);
  bool HidOrder(HidDevicePath path, int order, const Frame& frame, int pauseMs);
  // Link, tunnel one device order, await the device's answer after `pauseMs`; the
  // answer is in the receive buffer when the state is 1.
  int BlueOrder(const int& port, const Frame& order, int pauseMs, int tunnelBytes);
  template <typename Parse>
  int BlueOrder(const int& port, const Frame& order, int pauseMs, int tunnelBytes, Parse parse);
  bool WriteAdapter(const Frame& bytes);
  bool DleExchange(const int& port, const Frame& frame, int pauseMs);
  void ClearReceive();

  unsigned char m_RecvBuf[kReceiveCapacity];
  std::unique_ptr<CSerialPort> m_SerialPort;  // the adapter's port
  int m_nRecvLen = 0;    // fill count of m_RecvBuf
  int m_nIdleCount = 0;  // printed by the traces; nothing changes it
  std::unique_ptr<CHidChannel> m_pHidChannel;
  int m_iExpectedLength = 0;
  int m_iTimeZone = 8;
};
