#pragma once
// The client's private messages, their codes, and the names other programs and windows
// find each other by.
#include "platform/ui/WinUser.h"

// Message 1275: a worker, a dialog or another program tells the main window what
// happened; the code is in wParam.
constexpr UINT WM_MYMSG = WM_USER + 251;
// Message 1125: a dialog and its worker thread talk with it.
constexpr UINT UM_DIALOG_NOTIFY = WM_USER + 101;

enum ClientCode : WPARAM {
  UM_NEW_USER = 1276,
  UM_BIND_CHECKED = 1277,
  UM_SERVER_BUSY = 1278,
  UM_UPLOAD_FINISHED = 1279,
  UM_BIND_QUERY_AGAIN = 1280,
  UM_UPLOAD_FAILED = 1281,
  UM_DATA_GET_FAILED = 1283,
  UM_UPDATE_NOW = 1284,
  UM_IDENTIFY_ERROR = 1285,
  UM_NO_NETWORK = 1286,
  UM_UPDATE_ASK = 1287,
  UM_PREDATA_GET_FAILED = 1289,
  UM_SYSTEM_SERVICE = 1290,
  UM_NOT_BOUND = 1291,
  UM_CHOOSE_MENU = 1523,
  UM_PACKAGE_DOWNLOADED = 1525,
  UM_SHOW_YOURSELF = 1528,
  UM_ONBTNOFFBLUETOOTH = 1531,
  UM_BLUE_PORT_SUCCESS = 1532,
  UM_UPLOAD_SUCCESS_NOTICE = 1533,
  UM_ASK_QUESTION = 1534,
  UM_CLOCK_CORRECTED = 1535,
  UM_OPEN_TIME_SETTINGS = 1536,
  UM_SHOW_NOTICE = 1537,
  UM_DEVICE_IDENTIFIED = 1538,
  UM_COME_TO_FRONT = 1539,
  UM_LOW_BATTERY = 1540,
  UM_USER_ACTIVITY = 1541,
  UM_INVALID_SERIAL = 1544,
  UM_SETTINGS_UNREADABLE = 1545,
  UM_FUTURE_RECORDS = 1549,
  UM_DATAUPLOAD_ERROR = 1551,
  UM_LOGIN_AND_BIND = 1552,
  UM_LOGIN_FAILED = 1553,
  UM_FIRMWARE_STARTED = 1793,
  UM_FIRMWARE_PROGRESS = 1794,
  UM_FIRMWARE_DONE = 1795,
  UM_FIRMWARE_FAILED = 1796,
};

// Titles other programs, a second instance and the popups are found by.
inline constexpr const wchar_t* kMainWindowTitle = L"Zolvi网数据上传工具";
inline constexpr const wchar_t* kNoticeTitle = L"提示";
inline constexpr const wchar_t* kLoginTitle = L"登录";
inline constexpr const wchar_t* kDriverAidTitle = L"驱动助手";

// What the client says of itself in reports and requests.
inline constexpr const char* kClientVersion = "6.5.3";
inline constexpr const wchar_t* kClientVersionW = L"6.5.3";
inline constexpr const wchar_t* kReportAppName = L"DIVivezi";
