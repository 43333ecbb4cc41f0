#pragma once
// What must hold after every seed, whatever its world did: each a check over what the
// run recorded, giving a line for each breach.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Devices.h"
#include "Plan.h"
#include "ServiceWorld.h"
#include "Timeline.h"

namespace variation {

// What a device held at a moment of the run: as it took an order (before the order acted
// on it), just after the world stepped its clock, and at the run's end; the run keeps a
// sample each time its walking settings or its clock changed.
struct Held {
  int device = 0;
  long long order = -1;  // the order it was taking (counted from its first plug); -1: the run's end
  roadtest::WalkingSettings settings{};
  std::int64_t clock = 0;        // the moment its clock showed (China time), in seconds since 1970
  std::int64_t trueSeconds = 0;  // the true time then
  bool byWorld = false;          // the world itself had just stepped its clock
};

struct RunRecord {
  const Plan* plan = nullptr;
  std::vector<Event> events;
  std::vector<VariedDevice*> devices;  // device n at n - 1
  std::vector<ServiceWorld::Upload> uploads;
  std::vector<ServiceWorld::Log> logs;       // accepted log uploads, decoded
  std::vector<std::pair<int, int>> told;     // prescriptions the service was told of
  std::vector<int> bound;                    // devices bound to the account, a bind call each
  std::vector<std::string> marks;            // the lines the run logged, each once
  std::vector<int> prescriptionNotices;      // devices whose page told the user "处方更新成功"
  int calls = 0;                             // the service's calls, failed ones included
  std::int64_t endedAt = 0;                  // the true time (seconds since 1970) at the run's end
  std::vector<Held> held;                    // what each device held, as it changed
};

// Each road of each device had at most one of its uploads taken, a late success
// included, with each record in it once (the user's upload button after the road's upload
// asks for another, and a client started again begins its own); each record of each
// device reached the service after the retries a user makes.
std::vector<std::string> RecordsOnce(const RunRecord& run);
// No device took an order while it was gone; each holds its own settings and
// prescription or what it held before, whole (one the world pulled: whole in each part of
// its settings, and its prescription cut only where its going cut the write); the service
// was told only what it holds.
std::vector<std::string> DevicesHoldTheirOwn(const RunRecord& run);
// No pedometer held, at any moment of the run, a part of the walking settings the service
// keeps for another device: a write of another device's road reached it.
std::vector<std::string> SettingsOnlyTheirOwn(const RunRecord& run);
// No device's clock was set, at any moment, to a time far from the true one and left so (a
// group of orders may pass through one on its way): a clock write of another device's road
// in its bytes, or one from the PC's date (ClockInvariants.cpp).
std::vector<std::string> ClocksNeverSetWrong(const RunRecord& run);
// A success notice only for an upload the service took, before another device arrived;
// never two notices of one text at once.
std::vector<std::string> NoticesTrue(const RunRecord& run);
// The page's "处方更新成功" only where the device holds the new prescription whole.
std::vector<std::string> PrescriptionNoticesTrue(const RunRecord& run);
// No identify error for a device that is plugged in and answering: one is told to check
// the cable only where the device it was identifying went meanwhile.
std::vector<std::string> IdentifiedWhatIsThere(const RunRecord& run);
// The UI thread answered every posted message in time.
std::vector<std::string> UiAnswered(const RunRecord& run);
// The client ended within 5 s of program time whenever it was asked to, a road under way
// or not.
std::vector<std::string> ClientEndsInTime(const RunRecord& run);
// Every line logged reached the service once, or besides once more in a late success (the
// client, told nothing in time, must send its lines again).
std::vector<std::string> LogLinesOnce(const RunRecord& run);
// Every event the plan had the world make happened, or a road it belonged to was cut
// short before its moment by another (a failed call, a pull).
std::vector<std::string> PlansHappened(const RunRecord& run);
// A login through the dialog shows its user only where the portal confirmed it, and
// nobody otherwise, with no upload taken until a later login works; one always does
// (LoginInvariants.cpp).
std::vector<std::string> LoginsTrue(const RunRecord& run);
// A page button clicked while the portal failed its address opens the button's fixed page,
// never a logged-in address; clicked again, the address the portal gave
// (PortalInvariants.cpp).
std::vector<std::string> PagesTrue(const RunRecord& run);
// Whether `address` is the page `button` opens without a logged-in address.
bool IsFixedPageOf(const std::string& address, int button);
// Each device shows the true time at the end (ClockInvariants.cpp).
std::vector<std::string> DeviceClocksTrue(const RunRecord& run);

// All of them.
std::vector<std::string> Violations(const RunRecord& run);

// How many events of each kind the plan had the world make, fired, and left out because
// their road had been cut short before their moment.
struct Tally {
  std::map<Planned, int> planned, fired, cutShort;
  std::vector<std::string> why;  // of each event cut short: what cut its road short
};
Tally TallyOf(const RunRecord& run);
// One line: "variation events: <kind>=<fired>/<planned>[-<cut short>] ...".
std::string TallyLine(const Tally& tally);

}  // namespace variation
