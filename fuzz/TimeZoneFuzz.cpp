// The service's time-zone answer and the clock rules the client applies to it after an
// upload: the answer taken by the one rule of the clock steps, the service's time as a
// wall clock, the PC's zone against the account's, the device's clock texts against it,
// how far apart they are (the band and the notice) and how the change lies against the
// pedometer day, and the clock texts written back to the device. The input is the
// answer, then (after zero bytes) the device's date and time texts.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>

#include "ClockSyncRules.h"
#include "FuzzInput.h"
#include "FuzzScratch.h"
#include "Payload.h"
#include "PedometerPayloads.h"

namespace {

// The rules' answers are used, so none of their calls is left out of the build.
volatile int g_sink = 0;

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
  const bool offered = OffersTimeZoneSettings(pcZone, zone.timezone, in.pick & 0x20 ? "PEDO" : "SPHY");
  if (offered && (pcZone == zone.timezone || !(in.pick & 0x20)))
    fuzz::Fail("the zone settings offered where the zones agree, or without a pedometer");
  g_sink = offered;

  // The answer as the clock steps take it: usable only with code 0 and a calendar time.
  long long seconds = -1;
  std::string serviceText;
  std::time_t service = 0;
  const TimeAnswer answer = ReadTimeAnswer(code, zone.nowdate, &seconds, &serviceText, &service);
  if (code != 0 && answer != TimeAnswer::Refused) fuzz::Fail("an answer with another code taken");
  g_sink = static_cast<int>(answer);
  if (answer != TimeAnswer::Usable) return 0;
  std::string again;
  if (!ServiceTimeText(std::to_string(seconds).c_str(), again) || again != serviceText)
    fuzz::Fail("the answer's seconds and text name two moments", serviceText);
  std::time_t read = 0;
  if (!ReadServiceClock(serviceText, &read) || read != service) fuzz::Fail("the service's clock does not read back");

  // The clock texts written to a device read back as the same moment.
  char date[64], time[64];
  ServiceClockTexts(seconds, 0, date, sizeof date, time, sizeof time);
  std::time_t written = 0;
  if (!ReadWallClock(date, time, &written) || written != service) fuzz::Fail("the device's clock texts do not read back");

  std::time_t device = 0;
  if (!ReadWallClock(parts[1].c_str(), parts[2].c_str(), &device)) return 0;
  const long long span = std::llabs(static_cast<long long>(device) - static_cast<long long>(service));
  // A larger difference never falls in a lower band, nor is it told less.
  const ClockBand band = ClockBandOf(span, zone.smallsplitMills, zone.splitMills);
  if (span < std::numeric_limits<long long>::max() &&
      static_cast<int>(ClockBandOf(span + 1, zone.smallsplitMills, zone.splitMills)) < static_cast<int>(band))
    fuzz::Fail("a larger clock difference in a lower band");
  const bool told = TellsClockAdjusted(in.pick & 0x40, span);
  if (told && !(in.pick & 0x40)) fuzz::Fail("a clock change told without the notice flag");
  g_sink = static_cast<int>(band) + told;
  const int change = ClassifyClockChange(device, service);
  if (change < 0 || change > 2) fuzz::Fail("a clock change outside its three kinds");
  if (CrossesTwoOClock(device, service) != (change == 2)) fuzz::Fail("the two readings of a day change disagree");
  return 0;
}
