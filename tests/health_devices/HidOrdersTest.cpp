// The HID orders of the order class against the scale double: what goes on the wire, what
// the replies become, and that every fault ends in false with the channel closed.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "platform/win/CodePage.h"
#include "platform/win/WallClock.h"
#include "platform/win/Windows.h"

#include "HealthFixture.h"
#include "HeldPortThreads.h"
#include "HidChannel.h"
#include "ZolviHealthPulicOrder.h"

namespace {

using sim::Bytes;
using sim::HealthHidFault;

// Makes two inherited members public, so that the tests can set the stored zone directly and look
// at the channel behind the orders.
class Orders : public CZolviHealthPulicOrder {
 public:
  using CZolviHealthPulicOrder::m_iTimeZone;
  using CZolviHealthPulicOrder::m_pHidChannel;
};

// Each test has its own order object next to the scale double that the base fixture starts. The
// object outlives the double, which TearDown destroys before the members go.
class HidOrdersTest : public HealthHidFixture {
 protected:
  // The last order frame of a command that the device received.
  Bytes LastOrder(int command) const {
    // Byte 1 of a frame is its command. Later matches overwrite earlier ones, and the result stays
    // empty if the command never arrived, which some tests use to show that an order was not sent.
    Bytes found;
    for (const Bytes& frame : device_->Requests())
      if (frame[1] == command) found = frame;
    return found;
  }
  bool ChannelOpen() { return orders_.m_pHidChannel->IsOpen(); }

