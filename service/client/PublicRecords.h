#pragma once
#include <cstddef>
#include <cstdint>

// Records of the account-wide operations, shared with the client program, which keeps
// and copies them whole.

// One device bound to the account, as the client lists it; UnBind sends one.
struct MachineBindInfo {
  std::int32_t usernum = 1;
  std::int32_t userid = 0;
  bool isCurrentDevice = false;
  char pcname[64] = {};  // "计步器", "血压计", "血糖仪" or "体重秤" in the ANSI code page
  char deviceserial[64] = {};
  char devicename[64] = {};  // model text
  char spareText[64] = {};
  char bindtime[64] = {};
  char bindtime2[64] = {};
  std::int32_t membernum = 0;
};

// One province with its cities.
struct ProvAndCitys {
  std::int32_t cityCount = 0;
  char province[32] = {};
  char citys[50][32] = {};
};

// The province and city list of the registration dialog.
struct Location {
  std::int32_t provinceCount = 0;
  ProvAndCitys provinces[40];
};

// The result of a QR-code login.
struct UserLoginInfo {
  char accessToken[64] = {};
  char userName[64] = {};
  char mobile[64] = {};
  std::int32_t userId = 0;
  std::uint8_t loggedIn = 0;
  std::uint8_t loginDone = 0;
};

namespace zolvi {
// Capacities of the public operations' caller buffers whose size the signatures do not
// carry; every caller passes at least this much.
constexpr std::size_t kAlarmCapacity = 64;         // ClientVersionChecked's switch
constexpr std::size_t kUpdateUrlCapacity = 256;    // ClientVersionChecked's update address
constexpr std::size_t kShortMessageCapacity = 64;  // messages of the two version checks
constexpr std::size_t kFirmwareUrlCapacity = 256;  // SoftVersionChecked's address
constexpr std::size_t kFirmwareVersionCapacity = 64;
constexpr std::size_t kQrSidCapacity = 128;  // GetScanLoginQRPicInfo's login identifier
}  // namespace zolvi

namespace public_records_layout {
static_assert(offsetof(MachineBindInfo, pcname) == 9);
static_assert(offsetof(MachineBindInfo, membernum) == 396);
static_assert(sizeof(MachineBindInfo) == 400);
static_assert(sizeof(ProvAndCitys) == 1636);
static_assert(sizeof(Location) == 4 + 40 * 1636);
static_assert(offsetof(UserLoginInfo, userId) == 192);
static_assert(offsetof(UserLoginInfo, loggedIn) == 196);
static_assert(sizeof(UserLoginInfo) == 200);
}  // namespace public_records_layout
