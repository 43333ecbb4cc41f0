// The account that the demo and the fake-service command answer for, read through the
// service client as the client reads it: a pedometer's bind answer names its last upload
// three days ago and, as the last ids, the slots of that day and hour in the rings of the
// pedometer the simulators play for its model; the time request gets the service's time at
// the request and the PC's zone, so the settings window's time page has times to show;
// the client's log is taken.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "PedometerFixture.h"
#include "PortalPages.h"
#include "WalkerAccount.h"
#include "ZolviControl.h"

namespace {

using pedometer_test::ScopedTimeZone;

class WalkerAccount : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    fake::ServeWalker(service_, json_, portal_);
    std::strcpy(info_.deviceKind, "PEDO");
    std::strcpy(info_.serialNumber, "001002003004005006007008");
  }

  // "YYYYMMDD" of China time, `daysBack` days before `now`.
  static std::string ChinaDate(std::time_t now, int daysBack) {
    const std::time_t at = now - daysBack * 86400 + 8 * 3600;
    std::tm t{};
    ::gmtime_r(&at, &t);
    char text[16];
    std::strftime(text, sizeof text, "%Y%m%d", &t);
    return text;
  }

  fake::PortalPages portal_{service_};
  CZolviControl control_;
  MachineInfo info_{};
  char message_[128] = {};
  int code_ = -1;
};

struct RingCase {
  const char* model;
  int lastDay, lastHour;  // the rings' last slots, three days and 72 hours back
};

TEST_F(WalkerAccount, BindAnswersNameTheSlotsOfTheLastUploadInTheSimulatorsRings) {
  // Rings of 31 days and 744 hours (RX488, RX442), 8 and 192 (RX468), 15 and 360 (RX458,
  // as their firmware is unless told); the Bluetooth pedometers are read from what they hold.
  const RingCase cases[] = {{"RX488", 27, 671}, {"RX442", 27, 671}, {"RX468", 4, 119},
                            {"RX458", 11, 287}, {"RX868", -1, -1},  {"RX999", -1, -1}};
  for (const RingCase& c : cases) {
    SCOPED_TRACE(c.model);
    std::strcpy(info_.model, c.model);
    control_.ChangeState(CTRL_BIND_QUERY);
    GixBindQueryInfo result{};
    const std::time_t before = std::time(nullptr);
    ASSERT_TRUE(control_.BindQuery(nullptr, info_, result, message_, code_));
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(code_, 0);
    EXPECT_EQ(result.userid, fake::kWalkerUser);
    EXPECT_EQ(result.lastdayid, c.lastDay);
    EXPECT_EQ(result.lasthourid, c.lastHour);
    // China time, as the devices' clocks, whatever the PC's zone.
    const std::string upload = result.lastuploadTime, server = result.servertime;
    EXPECT_TRUE(upload == ChinaDate(before, 3) || upload == ChinaDate(after, 3)) << upload;
    EXPECT_EQ(server.size(), 14u) << server;
    EXPECT_TRUE(server.rfind(ChinaDate(before, 0), 0) == 0 || server.rfind(ChinaDate(after, 0), 0) == 0) << server;
  }
}

TEST_F(WalkerAccount, TheTimeRequestGetsTheTimeOfTheRequestAndThePcsZone) {
  struct ZoneCase {
    const char* tz;
    int zone;  // standard time, without daylight saving
  };
  for (const ZoneCase& z : {ZoneCase{"Asia/Shanghai", 8}, ZoneCase{"UTC", 0}, ZoneCase{"America/New_York", -5}}) {
    SCOPED_TRACE(z.tz);
    ScopedTimeZone tz(z.tz);
    fake::ServeWalker(service_, json_, portal_);
    std::strcpy(info_.model, "RX488");
    CTimeZoneData data;
    const long long before = std::time(nullptr);
    ASSERT_TRUE(control_.GetTimeZone(info_, 16, "", data, message_, code_));
    const long long after = std::time(nullptr);
    EXPECT_EQ(code_, 0);
    const long long now = std::atoll(data.nowdate);
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
    EXPECT_EQ(data.timezone, z.zone);
  }
}

// The client's log is taken: a log that went up is not sent again.
TEST_F(WalkerAccount, TheLogIsTaken) {
  std::strcpy(info_.model, "RX488");
  char log[] = "2024-03-04 08:00:00: [Major]\tline\r\n";
  ASSERT_TRUE(control_.LogUpload(info_, log, message_, code_));
  EXPECT_EQ(code_, 0);
}

}  // namespace