  Orders orders_;
};

TEST_F(HidOrdersTest, DateAndTimeRoundTrip) {
  device_->Device().SetClock(ChinaSeconds(2024, 3, 5, 10, 20, 30));
  char date[16] = {}, time[16] = {};
  ASSERT_TRUE(orders_.HPUsbGetDate(path_, date));
  EXPECT_STREQ(date, "2024/03/05");
  ASSERT_TRUE(orders_.HPUsbGetTime(path_, time));
  EXPECT_STREQ(time, "10:20:30");
  EXPECT_TRUE(ChannelOpen());  // a successful order leaves the channel for the next link

  // Date and time travel in separate orders, so the clock check below also proves that setting the
  // time keeps the date set just before it.
  ASSERT_TRUE(orders_.HPUsbSetDate(path_, "2024/1/9"));
  EXPECT_EQ(LastOrder(15), (Bytes{0x10, 0x0F, 0x03, 0x22, 0x18, 0x01, 0x09}));
  ASSERT_TRUE(orders_.HPUsbSetTime(path_, "23:59:58"));
  // The check is the sum of the four payload bytes, including the trailing 8: 23 + 59 + 58 + 8 =
  // 148, which still fits one byte.
  EXPECT_EQ(LastOrder(13), (Bytes{0x10, 0x0D, 0x04, 23 + 59 + 58 + 8, 23, 59, 58, 8}));
  EXPECT_EQ(device_->Device().Clock(), ChinaSeconds(2024, 1, 9, 23, 59, 58));
  // Four orders have succeeded by now, and each has to end with an unlink even though the channel
  // stays open.
  EXPECT_GE(device_->Device().UnlinkCount(), 4);
  EXPECT_FALSE(orders_.HPUsbSetTime(path_, "noon"));
}

// One prepared reply: the payload replaces the double's own answer to the command, and text is
// compared only when ok is true.
struct ReplyCase {
  const char* name;
  int command;
  Bytes payload;
  bool ok;
  const char* text;
};

class HidDateTimeReplies : public HidOrdersTest, public ::testing::WithParamInterface<ReplyCase> {};

// Command 14 goes through the date order and the other cases through the time order. The buffer
// starts with a known text, so a refused reply must both return false and leave the caller's
// buffer as it was.
TEST_P(HidDateTimeReplies, AreCheckedBeforeTheyBecomeText) {
  const ReplyCase& c = GetParam();
  device_->Device().OverrideReply(static_cast<std::uint8_t>(c.command), c.payload);
  char text[16] = "unchanged";
  const bool ok = c.command == 14 ? orders_.HPUsbGetDate(path_, text) : orders_.HPUsbGetTime(path_, text);
  EXPECT_EQ(ok, c.ok);
  EXPECT_STREQ(text, c.ok ? c.text : "unchanged");
  // Unlike a successful order, a refused reply must not leave the channel open for the next one.
  if (!c.ok) {
    EXPECT_FALSE(ChannelOpen());
  }
}

// The bad values sit just outside their ranges: month 13, day 32, hour 24, minute 60 and year byte
// 0. The good ones show the conversion: 0x19 is 25 and becomes 2025, and 0x17 0x3B 0x3B becomes
// 23:59:59, with the fourth time byte left out of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases, HidDateTimeReplies,
    ::testing::Values(ReplyCase{"YearZero", 14, {0x00, 0x05, 0x05}, false, ""},
                      ReplyCase{"Date", 14, {0x19, 0x05, 0x05}, true, "2025/05/05"},
                      ReplyCase{"Month13", 14, {0x19, 13, 0x05}, false, ""},
                      ReplyCase{"Day32", 14, {0x19, 1, 32}, false, ""},
                      ReplyCase{"Hour24", 12, {24, 0, 0, 0}, false, ""},
                      ReplyCase{"LastSecond", 12, {0x17, 0x3B, 0x3B, 0}, true, "23:59:59"},
                      ReplyCase{"Minute60", 12, {1, 60, 0, 0}, false, ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidOrdersTest, UsersAreReadInTurnAndWritten) {
  PHUserData users[4] = {};
  ASSERT_TRUE(orders_.HPUsbGetUserInfo(path_, users));
  EXPECT_EQ(users[1].sex, 0);
  EXPECT_EQ(users[1].age, 28);
  EXPECT_EQ(users[1].height, 160);
  // The order carries 0 instead of a user number, and its reply holds four groups of four bytes:
  // number, sex, age, height.
  EXPECT_EQ(LastOrder(28), (Bytes{0x10, 0x1C, 0x01, 0x00, 0x00}));

  // The struct is filled as sex, height, age, but the wire order is number, sex, age, height, so
  // 182 and 41 change places in the frame below.
  PHUserData user{1, 182, 41};
  ASSERT_TRUE(orders_.HPUsbSetUserInfo(path_, user, 3));
  EXPECT_EQ(LastOrder(27), (Bytes{0x10, 0x1B, 0x04, static_cast<unsigned char>(3 + 1 + 41 + 182), 3, 1, 41, 182}));
  EXPECT_EQ(device_->Device().User(3).height, 182);

  // The second group must be user 2.
  device_->Device().OverrideReply(28, {1, 1, 30, 170, 3, 0, 28, 160, 3, 1, 45, 175, 4, 0, 60, 155});
  // Just the user number of that group is wrong, yet the whole reply is refused.
  EXPECT_FALSE(orders_.HPUsbGetUserInfo(path_, users));
}

TEST_F(HidOrdersTest, ClockInSecondsWithTheStoredZone) {
  device_->Device().SetClock(ChinaSeconds(2024, 12, 31, 23, 59, 59));
  char date[16] = {}, time[16] = {};
  ASSERT_TRUE(orders_.HPUsbGetTimeNew2(path_, date, time));
  EXPECT_STREQ(date, "2024/12/31");
  EXPECT_STREQ(time, "23:59:59");

  char setDate[] = "2025/06/01", setTime[] = "08:00:00";
  // No zone has been set on this object yet, so the order sends its initial zone, 8.
  ASSERT_TRUE(orders_.HPUsbSetTimeNew2(path_, setDate, setTime));
  EXPECT_EQ(device_->Device().TimeZone(), 8);
  EXPECT_EQ(device_->Device().Clock(), ChinaSeconds(2025, 6, 1, 8));

  const int zone = -5;
  ASSERT_TRUE(orders_.HPUsbSetTimeZoneNew2(path_, zone));
  // A zone west of UTC is stored as its value plus 24: -5 becomes 19.
  EXPECT_EQ(orders_.m_iTimeZone, 19);
  ASSERT_TRUE(orders_.HPUsbSetTimeNew2(path_, setDate, setTime));
  EXPECT_EQ(device_->Device().TimeZone(), 19);
  // The stored 19 counts as nineteen hours (68400 s) and not as -5. Against zone 8 (28800 s) the
  // clock lands 39600 s, or eleven hours, earlier: 08:00 China time is 00:00 UTC, so the device
  // holds 13:00 UTC of the day before.
  EXPECT_EQ(device_->Device().Clock(), ChinaSeconds(2025, 6, 1, 8) + 28800 - 68400);
  const Bytes frame = LastOrder(30);
  ASSERT_EQ(frame.size(), 9u);
  unsigned sum = 0;
  for (int i = 4; i < 9; ++i) sum += frame[i];
  // The sum of the five payload bytes can pass 255; the check keeps its low byte.
  EXPECT_EQ(frame[3], static_cast<unsigned char>(sum));

  // Forget the successful orders above. Otherwise LastOrder(30) would find one of them and could
  // not show that the date before 2000 was refused without sending anything.
  device_->ClearRequests();
  char oldDate[] = "1999/12/31";
  EXPECT_FALSE(orders_.HPUsbSetTimeNew2(path_, oldDate, setTime));
  EXPECT_TRUE(LastOrder(30).empty());
  EXPECT_FALSE(ChannelOpen());
}

// The meter counts China time, and is read so: a clock set from a PC in another zone, with
// its daylight saving on or off, and at an hour that zone skips or has twice, reads back
// as it was written. The stored zone's shift comes on top, as on a PC in China.
TEST_F(HidOrdersTest, ClockSetFromAPcInAnotherZoneReadsBackAsWritten) {
  // The expected count is built from China time whatever pcZone is: 12:21:10 is 04:21:10 UTC in
  // both the Auckland and the Shanghai case.
  struct Case {
    const char* pcZone;
    const char* date;
    const char* time;
    std::int64_t shown;
  } const cases[] = {
      {"Pacific/Auckland", "2026/12/18", "12:21:10", ChinaSeconds(2026, 12, 18, 12, 21, 10)},  // +13, summer
      {"Pacific/Auckland", "2026/07/01", "08:00:00", ChinaSeconds(2026, 7, 1, 8)},             // +12
      {"America/New_York", "2026/07/04", "23:30:00", ChinaSeconds(2026, 7, 4, 23, 30)},        // -4, summer
      {"America/New_York", "2026/03/08", "02:30:00", ChinaSeconds(2026, 3, 8, 2, 30)},         // skipped there
      {"Europe/London", "2026/10/25", "01:30:00", ChinaSeconds(2026, 10, 25, 1, 30)},          // twice there
      {"Asia/Kolkata", "2026/01/01", "00:00:00", ChinaSeconds(2026, 1, 1)},
      {"Asia/Shanghai", "2026/12/18", "12:21:10", ChinaSeconds(2026, 12, 18, 12, 21, 10)},
  };
  // Declared outside the loop so that the zone is put back when the test ends, also when a failed
  // ASSERT leaves it early.
  const plat::WallClockRestore restoreZone;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.pcZone) + " " + c.date + " " + c.time);
    plat::SetTimeZone(c.pcZone);
    char setDate[16], setTime[16];
    std::snprintf(setDate, sizeof setDate, "%s", c.date);
    std::snprintf(setTime, sizeof setTime, "%s", c.time);
    // The previous case left 19 here, so each case has to start again from zone 8.
    orders_.m_iTimeZone = 8;
    ASSERT_TRUE(orders_.HPUsbSetTimeNew2(path_, setDate, setTime));
    EXPECT_EQ(device_->Device().Clock(), c.shown);
    char date[16] = {}, time[16] = {};
    ASSERT_TRUE(orders_.HPUsbGetTimeNew2(path_, date, time));
    EXPECT_STREQ(date, c.date);
    EXPECT_STREQ(time, c.time);

