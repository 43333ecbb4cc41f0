// The pedometer upload: the body byte for byte, the hour regrouping, and the answer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "PedometerFixture.h"
#include "ZolviControl.h"

namespace {

using fake::JsonCommands;
using pedometer_test::ScopedTimeZone;

// Sends day, hour and prescription records through CZolviControl::DataUpload and checks the JSON
// that the fake service received, along with what the call changed on the caller's side. Day() and
// Hour() build records with known values, and FullText() gives the text an hour must turn into.
// Upload() passes the arrays on and Sent() fetches the JSON of the latest request. The call
// regroups the hours in place, so the hour array and hourCount_ are results as much as input. An
// hour or a prescription is sent only if it belongs to one of the uploaded days.
CommhosuInfo Day(const char* date, int steps) {
  CommhosuInfo d{};
  std::strcpy(d.walkdate, date);
  std::strcpy(d.timeOfDay, "00:00:00");
  d.stepNumber = steps;
  d.walkDistance = 3500;
  d.walkTime = 60;
  d.calorieConsumed = 12;
  d.fatConsumed = 0.5;
  d.exerciseAmount = 3.5;
  d.faststepnum = 100;
  d.remaineffectiveSteps = 200;
  d.periods.morningGoal = 3000;
  d.periods.morningBegin = 6;
  d.periods.morningEnd = 7;
  d.periods.morningSteps = 3100;
  d.periods.eveningGoal = 4000;
  d.periods.eveningBegin = 18;
  d.periods.eveningEnd = 18;
  std::strcpy(d.periods.zmrule, "6,7#3000;18#4000");
  std::strcpy(d.periods.zmstatus, "10");
  return d;
}

// An hour whose pieces all derive from `n`, so each record's text is recognisable.
CommhosuInfo Hour(const char* date, const char* time, int n) {
  CommhosuInfo h{};
  std::strcpy(h.walkdate, date);
  std::strcpy(h.timeOfDay, time);
  HosuPaceBlock* b = h.paceBlocks;
  b[0].minutes = n;
  b[0].steps = n * 100;
  b[1].minutes = n + 1;
  b[1].steps = (n + 1) * 100;
  b[2].minutes = n + 2;
  b[2].steps = (n + 2) * 100;
  // The third block also carries the totals of all three: for n = 10 that is 10 + 11 + 12 = 33
  // minutes and 3300 steps.
  b[2].totalMinutes = 3 * n + 3;
  b[2].totalSteps = (3 * n + 3) * 100;
  return h;
}

// Order: total minutes and steps, then those of the second and the third block. The first block
// shows only through the totals; n = 10 gives "33,3300,11,1100,12,1200".
std::string FullText(int n) {
  return std::to_string(3 * n + 3) + "," + std::to_string((3 * n + 3) * 100) + "," + std::to_string(n + 1) + "," +
         std::to_string((n + 1) * 100) + "," + std::to_string(n + 2) + "," + std::to_string((n + 2) * 100);
}

class DataUpload : public pedometer_test::ServiceFixture {
 protected:
  void SetUp() override {
    ServiceFixture::SetUp();
    control_.ChangeState(CTRL_DATA_UPLOADING);
    SetModel("RX442");
    std::strcpy(info_.serialNumber, "001002003004005006007008");
    init_.weight = 60;
    init_.stepwith = 70;
    init_.goalStepNum = 8000;
    // The three buffers are filled without a terminator, so bytes that the call did not write can
    // be told from those it did.
    std::memset(url1_, 'u', sizeof url1_);
    std::memset(url2_, 'v', sizeof url2_);
    std::memset(message_, 'm', sizeof message_);
  }
  // The model decides the form of the hour text: six numbers for RX442, four for ZE400.
  void SetModel(const char* model) { std::strcpy(info_.model, model); }

