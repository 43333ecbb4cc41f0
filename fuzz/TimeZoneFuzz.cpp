// The service's time-zone answer and the clock rules the client applies to it after an
// upload: the service's time as a wall clock, the PC's zone against the account's, the
// device's clock texts against it, how far apart they are and how the change lies
// against the pedometer day, and the clock texts written back to the device. The input
// is the answer, then (after zero bytes) the device's date and time texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "ClockSyncRules.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "Payload.h"
#include "PedometerPayloads.h"

namespace {

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::ScratchRoot();
  // Wall clocks read back exactly only in a zone without daylight saving.
  setenv("TZ", "UTC", 1);
  tzset();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const fuzz::Input in(data, size);
  const std::vector<std::string> parts = in.Fields('\0', 2);
  CTimeZoneData zone{};
  char message[zolvi::kMessageCapacity] = {};
  int code = -1;
  TimeZoneDeSerialization(zolvi::AnswerToWide(parts[0].c_str()), zone, message, code);
  fuzz::ExpectTerminated(zone.isAlert);
  fuzz::ExpectTerminated(zone.nowdate);
  fuzz::ExpectTerminated(message);

  const int pcZone = static_cast<int>(in.pick % 32) - 16;
  OffersTimeZoneSettings(pcZone, zone.timezone, in.pick & 0x20 ? "PEDO" : "SPHY");

  std::string serviceText;
  std::time_t service = 0;
  if (!ServiceTimeText(zone.nowdate, serviceText) || !ReadServiceClock(serviceText, &service)) return 0;

  // The clock texts written to a device read back as the same moment.
  char date[64], time[64];
  DeviceClockTexts(service, date, sizeof date, time, sizeof time);
  std::time_t again = 0;
  if (!ReadWallClock(date, time, &again) || again != service) fuzz::Fail("the device's clock texts do not read back");

  std::time_t device = 0;
  if (!ReadWallClock(parts[1].c_str(), parts[2].c_str(), &device)) return 0;
  const long long span = std::llabs(static_cast<long long>(device) - static_cast<long long>(service));
  ClockBandOf(span, zone.smallsplitMills, zone.splitMills);
  TellsClockAdjusted(in.pick & 0x40, span);
  const int change = ClassifyClockChange(device, service);
  if (change < 0 || change > 2) fuzz::Fail("a clock change outside its three kinds");
  if (CrossesTwoOClock(device, service) != (change == 2)) fuzz::Fail("the two readings of a day change disagree");
  return 0;
}