    orders_.m_iTimeZone = 19;  // five hours west of UTC
    ASSERT_TRUE(orders_.HPUsbSetTimeNew2(path_, setDate, setTime));
    EXPECT_EQ(device_->Device().TimeZone(), 19);
    // The same eleven hour shift as for a PC in China; the PC's own zone must not add to it.
    EXPECT_EQ(device_->Device().Clock(), c.shown + 28800 - 68400);
  }
}

TEST_F(HidOrdersTest, OrdersAreAnsweredWhileThePortsReaderIsHeld) {
  // The reader held from the open on, as a busy machine may leave it: every link, order
  // and unlink reply is moved by the thread that waits for it.
  ASSERT_TRUE(orders_.HPUsbInitPort(path_.devicePath));
  // The threads to hold belong to the opened port, so the port has to be opened before it can be
  // paused, and the orders below must reuse it instead of opening another.
  CHidDev* port = orders_.m_pHidChannel->Device();
  // The writer is left running because the orders queue through Send, which would wake a held
  // writer anyway.
  ASSERT_TRUE(HoldPortThreads(*port, true, false));
  device_->Device().SetClock(ChinaSeconds(2024, 12, 31, 23, 59, 59));
  char date[16] = {}, time[16] = {};
  ASSERT_TRUE(orders_.HPUsbGetTimeNew2(path_, date, time));
  EXPECT_STREQ(date, "2024/12/31");
  EXPECT_STREQ(time, "23:59:59");
  PHUserData users[4] = {};
  ASSERT_TRUE(orders_.HPUsbGetUserInfo(path_, users));
  EXPECT_EQ(users[1].age, 28);
  // One unlink for each of the two orders; opening the port adds none.
  EXPECT_EQ(device_->Device().UnlinkCount(), 2);
  // One port all along, its reader never let go.
  EXPECT_EQ(orders_.m_pHidChannel->Device(), port);
  EXPECT_TRUE(port->Status() & CBPort::kReaderPaused);
}

