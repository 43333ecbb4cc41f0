/*
 * Makes series of glucose and weight records, packs them into short-frame downloads and hooks them
 * into a HealthDevice as extra orders. A fill function runs the whole path for one kind of device:
 * model text, clock, series, install. The handlers own their data through a shared pointer, so it
 * outlives the call that installed them, and they return empty bytes for orders they do not know.
 */
#include "HealthRecordSets.h"

#include <ctime>
#include <memory>

#include "HealthSerialDevice.h"
#include "ShortFrame.h"

namespace sim {
namespace {
// Sends the lowest `bytes` bytes, highest first: 0x110 in two bytes is 01 10.
void PutBigEndian(Bytes& out, std::int64_t v, int bytes) {
  for (int shift = 8 * (bytes - 1); shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}
}  // namespace

std::vector<GlucoseRecord> GlucoseSeries(int count) {
  std::vector<GlucoseRecord> out;
  const std::int64_t start = ChinaSeconds(2023, 11, 16, 16, 10, 16);
  // Three hours apart plus a second more each time, so the seconds field varies too.
  for (int i = 0; i < count; ++i)
    out.push_back({start + static_cast<std::int64_t>(i) * 3 * 3600 + i % 60, i % 5 == 0 ? 0x110 : 40 + i % 200,
                   i % 3 == 2 ? 3 : i % 2});
  return out;
}

std::vector<WeightRecord> WeightSeries(int count, int user) {
  std::vector<WeightRecord> out;
  // Each user is shifted by ten minutes, user 1 to 07:26 and user 2 to 07:36, so their records
  // never share a time.
  const std::int64_t start = ChinaSeconds(2024, 2, 16, 7, 16, 0) + user * 600;
  for (int i = 0; i < count; ++i) {
    WeightRecord r;
    r.seconds = start + static_cast<std::int64_t>(i) * 86400;
    r.tag = user;
    r.weight = 600 + user * 50 + i % 40;  // 0x290..: some with 0x10 in the low byte
    r.age = 20 + user * 5;
    r.height = 150 + user * 8;
    r.sex = user % 2;
    r.bmi = 210 + i % 30;
    r.bmr = 1400 + i;
    r.extra = i % 7;
    out.push_back(r);
  }
  return out;
}

Bytes GlucoseDownload(const std::vector<GlucoseRecord>& records) {
  // The count, then the records from frame byte 16. Made at its size: gcc 12 at -O3 warns
  // falsely about growing a vector of two bytes.
  Bytes payload(12, 0);
  // Counts records, not bytes: 40 records give 00 28. Each one below takes 4 + 1 + 2 + 1 + 5 = 13
  // bytes.
  payload[0] = static_cast<std::uint8_t>(records.size() >> 8);
  payload[1] = static_cast<std::uint8_t>(records.size());
  for (const GlucoseRecord& r : records) {
    PutBigEndian(payload, r.seconds, 4);
    payload.push_back(0);
    PutBigEndian(payload, r.value, 2);
    payload.push_back(static_cast<std::uint8_t>(r.meal));
    payload.insert(payload.end(), 5, 0);
  }
  return ShortFrame(0x80, payload);
}

Bytes WeightDownload(const std::vector<WeightRecord>& records) {
  // The records' byte count, then the records from frame byte 8.
  Bytes payload(4, 0);
  // The 16 must match the bytes pushed per record below. Twelve records are 192 bytes, sent as 00
  // C0; twenty are 320, sent as 01 40.
  payload[0] = static_cast<std::uint8_t>(records.size() * 16 >> 8);
  payload[1] = static_cast<std::uint8_t>(records.size() * 16);
  for (const WeightRecord& r : records) {
    PutBigEndian(payload, r.seconds, 4);
    payload.push_back(static_cast<std::uint8_t>(r.tag));
    PutBigEndian(payload, r.weight, 2);
    for (int b : {r.age, r.height, r.sex}) payload.push_back(static_cast<std::uint8_t>(b));
    PutBigEndian(payload, r.bmi, 2);
    PutBigEndian(payload, r.bmr, 2);
    payload.push_back(static_cast<std::uint8_t>(r.extra));
    payload.push_back(0);
  }
  return ShortFrame(0x81, payload);
}

void InstallGlucoseRecords(HealthDevice& device, std::vector<GlucoseRecord> records) {
  // Encoded once, at install time; later orders get copies of the same bytes.
  auto held = std::make_shared<const Bytes>(GlucoseDownload(records));
  device.SetExtraOrders([held](const Bytes& order) -> Bytes {
    // Byte 2 is the payload length, so a whole order has at least 4 + 2 bytes. What the payload
    // asks for is not looked at: the full set is sent.
    if (order.size() >= 6 && order[1] == 0x80 && order[2] == 0x02) return *held;
    return {};
  });
}

void InstallWeightRecords(HealthDevice& device, std::vector<std::vector<WeightRecord>> users) {
  // Exactly four slots, so that user numbers 1 to 4 can index them unchecked later. Missing users
  // get an empty list and any beyond the fourth are dropped.
  users.resize(4);
  auto held = std::make_shared<const std::vector<std::vector<WeightRecord>>>(std::move(users));
  device.SetExtraOrders([held](const Bytes& order) -> Bytes {
    if (order.size() < 5 || order[2] != 0x01 || order[3] < 1 || order[3] > 4) return {};
    // Encoded anew for each order. A user without records gets a download whose byte count is 0.
    if (order[1] == 0x81) return WeightDownload((*held)[order[3] - 1]);
    if (order[1] == 0x80) return ShortFrame(0x80, {order[3]});
    return {};
  });
}

void FillScale(HealthDevice& device) {
  device.SetModel("HN302");
  device.SetClock(static_cast<std::int64_t>(std::time(nullptr)));
  // Users 3 and 4 stay empty, which lets a client meet that case as well.
  InstallWeightRecords(device, {WeightSeries(12, 1), WeightSeries(7, 2), {}, {}});
}

void FillGlucoseMeter(HealthDevice& device) {
  device.SetModel("LN852");
  device.SetClock(static_cast<std::int64_t>(std::time(nullptr)));
  // Forty records make 12 + 40 * 13 = 532 payload bytes, far more than one HID report holds, so
  // this download is sent in several.
  InstallGlucoseRecords(device, GlucoseSeries(40));
}

}  // namespace sim