  bool Upload(std::vector<CommhosuInfo>& days, std::vector<CommhosuInfo>& hours) {
    // The counts are taken before the arrays grow, so the extra record stays outside them.
    // DataUpload may lower hourCount_, and the tests read it afterwards.
    dayCount_ = static_cast<int>(days.size());
    hourCount_ = static_cast<int>(hours.size());
    // One empty record is added behind the counted ones, which also gives an empty list a real
    // element to point at. The vectors stay longer by one after the call, so build new ones for
    // each upload.
    days.resize(days.size() + 1);
    hours.resize(hours.size() + 1);
    // The 3 and 4 come out as the texts dayPackage "3" and hourPackage "4" in the body.
    return control_.DataUpload("tok", info_, init_, 3, 4, dayCount_, hourCount_, days.data(), hours.data(), pres_,
                               url1_, url2_, message_, code_);
  }

  // The JSON of the last upload as the service read it.
  Json::Value Sent() {
    const auto requests = json_.Requests("pcUploadData");
    // EXPECT instead of ASSERT, since ASSERT can't be used in a function that returns a value; the
    // next line then keeps back() away from an empty list.
    EXPECT_FALSE(requests.empty());
    if (requests.empty()) return Json::Value();
    EXPECT_TRUE(requests.back().parsed) << requests.back().body;
    return requests.back().json;
  }