TEST_F(HidOrdersTest, CustomDataClosesTheChannelAfterwards) {
  ASSERT_TRUE(orders_.HPUsbSetCustomData(path_, true));
  EXPECT_TRUE(device_->Device().CustomFlag());
  const Bytes frame = LastOrder(21);
  ASSERT_EQ(frame.size(), 20u);
  // The flag in byte 4 is the first of 16 payload bytes, and the check of 1 comes from it.
  EXPECT_EQ(frame[3], 1);
  EXPECT_EQ(frame[4], 1);
  // This order closes the channel even on success, while the date and time orders keep it open.
  EXPECT_FALSE(ChannelOpen());
}

TEST_F(HidOrdersTest, MachineInfoOfAScale) {
  MachineInfo info{};
  ASSERT_TRUE(orders_.HPUsbGetMachineInfo(path_, info));
  EXPECT_STREQ(info.deviceKind, "WEIGHT");
  EXPECT_STREQ(info.model, "BS201");
  EXPECT_STREQ(info.firmwareVersion, "010203");
  EXPECT_STREQ(info.productionDate, "2023/06/15");
  // Each of the twelve serial bytes is written as three decimal digits, so 1, 2 ... 12 gives 36
  // characters.
  EXPECT_STREQ(info.serialNumber, "001002003004005006007008009010011012");
  // The log is GBK while this literal is UTF-8, so the text has to be converted before the search.
  EXPECT_NE(LogText().find(plat::Utf8ToGbk("获取设备序列号十六进制指令: 10 1 0 0")), std::string::npos);
}

TEST_F(HidOrdersTest, MachineInfoOfTheSevenByteModelStopsAfterTheFirmware) {
  device_->Device().SetModelPayload({2, 4, 'L', 'N', 'W', '0', '2', 0, 0});
  device_->Device().OverrideReply(2, {2, 4, 'L', 'N', 'W', '0', '2'});
  MachineInfo info{};
  ASSERT_TRUE(orders_.HPUsbGetMachineInfo(path_, info));
  EXPECT_STREQ(info.model, "LNW02");
  EXPECT_STREQ(info.firmwareVersion, "01.02.03.04");
  EXPECT_STREQ(info.serialNumber, "");
  // The serial is empty because it was never asked for, not because its reply was refused.
  EXPECT_TRUE(LastOrder(1).empty());
}

