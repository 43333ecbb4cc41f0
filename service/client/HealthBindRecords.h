#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>

// Bind-query answers of the blood-pressure monitor, the scale and the glucose meter. The
// client program keeps and copies them whole, so their layout is shared with it.

// One device user as a health service knows it: what all three records begin with.
struct BindQueryUser {
  std::int32_t usernum = 1;  // monitor 1 or 2, scale 1 to 4
  std::int32_t userid = 0;
  std::int32_t existhealthserve = 0;
  char lastuploadtime[64] = {};
  char servertime[64] = {};
  char nickname[64] = {};
  char accessToken[64] = {};
  char spareText1[64] = {};
  char spareText2[64] = {};

  // Back to the values of a user the service has not described.
  void Reset() {
    usernum = 1;
    userid = 0;
    existhealthserve = 0;
    for (char* text : {lastuploadtime, servertime, nickname, accessToken, spareText1, spareText2}) {
      std::memset(text, 0, 64);
    }
  }
};

// The glucose meter's binding (one user); the client resets it itself.
struct GloBindQueryInfo : BindQueryUser {};

// One user of a blood-pressure monitor.
struct BloodBindQueryInfo : BindQueryUser {
  std::int32_t lastdataid = -1;

  void Init() {
    Reset();
    lastdataid = -1;
  }
};

// One user of a scale. Init leaves lastdataid alone: an answer without it keeps what the
// caller's array held.
struct WeghtBindQueryInfo : BindQueryUser {
  std::uint8_t spareFlag = 0;
  std::int32_t lastdataid = -1;

  void Init() {
    spareFlag = 0;
    Reset();
  }
};

namespace zolvi {
// Entries the client's arrays hold: list elements beyond them are not read.
constexpr int kBloodBindEntries = 3;
constexpr int kWeightBindEntries = 4;
}  // namespace zolvi

namespace health_bind_records_layout {
static_assert(offsetof(BindQueryUser, lastuploadtime) == 12);
static_assert(offsetof(BindQueryUser, nickname) == 140);
static_assert(sizeof(BindQueryUser) == 396);
static_assert(sizeof(GloBindQueryInfo) == 396);
static_assert(sizeof(BloodBindQueryInfo) == 400);
static_assert(sizeof(WeghtBindQueryInfo) == 404);
}  // namespace health_bind_records_layout