  CZolviControl control_;
  MachineInfo info_{};
  CommHosuInitInfo init_{};
  // Longer than the 31 entries that the upload looks at, so a test can place one behind them.
  PresEveryData pres_[35] = {};
  int dayCount_ = 0, hourCount_ = 0;
  char url1_[200], url2_[200], message_[200];
  int code_ = 4242;
};

// The members are sorted as text, which puts hour10 to hour19 before hour2. All 26 slots, 0 to 25,
// are sent even when empty.
const char* const kHourKeysInByteOrder[] = {"0",  "1",  "10", "11", "12", "13", "14", "15", "16",
                                            "17", "18", "19", "2",  "20", "21", "22", "23", "24",
                                            "25", "3",  "4",  "5",  "6",  "7",  "8",  "9"};

TEST_F(DataUpload, BodyIsByteExact) {
  std::vector<CommhosuInfo> days{Day("20200110", 5000)};
  std::vector<CommhosuInfo> hours{Hour("20200110", "09:00:00", 10)};
  // The entry sits at index 4 behind four empty ones, which must be skipped and not end the
  // search.
  pres_[4].recipenumber = 12;
  // With three tasks, task1state to task3state take the states 1, 0, 1, and the remaining five up
  // to task8state are sent as 2.
  pres_[4].taskCount = 3;
  pres_[4].taskState[0] = 1;
  pres_[4].taskState[2] = 1;
  std::strcpy(pres_[4].walkdate, "20200110");
  ASSERT_TRUE(Upload(days, hours));

  std::string listHour = "[{";
  for (const char* key : kHourKeysInByteOrder) {
    // Only slot 9 holds a record (n = 10); the other 25 are sent as zeros, not left out.
    listHour += std::string("\"hour") + key + "\":\"" + (std::strcmp(key, "9") == 0 ? FullText(10) : "0,0,0,0,0,0") +
                "\",";
  }
  listHour += "\"walkdate\":\"20200110\"}]";
  const auto requests = json_.Requests("pcUploadData");
  ASSERT_EQ(requests.size(), 1u);
  // Weight, stepWidth and goalStepNum come from init_ and not from the day. The status "10" is
  // sent as "1,0", and the serial number as Base64. The sequence number changes with each run, so
  // it is copied from the request itself.
  const std::string expected =
      "commond=pcUploadData&ReqMessageBody={\"accessToken\":\"tok\",\"cachedata\":0,\"clientlanguage\":\"Chinese\","
      "\"clientvison\":\"6.5.3\",\"commond\":\"newUploadData\",\"dayPackage\":\"3\",\"deviceType\":\"RX442\","
      "\"deviceserial\":\"MDAxMDAyMDAzMDA0MDA1MDA2MDA3MDA4\",\"hourPackage\":\"4\",\"listRecipeData\":[{"
      "\"recipenumber\":12,\"task1state\":1,\"task2state\":0,\"task3state\":1,\"task4state\":2,\"task5state\":2,"
      "\"task6state\":2,\"task7state\":2,\"task8state\":2,\"walkdate\":\"20200110\"}],\"listday\":[{"
      "\"calorieConsumed\":12.0,\"exerciseAmount\":3.5,\"faststepnum\":100,\"fatConsumed\":0.5,\"goalStepNum\":8000,"
      "\"remaineffectiveSteps\":200,\"stepNumber\":5000,\"stepWidth\":70,\"walkDistance\":3500,\"walkTime\":60,"
      "\"walkdate\":\"20200110\",\"weight\":60,\"zmrule\":\"6,7#3000;18#4000\",\"zmstatus\":\"1,0\"}],"
      "\"listhour\":" +
      listHour + ",\"reqservicetype\":\"0\",\"sequenceID\":\"" + requests[0].json["sequenceID"].asString() +
      "\"}\n";
  EXPECT_EQ(requests[0].body, expected);
  EXPECT_EQ(code_, 0);
  EXPECT_STREQ(url1_, "http://portal.invalid/result/1");
  EXPECT_STREQ(url2_, "http://portal.invalid/hms/1");
  EXPECT_STREQ(message_, "ok");
  EXPECT_NE(LogText().find(plat::WideToGbk(L"CDataUploadingState::DataUpload数据解析成功")), std::string::npos);
}

// Hours regrouped by the days' dates, the next day's first two hours in slots 24 and 25,
// the same hour twice joined by "@"; run where the dates are computed east and west of UTC.
TEST_F(DataUpload, HoursAreRegroupedByDay) {
  for (const char* zone : {"Asia/Shanghai", "America/New_York"}) {
    // Drops the requests of the previous zone, so that Sent() can't return them for this one.
    json_.ClearRequests();
    ScopedTimeZone tz(zone);
    // The first date is there twice: both days are sent in listday, but listhour has one entry per
    // date.
    std::vector<CommhosuInfo> days{Day("20200110", 1), Day("20200111", 2), Day("20200110", 3)};
    // The last argument names the record. Records 3 and 6 have dates of no uploaded day and are
    // dropped, which leaves five; 6 is on the day after the last one, but hour 5 is not one of the
    // two that are carried over.
    std::vector<CommhosuInfo> hours{Hour("20200111", "00:00:00", 1), Hour("20200110", "09:00:00", 2),
                                    Hour("20200109", "10:00:00", 3), Hour("20200111", "01:00:00", 4),
                                    Hour("20200110", "09:00:00", 5), Hour("20200112", "05:00:00", 6),
                                    Hour("20200110", "23:00:00", 7)};
    ASSERT_TRUE(Upload(days, hours));
    ASSERT_EQ(hourCount_, 5) << zone;
    // Grouped in the order of the days and, within a day, in the order in which they came: 2, 5, 7
    // for the 10th, then 1, 4 for the 11th.
    const int order[] = {2, 5, 7, 1, 4};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(hours[i].paceBlocks[0].minutes, order[i]) << zone << " " << i;
    EXPECT_STREQ(hours[5].walkdate, "") << "cleared";
    EXPECT_EQ(hours[5].paceBlocks[1].packetNumber, -1);

    const Json::Value sent = Sent();
    EXPECT_EQ(sent["listday"].size(), 3u);
    ASSERT_EQ(sent["listhour"].size(), 2u);
    const Json::Value& first = sent["listhour"][0];
    EXPECT_EQ(first["walkdate"], "20200110");
    // Joined in array order: "9,900,3,300,4,400@18,1800,6,600,7,700".
    EXPECT_EQ(first["hour9"], FullText(2) + "@" + FullText(5));
    EXPECT_EQ(first["hour23"], FullText(7));
    // Records 1 and 4 are sent twice: here as slots 24 and 25 of the 10th and below as hours 0 and
    // 1 of the 11th.
    EXPECT_EQ(first["hour24"], FullText(1)) << zone;
    EXPECT_EQ(first["hour25"], FullText(4)) << zone;
    EXPECT_EQ(first["hour10"], "0,0,0,0,0,0");
    // 26 hour slots and the date.
    EXPECT_EQ(first.size(), 27u);
    const Json::Value& second = sent["listhour"][1];
    EXPECT_EQ(second["walkdate"], "20200111");
    EXPECT_EQ(second["hour0"], FullText(1));
    EXPECT_EQ(second["hour1"], FullText(4));
    EXPECT_EQ(second["hour24"], "0,0,0,0,0,0");
  }
}

// A month of a device's records: every day, hour and prescription arrives.
TEST_F(DataUpload, EveryRecordArrives) {
  std::vector<CommhosuInfo> days, hours;
  for (int d = 1; d <= 30; ++d) {
    char date[16], time[16];
    std::snprintf(date, sizeof date, "202001%02d", d);
    days.push_back(Day(date, d));
    for (int h = 0; h < 24; ++h) {
      std::snprintf(time, sizeof time, "%02d:00:00", h);
      // Day times 100 plus hour gives each record its own number: day 2, hour 1 is 201. A record
      // in the wrong slot therefore shows up as a wrong text.
      hours.push_back(Hour(date, time, d * 100 + h));
    }
    pres_[d - 1].recipenumber = d;
    pres_[d - 1].taskCount = 8;
    std::strcpy(pres_[d - 1].walkdate, date);
  }
  ASSERT_TRUE(Upload(days, hours));
  // 30 days of 24 hours; none may be lost or doubled by the regrouping.
  EXPECT_EQ(hourCount_, 720);
  const Json::Value sent = Sent();
  ASSERT_EQ(sent["listday"].size(), 30u);
  ASSERT_EQ(sent["listhour"].size(), 30u);
  ASSERT_EQ(sent["listRecipeData"].size(), 30u);
  for (int d = 1; d <= 30; ++d) {
    const Json::Value& day = sent["listhour"][d - 1];
    EXPECT_EQ(sent["listday"][d - 1]["stepNumber"], d);
    EXPECT_EQ(sent["listRecipeData"][d - 1]["recipenumber"], d);
    for (int h = 0; h < 24; ++h) {
      EXPECT_EQ(day["hour" + std::to_string(h)], FullText(d * 100 + h)) << d << " " << h;
    }
    // The last day has no following day to borrow from; for day 1, slot 25 must hold record 201.
    if (d < 30) {
      EXPECT_EQ(day["hour25"], FullText((d + 1) * 100 + 1)) << d;
    }
  }
}

TEST_F(DataUpload, ShortFormModelLeavesEmptyHoursAndEffectiveSteps) {
  SetModel("ZE400");
  std::vector<CommhosuInfo> days{Day("20200110", 1)};
  CommhosuInfo empty = Hour("20200110", "08:00:00", 0);
  // Hour() with n = 0 still puts 1 and 2 minutes into the later blocks, so they are cleared by
  // hand.
  for (HosuPaceBlock& b : empty.paceBlocks) b = HosuPaceBlock{};
  empty.paceBlocks[2].totalSteps = 999;  // not part of the short form
  std::vector<CommhosuInfo> hours{empty, Hour("20200110", "09:00:00", 3)};
  ASSERT_TRUE(Upload(days, hours));
  const Json::Value sent = Sent();
  // Day() sets 200 here; for this model 0 is sent instead.
  EXPECT_EQ(sent["listday"][0]["remaineffectiveSteps"], 0);
  EXPECT_EQ(sent["listhour"][0]["hour8"], "0,0,0,0");
  // Minutes and steps of the first two blocks only, with no totals and no third block.
  EXPECT_EQ(sent["listhour"][0]["hour9"], "3,300,4,400");
  EXPECT_EQ(hourCount_, 2) << "an empty hour stays in the array";
}

TEST_F(DataUpload, NoDaysSendsEmptyListsAndDropsTheHours) {
  std::vector<CommhosuInfo> days;
  std::vector<CommhosuInfo> hours{Hour("20200110", "09:00:00", 3)};
  pres_[0].recipenumber = 3;
  std::strcpy(pres_[0].walkdate, "20200110");
  ASSERT_TRUE(Upload(days, hours));
  const Json::Value sent = Sent();
  for (const char* list : {"listday", "listhour", "listRecipeData"}) {
    // Checked apart from the size, because a missing or null member also has size 0.
    EXPECT_TRUE(sent[list].isArray()) << list;
    EXPECT_EQ(sent[list].size(), 0u) << list;
  }
  EXPECT_EQ(hourCount_, 0);
}

TEST_F(DataUpload, PrescriptionEntryBeyondTheThirtyFirstIsNotLookedAt) {
  std::vector<CommhosuInfo> days{Day("20200110", 1)};
  std::vector<CommhosuInfo> hours;
  // Index 31 is the 32nd entry. Its number and its date, that of the uploaded day, would otherwise
  // qualify it, so only its place keeps it out.
  pres_[31].recipenumber = 3;
  std::strcpy(pres_[31].walkdate, "20200110");
  ASSERT_TRUE(Upload(days, hours));
  EXPECT_EQ(Sent()["listRecipeData"].size(), 0u);
}

TEST_F(DataUpload, Answers) {
  Json::Value other = JsonCommands::DefaultAnswer("pcUploadData", "6002");
  other["url"] = std::string(500, 'x');  // cut to the address capacity
  Json::Value noCode = JsonCommands::DefaultAnswer("pcUploadData");
  noCode.removeMember("resultCode");
  fake::JsonAnswer wrapped;
  // Text on both sides of the object; the client has to cut it down to the braces before parsing.
  wrapped.body = "callback(" + JsonCommands::Compact(JsonCommands::DefaultAnswer("pcUploadData", "6003")) + ");";
  Json::Value urlObject = JsonCommands::DefaultAnswer("pcUploadData");
  urlObject["url"] = Json::Value(Json::objectValue);
  fake::JsonAnswer garbage;
  // It has braces, so it survives the cutting and fails only in the parser.
  garbage.body = "{not json}";
  struct Case {
    const char* name;
    fake::JsonAnswer answer;
    bool result;
    int code;
    std::size_t urlLength;  // 0: untouched
  };
  // A wrong url type leaves the code at 4242, unlike the bind query, where the code is stored
  // before the reading fails. The length 127 is what remains of 500 characters, and 30 is the
  // whole default address.
  const Case cases[] = {
      {"accepted later", JsonCommands::Plain(other), true, 6002, 127},
      {"text around the braces", wrapped, true, 6003, 0},
      {"no resultCode", JsonCommands::Plain(noCode), true, -1, 30},
      {"url an object", JsonCommands::Plain(urlObject), false, 4242, 0},
      {"error page", JsonCommands::ErrorPage(404), false, 4242, 0},
      {"not JSON", garbage, false, 4242, 0},
  };
  for (const Case& c : cases) {
    json_.Script("pcUploadData", {c.answer});
    // Filled again on each pass, so that an address from the case before can't pass for this
    // one's.
    std::memset(url1_, 'u', sizeof url1_);
    code_ = 4242;
    std::vector<CommhosuInfo> days{Day("20200110", 1)}, hours;
    EXPECT_EQ(Upload(days, hours), c.result) << c.name;
    EXPECT_EQ(code_, c.code) << c.name;
    if (c.urlLength) {
      EXPECT_EQ(std::strlen(url1_), c.urlLength) << c.name;
    } else {
      // Only a failed answer has to leave the buffer alone; the wrapped one is accepted and brings
      // an address of its own.
      EXPECT_TRUE(url1_[0] == 'u' || c.result) << c.name;
    }
    // Index 150 lies behind the 127 characters and their terminator but still inside the 200-byte
    // buffer, so a longer write would show here.
    EXPECT_EQ(url1_[150], 'u') << "never past the capacity: " << c.name;
  }
  EXPECT_NE(LogText().find(plat::Utf8ToGbk("数据上传返回： <html>")), std::string::npos);
  EXPECT_NE(LogText().find(plat::WideToGbk(L"CDataUploadingState::DataUpload请求发生异常")), std::string::npos);
}

}  // namespace