TEST_F(HidOrdersTest, MachineInfoRefusesASerialWithoutTheCode) {
  // Twelve nines read as 009009..., which does not start with the default code 001002.
  const std::uint8_t serial[12] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
  device_->Device().SetSerial(serial);
  MachineInfo info{};
  EXPECT_FALSE(orders_.HPUsbGetMachineInfo(path_, info));
  EXPECT_FALSE(ChannelOpen());
  EXPECT_NE(LogText().find(plat::Utf8ToGbk("不以有效码001002开头")), std::string::npos);

  // The code is a setting.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\ZOLVI-SYSTEMS\\trelm\\", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const wchar_t code[] = L"009009";
  // For REG_SZ the size is given in bytes and includes the terminator, which sizeof on the array
  // covers.
  ASSERT_EQ(RegSetValueExW(key, L"HealthSerialCode", 0, REG_SZ, reinterpret_cast<const BYTE*>(code), sizeof code),
            ERROR_SUCCESS);
  RegCloseKey(key);
  // The same object now accepts the same serial, so the code is looked up again after the refusal,
  // and the closed channel is opened anew.
  EXPECT_TRUE(orders_.HPUsbGetMachineInfo(path_, info));
  EXPECT_STREQ(info.serialNumber, "009009009009009009009009009009009009");
}

TEST_F(HidOrdersTest, AModelTextLongerThanItsFieldIsCut) {
  // Byte 5 says 200 characters follow; the field holds 63 and a terminator.
  Bytes model(5, 'Z');
  // Index 1 of the payload is byte 5 of the reply, behind the four header bytes.
  model[1] = 200;
  device_->Device().OverrideReply(2, model);
  MachineInfo info{};
  // The result is not checked: what counts is that the text stays inside its field, whether or not
  // the order as a whole succeeds.
  orders_.HPUsbGetMachineInfo(path_, info);
  EXPECT_LT(std::strlen(info.model), sizeof info.model);
  EXPECT_EQ(info.model[0], 'Z');
}

struct FaultCase {
  const char* name;
  HealthHidFault fault;
};

class HidOrderFaults : public HidOrdersTest, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(HidOrderFaults, EndInFalseWithTheChannelClosed) {
  // The fault hits the reply to the order itself, after the link.
  device_->InjectFault(GetParam().fault, 1);
  // Zeroed, so that a height of 0 afterwards shows that the failed order filled in nothing for the
  // first user.
  PHUserData users[4] = {};
  EXPECT_FALSE(orders_.HPUsbGetUserInfo(path_, users));
  EXPECT_FALSE(ChannelOpen());
  EXPECT_EQ(users[0].height, 0);
}

// The case names become part of the test names, so they must be unique and free of spaces.
INSTANTIATE_TEST_SUITE_P(Cases, HidOrderFaults,
                         ::testing::Values(FaultCase{"Silence", HealthHidFault::Silence},
                                           FaultCase{"ShortReport", HealthHidFault::ShortReport},
                                           FaultCase{"OversizedLength", HealthHidFault::OversizedLength},
                                           FaultCase{"OversizedCount", HealthHidFault::OversizedCount},
                                           FaultCase{"Gone", HealthHidFault::Gone}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(HidOrdersTest, AnAbsentDeviceFailsEveryOrder) {
  // Destroying the double leaves path_ with a well-formed path that has no device behind it; the
  // second call below uses a path object that was never filled in.
  device_.reset();
  char date[16] = {};
  EXPECT_FALSE(orders_.HPUsbGetDate(path_, date));
  HidDevicePath none;
  EXPECT_FALSE(orders_.HPUsbGetDate(none, date));
  EXPECT_FALSE(ChannelOpen());
}

}  // namespace
