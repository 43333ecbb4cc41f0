// The serial pedometer's road and its variants, one table on one fixture: the device is
// plugged in, identified, its owner asked, its records read and uploaded; what the
// service received, what the user saw, the 1275 codes and the control states.
#include <map>
#include <set>

#include "RoadFixture.h"

namespace roadtest {
namespace {

// The day records of the simulator by date: steps.
std::map<std::string, int> SimDays(sim::SerialPedometer& device) {
  std::map<std::string, int> days;
  device.With([&](sim::PedometerState& s) {
    for (const sim::SimDay& d : s.days) {
      if (!d.used) continue;
      char date[16];
      std::snprintf(date, sizeof date, "%04d%02d%02d", d.date.year, d.date.month, d.date.day);
      days[date] = d.steps;
    }
  });
  return days;
}

// The first day the service client keeps after an upload on `lastUpload`: the UTC date of
// that day's local midnight less 40 hours.
std::string KeptFrom(std::time_t lastUpload) {
  std::tm t = LocalTime(lastUpload);
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  const std::time_t cut = std::mktime(&t) - 40 * 3600;
  std::tm utc{};
  gmtime_r(&cut, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  return date;
}

// The uploaded days by date, each once, with their steps as the simulator holds them, from
// `firstDate` to today; the hours travel under the same dates.
void ExpectUploadOf(const fake::JsonRequest& upload, sim::SerialPedometer& device, const std::string& firstDate) {
  ASSERT_TRUE(upload.parsed) << upload.jsonText;
  const std::map<std::string, int> sim = SimDays(device);
  const Json::Value& days = upload.json["listday"];
  std::set<std::string> dates;
  for (const Json::Value& day : days) {
    const std::string date = day["walkdate"].asString();
    EXPECT_TRUE(dates.insert(date).second) << "twice: " << date;
    ASSERT_TRUE(sim.count(date)) << date;
    EXPECT_EQ(day["stepNumber"].asInt(), sim.at(date)) << date;
  }
  std::string all;
  for (const std::string& d : dates) all += d + " ";
  size_t dayCount = 0;
  for (const auto& [date, steps] : sim) dayCount += date >= firstDate;
  ASSERT_EQ(dates.size(), dayCount) << all;
  EXPECT_EQ(*dates.begin(), firstDate);
  EXPECT_EQ(*dates.rbegin(), sim.rbegin()->first);  // up to today
  std::set<std::string> hourDates;
  for (const Json::Value& hour : upload.json["listhour"]) hourDates.insert(hour["walkdate"].asString());
  EXPECT_EQ(hourDates, dates);
  EXPECT_EQ(upload.json["deviceType"].asString(), "RX488");
  EXPECT_EQ(upload.json["accessToken"].asString(), "tok-road");
}

TEST_F(RoadTest, SerialPedometerFromPlugInToTheSuccessNotice) {
  const sim::SimModel& model = *sim::FindSimModel("RX488", "0bd101");
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(PedometerBindAnswer(model, true))});
  StartClient();
  auto device = MakeSerialPedometer();
  ExpectOneSuccessNotice();
  Settle();
  const std::vector<WPARAM> codes{UM_DEVICE_IDENTIFIED, UM_CHOOSE_MENU, UM_BIND_CHECKED, UM_UPLOAD_FINISHED,
                                  UM_UPLOAD_SUCCESS_NOTICE};
  EXPECT_EQ(CodeTrace(), codes);
  EXPECT_EQ(StateTrace(), (std::vector<int>{0, 1, 2, 4, 5}));
  const auto uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 1u);
  ExpectUploadOf(uploads[0], *device, KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400));
  EXPECT_GT(uploads[0].json["listRecipeData"].size(), 0u);
  std::vector<std::string> commands;
  for (const auto& r : env_.Json().Requests()) commands.push_back(r.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"BindQuery", "pcUploadData"}));
  for (const auto& r : env_.Service().Requests()) EXPECT_FALSE(r.soap) << r.operation;  // no SOAP on this road
  EXPECT_EQ(State(), CTRL_READY);
  EXPECT_EQ(Main().m_iDeviceType, 2);
}

}  // namespace
}  // namespace roadtest
