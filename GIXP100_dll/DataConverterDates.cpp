#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include "DataConverter.h"

namespace {

struct Date {
  int year, month, day;
};

[[noreturn]] void Reject(const std::string& what) { throw std::invalid_argument("date: " + what); }

int Digits(const std::string& text, std::size_t at, std::size_t count) {
  if (text.size() < at + count) Reject("too short: " + text);
  return std::atoi(text.substr(at, count).c_str());
}

// The leading number of a field as atoi reads it, but kept within int: a number too
// long for one is far outside every range the callers check.
int FieldNumber(const std::string& text) {
  const long long n = std::strtoll(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long long>(n, INT_MIN, INT_MAX));
}

// Years a device or the service can mean; the upper bound keeps hour counts within int.
constexpr int kFirstYear = 1900, kLastYear = 9999;

void Check(const Date& d, const std::string& text) {
  if (d.year < kFirstYear || d.year > kLastYear || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
    Reject("impossible: " + text);
}

// Days since 1970-01-01 of a proleptic Gregorian date; a day past the month's end
// runs into the next month, as the C run time's calendar conversion does.
long long DayNumber(const Date& d) {
  const int y = d.year - (d.month <= 2);
  const long long era = (y >= 0 ? y : y - 399) / 400;
  const int yoe = static_cast<int>(y - era * 400);
  const int mp = (d.month + 9) % 12;
  const int doy = (153 * mp + 2) / 5 + d.day - 1;
  const int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// The date of the later text: YYYY/MM/DD hh:mm:ss or YYYYMMDDhhmmss.
Date ToDate(const std::string& text) {
  Date d;
  if (text.find('/') != std::string::npos) {
    if (text.size() < 17) Reject("too short: " + text);
    d = {Digits(text, 0, 4), Digits(text, 5, 2), Digits(text, 8, 2)};
  } else {
    if (text.size() < 12) Reject("too short: " + text);
    d = {Digits(text, 0, 4), Digits(text, 4, 2), Digits(text, 6, 2)};
  }
  Check(d, text);
  return d;
}

int ToHour(const std::string& text) {
  return text.find('/') != std::string::npos ? Digits(text, 11, 2) : Digits(text, 8, 2);
}

}  // namespace

std::vector<std::string> DataConverter::SplitText(const std::string& text, const std::string& separator) {
  if (text.empty() || separator.empty()) throw std::invalid_argument("split:empty string");
  std::vector<std::string> pieces;
  std::size_t at = 0;
  for (std::size_t next; (next = text.find(separator, at)) != std::string::npos; at = next + separator.size())
    pieces.push_back(text.substr(at, next - at));
  pieces.push_back(text.substr(at));
  return pieces;
}

int DataConverter::DaysBetween(const std::string& fromDate, const std::string& toDate) {
  if (fromDate.empty() || toDate.empty()) return 0;
  Date from;
  if (fromDate.find('/') != std::string::npos) {
    std::vector<std::string> pieces = SplitText(fromDate, "/");
    if (pieces.size() < 3) return 0;
    from = {FieldNumber(pieces[0]), FieldNumber(pieces[1]), FieldNumber(pieces[2])};
  } else {
    from = {Digits(fromDate, 0, 4), Digits(fromDate, 4, 2), Digits(fromDate, 6, 2)};
  }
  Check(from, fromDate);
  return static_cast<int>(DayNumber(ToDate(toDate)) - DayNumber(from));
}

int DataConverter::HoursBetween(const std::string& fromDate, const std::string& fromTime,
                                const std::string& toDateTime) {
  if (fromTime.empty()) Reject("no time");
  const int fromHour = FieldNumber(fromTime.substr(0, fromTime.find(':')));
  if (fromHour < 0 || fromHour > 24) Reject("impossible: " + fromTime);
  const long long hours = static_cast<long long>(DaysBetween(fromDate, toDateTime)) * 24 + ToHour(toDateTime) - fromHour;
  return static_cast<int>(std::clamp<long long>(hours, INT_MIN, INT_MAX));
}

char* DataConverter::TextToHex(const char* text) {
  const std::size_t n = text ? std::strlen(text) : 0;
  char* out = new char[2 * n + 1];
  for (std::size_t i = 0; i < n; ++i) std::snprintf(out + 2 * i, 3, "%02X", static_cast<unsigned char>(text[i]));
  out[2 * n] = '\0';
  return out;
}
