#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>

// Records that the pedometer service client fills for the client program. Their layout is
// shared with the client, which keeps and copies them whole.

// Account texts (names, mobile numbers, passwords, places) go to the service in the ANSI
// code page, up to this many bytes each; the client's fields take no more.
constexpr std::size_t kAccountTextBytes = 255;

// What the bind query learnt about a pedometer's account.
struct GixBindQueryInfo {
  std::int32_t reserved = 0;
  std::int32_t userid = 0;
  std::int32_t existhealthserve = 0;  // not filled by the library; the client copies it
  char lastuploadTime[64] = {};
  char servertime[64] = {};
  char nickname[64] = {};
  char accessToken[128] = {};
  char timezone[64] = {};
  std::int32_t lastdayid = 0;
  std::int32_t lasthourid = 0;
  std::int32_t goalStepNum = 0;  // filled by the walking-period synchronisation
  std::int32_t stepwith = 0;
  std::int32_t weight = 0;
  std::int32_t clientrecipeStatus = 0;
  char respMsg[256] = {};
};

// The service's time and the account's time zone, filled by GetTimeZone.
struct CTimeZoneData {
  char isAlert[64] = {};
  char nowdate[64] = {};
  char spareText[256] = {};
  std::int32_t smallsplitMills = 0;
  std::int32_t splitMills = 0;
  std::int32_t timezone = 16;  // 16: no zone known
  alignas(8) std::int64_t receivedAt = 0;
};

// Capacities of the caller buffers whose size the exported signatures do not carry. Every
// caller passes at least this much; longer server texts are cut to fit.
namespace zolvi {
constexpr std::size_t kMessageCapacity = 128;      // message buffers ("respMsg")
constexpr std::size_t kPageAddressCapacity = 128;  // page and login addresses
constexpr int kPrescriptionEntries = 31;           // PresEveryData entries an upload examines
}  // namespace zolvi

namespace service_records_layout {
static_assert(offsetof(GixBindQueryInfo, lastuploadTime) == 12);
static_assert(offsetof(GixBindQueryInfo, lastdayid) == 396);
static_assert(offsetof(GixBindQueryInfo, respMsg) == 420);
static_assert(sizeof(GixBindQueryInfo) == 676);
static_assert(offsetof(CTimeZoneData, smallsplitMills) == 384);
static_assert(offsetof(CTimeZoneData, timezone) == 392);
static_assert(offsetof(CTimeZoneData, receivedAt) == 400);
}  // namespace service_records_layout
