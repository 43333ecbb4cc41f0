/*
 * Checks a pedometer upload, as the fake service received it, against the days the simulated
 * device holds. SimDays maps the device's used days to their steps, KeptFrom works out a first
 * date from the time of the last upload, and ExpectPedometerUpload compares the request with such
 * a map and first date. Dates are YYYYMMDD text, so their string order is the calendar's.
 */
#include "PedometerUploadCheck.h"

#include <cstdio>
#include <set>

namespace roadtest {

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

std::string KeptFrom(std::time_t lastUpload) {
  std::tm t = LocalTime(lastUpload);
  t.tm_hour = t.tm_min = t.tm_sec = 0;
  // Local midnight of the upload day less 40 hours, then read as a UTC date. At UTC+8, midnight of
  // 10 March is 16:00 UTC on the 9th, and 40 hours earlier is 00:00 UTC on the 8th.
  const std::time_t cut = std::mktime(&t) - 40 * 3600;
  std::tm utc{};
  gmtime_r(&cut, &utc);
  char date[16];
  std::strftime(date, sizeof date, "%Y%m%d", &utc);
  return date;
}

void ExpectPedometerUpload(const fake::JsonRequest& upload, const std::map<std::string, int>& deviceDays,
                           const std::string& firstDate, const std::string& model, const std::string& token) {
  ASSERT_TRUE(upload.parsed) << upload.jsonText;
  ASSERT_FALSE(deviceDays.empty());
  std::set<std::string> dates;
  for (const Json::Value& day : upload.json["listday"]) {
    const std::string date = day["walkdate"].asString();
    EXPECT_TRUE(dates.insert(date).second) << "twice: " << date;
    ASSERT_TRUE(deviceDays.count(date)) << date;
    EXPECT_EQ(day["stepNumber"].asInt(), deviceDays.at(date)) << date;
  }
  std::string all;
  for (const std::string& d : dates) all += d + " ";
  size_t expected = 0;
  for (const auto& [date, steps] : deviceDays) expected += date >= firstDate;
  ASSERT_EQ(dates.size(), expected) << all;
  EXPECT_EQ(*dates.begin(), firstDate);
  EXPECT_EQ(*dates.rbegin(), deviceDays.rbegin()->first);
  std::set<std::string> hourDates;
  for (const Json::Value& hour : upload.json["listhour"]) hourDates.insert(hour["walkdate"].asString());
  EXPECT_EQ(hourDates, dates);
  EXPECT_EQ(upload.json["deviceType"].asString(), model);
  EXPECT_EQ(upload.json["accessToken"].asString(), token);
}

}  // namespace roadtest
