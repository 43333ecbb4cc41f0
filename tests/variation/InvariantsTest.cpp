// What must hold, read from timelines made by hand: each check fires where its fault shows
// and keeps still where the world, not the client, made the run look odd.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FirmwareCheck.h"
#include "FirmwarePull.h"
#include "Invariants.h"

namespace variation {
namespace {

using E = Event;

// A pedometer whose state a case sets: what it holds, whether its prescription is whole,
// the orders it took, the records it must have uploaded.
class HeldDevice : public VariedDevice {
 public:
  // The baseline is taken in this constructor and not in the base one, because the two fields
  // below do not exist yet while the base is built. KeepBefore comes last, after both are set, so
  // a fresh device counts as holding what it had: the "as it was" case below changes nothing and
  // expects no breach. A default added after that call would not belong to the baseline.
  HeldDevice(Route route, int identity) : VariedDevice(route, identity) {
    settings = {60, 70, 8, 6, 8, 2000, 18, 20, 3000};
    prescription = Prescribed(7);
    KeepBefore();
  }
  // Makes a prescription of 46 bytes whose first two carry its number, high byte first, the rest
  // being filler. Number 41 gives 0x00, 0x29, and PrescriptionNumber reads it back as 0 << 8 | 41.
  // The number must fit 16 bits, as higher ones are cut off by the casts.
  static std::vector<std::uint8_t> Prescribed(int number) {
    std::vector<std::uint8_t> bytes(46, 0x11);
    bytes[0] = static_cast<std::uint8_t>(number >> 8);
    bytes[1] = static_cast<std::uint8_t>(number);
    return bytes;
  }

  // The current state, which a case overwrites directly. It starts out equal to the baseline, so a
  // case has to change just the fields its breach is about.
  roadtest::WalkingSettings settings;
  std::vector<std::uint8_t> prescription;
  // Stands apart from the bytes: a case marks a prescription as cut by clearing this flag, without
  // shortening or altering `prescription`.
  bool whole = true;
  // The device's order count at the end of the run, set against the counts the events carry in
  // their last field. It matters where the device is gone at the end: pulled at 10 with 13 here
  // gives 2 orders too many, since the one it was taking as it went is allowed.
  std::size_t orders = 0;
  std::int64_t clock = 0;  // the run ends at 0 unless a case says otherwise
  // What the upload check demands as a minimum. An upload may carry more, such as the "hours of
  // 20240102" entry in the uploads below, which is not listed here and gives no breach.
  std::set<std::string> records = {"day 20240101", "day 20240102"};

  // The checks read a finished record, so binding, plugging, pulling and tapping have nothing to
  // do here. They are defined because the base class asks for them, and the getters below just
  // hand out the fields a case set.
  Json::Value BindAnswer() override { return {}; }
  bool Plug() override { return true; }
  void Pull() override {}
  void SetTap(sim::OrderTap::Tap) override {}
  std::int64_t ClockSeconds() override { return clock; }
  void SetClockSeconds(std::int64_t seconds) override { clock = seconds; }
  roadtest::WalkingSettings Settings() override { return settings; }
  std::vector<std::uint8_t> Prescription() override { return prescription; }
  bool PrescriptionWhole() override { return whole; }
  // The shift binds tighter than the `|`, and both bytes are widened to int first, so no bits are
  // lost. It needs at least two bytes: a case that empties `prescription` must not let a check ask
  // for its number.
  int PrescriptionNumber() override { return prescription[0] << 8 | prescription[1]; }
  bool PrescriptionPart(int, const std::vector<std::uint8_t>&) override { return false; }
  std::set<std::string> RecordsToUpload() override { return records; }
  std::size_t Orders() override { return orders; }
};

// Two serial pedometers, each plugged in for a visit of its own.
struct Recorded {
  // The record below points at this member, so a case changes the plan in place. Assigning a whole
  // new plan to it is fine too, as the tally tests do, because the address stays the same.
  Plan plan;
  // Owns the devices; the record holds plain pointers to the same objects. They live on the heap,
  // so those pointers stay good when this vector grows.
  std::vector<std::unique_ptr<HeldDevice>> devices;
  // Holds the address of `plan` in this very object, so a Recorded must stay where it was made:
  // after a move the record would still point into the old one. That is why the set-up functions
  // take it by reference.
  RunRecord record;

  Recorded() {
    // Visit n - 1 belongs to device n, the same numbering the record uses for its devices. Cases
    // reach the plan through visits[0] and visits[1] and the device through Device(1) and
    // Device(2), so a change to one index needs the other in step.
    plan.visits.resize(2);
    for (int n = 1; n <= 2; ++n) {
      devices.push_back(std::make_unique<HeldDevice>(Route::Serial, n));
      record.devices.push_back(devices.back().get());
    }
    record.plan = &plan;
  }
  // Counts from 1, as the events do. Only 1 and 2 exist; 0 would wrap round to a huge index when
  // cast, and nothing here checks for it.
  HeldDevice& Device(int n) { return *devices[static_cast<std::size_t>(n - 1)]; }
};

// How many lines of `found` say `text`.
int Saying(const std::vector<std::string>& found, const std::string& text) {
  // Looks for a part of a line, so a case may name just the telling words of a breach and leave
  // out counts or times. A line that holds the text twice still counts once.
  return static_cast<int>(std::count_if(found.begin(), found.end(),
                                        [&](const std::string& line) { return line.find(text) != std::string::npos; }));
}

// Puts a line break before each entry, so the list starts below the words "found:" in a failure
// message and an empty result adds nothing.
std::string Lines(const std::vector<std::string>& found) {
  std::string all;
  for (const std::string& line : found) all += "\n  " + line;
  return all;
}

// A case: what the run recorded (set up on a fresh run), and the breach it must give
// (none: nothing).
struct Case {
  // Shown in the trace of a failing expectation, which is the way to tell which entry of a long
  // table failed, since they all share one source line.
  const char* name;
  std::function<void(Recorded&)> setUp;
  // Not owned: the text must outlive the Check call. Literals do, and DrawnMustCome keeps its
  // built string in a local for the same reason. Null and an empty string differ: null demands
  // silence, while an empty text would be found in whatever line comes.
  const char* breach;
};

// Gives each case a new Recorded, so nothing one case sets leaks into the next. A case with a
// breach needs exactly one line holding its text and puts up with other lines beside it; a case
// without one needs no line at all. The expectations are not fatal, so a failing case does not
// hide those after it.
void Check(const std::vector<Case>& cases, std::vector<std::string> (*check)(const RunRecord&)) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Recorded run;
    c.setUp(run);
    const std::vector<std::string> found = check(run.record);
    if (c.breach)
      EXPECT_EQ(Saying(found, c.breach), 1) << "found:" << Lines(found);
    else
      EXPECT_TRUE(found.empty()) << "found:" << Lines(found);
  }
}

// Fills just the first two members and leaves the rest at their defaults, so uploads made here
// name no token of their own. The case about records under another login writes its upload out in
// full for that reason.
ServiceWorld::Upload Upload(int n, std::vector<std::string> records) { return {n, std::move(records)}; }

// Whether a plan draws a kind of its own stream for one of its visits.
using Draws = bool (*)(const Plan&);

// Device 2 of `route`, in a plan that `draws` for it: its first road, `events` between its
// plug and its rest.
std::function<void(Recorded&)> DrawnFor(Route route, Draws draws, std::vector<Event> events) {
  // The route is set before the seed search because the draw looks at the plan's visits. The
  // search then changes the seed alone, step by step, until `draws` says yes, so it ends only if
  // some seed draws the kind for these two visits; a predicate that cannot come true for the route
  // would hang the test here.
  return [route, draws, events = std::move(events)](Recorded& r) {
    r.plan.visits[1].route = route;
    while (!draws(r.plan)) ++r.plan.seed;
    // Plug, the case's events, then a rest after 300 orders. The order matters: an event counts as
    // cutting the road short when it lies between the two, so a case's events go in the middle.
    r.record.events = {{E::Plugged, 2}};
    r.record.events.insert(r.record.events.end(), events.begin(), events.end());
    r.record.events.push_back({E::Rest, 2, {}, 0, 300});
  };
}

// What such a plan draws must come, unless its road was cut short first (and `more`
// besides); the tally counts it.
void DrawnMustCome(Route route, Draws draws, Planned kind, std::vector<Case> more = {}) {
  // A Fired event carries the planned kind as a number in its last field, and that number, with
  // the device, ties it to the plan. The text is for readers and may be empty.
  const Event fired{E::Fired, 2, "", 0, static_cast<long long>(kind)};
  // A local and not a temporary, because the table below keeps a bare pointer into it. It must
  // also not be changed before Check returns.
  const std::string missed = std::string("device 2: the plan's ") + PlannedName(kind) + " did not happen";
  std::vector<Case> cases = {
      {"it came", DrawnFor(route, draws, {fired}), nullptr},
      {"it did not", DrawnFor(route, draws, {}), missed.c_str()},
      {"a failed call cut its road short", DrawnFor(route, draws, {{E::CallFailed, 0, "upload fails", 0, 4}}), nullptr}};
  // The extra cases run against the same check, after the three common ones. They usually call
  // DrawnFor themselves first and then change the plan it prepared.
  cases.insert(cases.end(), more.begin(), more.end());
  Check(cases, PlansHappened);
  Recorded tallied;
  // Builds the set-up function and calls it at once on a run of its own, since the tally is asked
  // directly and not through Check.
  DrawnFor(route, draws, {fired})(tallied);
  // One event planned and one fired gives "=1/1" after the kind's name, so this fails both when
  // the tally does not see the plan's draw and when it does not match the fired event to it.
  const std::string line = TallyLine(TallyOf(tallied.record));
  EXPECT_NE(line.find(std::string(PlannedName(kind)) + "=1/1"), std::string::npos) << line;
}

TEST(Invariants, EachRoadHasOneUploadTakenAndEveryRecordReachesTheService) {
  const std::vector<std::string> both = {"day 20240101", "day 20240102", "hours of 20240102"};
  // Keeps device 2 out of the way: it has no records to send, yet gets one empty upload in a road
  // of its own. Without that, the rule that something must reach the service would speak for
  // device 2 as well, and the cases that expect no breach would fail. The pushes come after the
  // assignments, which would otherwise wipe them.
  const auto uploaded = [](Recorded& run, std::vector<ServiceWorld::Upload> uploads, std::vector<Event> events) {
    run.record.uploads = std::move(uploads);
    run.record.events = std::move(events);
    run.Device(2).records.clear();
    run.record.uploads.push_back(Upload(2, {}));
    run.record.events.push_back({E::Plugged, 2});
    run.record.events.push_back({E::UploadAccepted, 2});
  };
  Check({
            {"one upload a road", [&](Recorded& r) { uploaded(r, {Upload(1, both)}, {{E::Plugged, 1}, {E::UploadAccepted, 1}}); },
             nullptr},
            {"a road's records sent again after they were taken",
             [&](Recorded& r) {
               // One plug and two accepted uploads: both fall in road 1, so the second is one too
               // many, even though its records are the same as the first's.
               uploaded(r, {Upload(1, both), Upload(1, both)},
                        {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::UploadAccepted, 1}});
             },
             "the service took 2 uploads of its road 1"},
            {"a late success, and the user's retry in a road of its own",
             [&](Recorded& r) {
               // The second plug starts road 2, so the two accepted uploads count as one each. The
               // same two uploads without the pull and plug between them are the breach in the
               // case above.
               uploaded(r, {Upload(1, both), Upload(1, both)},
                        {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Pulled, 1, kTakenOff}, {E::Plugged, 1},
                         {E::UploadAccepted, 1}});
             },
             nullptr},
            {"the user's upload button once the road's upload was taken",
             [&](Recorded& r) {
               // The press comes after the first accepted upload and so asks for a second; the
               // road may then have two.
               uploaded(r, {Upload(1, both), Upload(1, both)},
                        {{E::Plugged, 1}, {E::UploadAccepted, 1},
                         {E::Fired, 1, "", 0, static_cast<long long>(Planned::UploadPressed)}, {E::UploadAccepted, 1}});
             },
             nullptr},
            {"the user's upload button before the road's upload was taken",
             [&](Recorded& r) {
               // The same events with the press moved before the first upload. A press allows
               // another upload only once the road's own was taken, so here two accepted ones are
               // still one too many.
               uploaded(r, {Upload(1, both), Upload(1, both)},
                        {{E::Plugged, 1}, {E::Fired, 1, "", 0, static_cast<long long>(Planned::UploadPressed)},
                         {E::UploadAccepted, 1}, {E::UploadAccepted, 1}});
             },
             "the service took 2 uploads of its road 1"},
            {"the client ended after the upload and started again",
             [&](Recorded& r) {
               // The client's end stands in the same plug, so the device's road number does not
               // change; what allows the second upload is that the client started again owes one
               // of its own.
               uploaded(r, {Upload(1, both), Upload(1, both)},
                        {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::ClientEnded}, {E::UploadAccepted, 1}});
             },
             nullptr},
            {"a record twice in one upload",
             [&](Recorded& r) {
               // There is just one upload, so the count for the road is right. The repeat is found
               // by counting inside the upload: 20240102 stands in it twice.
               uploaded(r, {Upload(1, {"day 20240101", "day 20240102", "day 20240102"})},
                        {{E::Plugged, 1}, {E::UploadAccepted, 1}});
             },
             "day 20240102 came 2 times in one upload"},
            {"a record left out",
             [&](Recorded& r) { uploaded(r, {Upload(1, {"day 20240101"})}, {{E::Plugged, 1}, {E::UploadAccepted, 1}}); },
             "day 20240102 never reached the service"},
            {"nothing taken", [&](Recorded& r) { uploaded(r, {}, {{E::Plugged, 1}}); }, "no upload reached the service"},
        },
        RecordsOnce);
}

TEST(Invariants, DevicesHoldTheirOwnSettingsAndPrescriptionsWhole) {
  const roadtest::WalkingSettings service = ServiceWorld::PeriodsFor(1);
  // The service's weight, stride and goal, the periods the device had: a write cut between
  // its two orders.
  const auto halfWritten = [service](Recorded& r) {
    // Changes three fields and leaves the walking periods at what the constructor gave, so each of
    // the two parts is whole but they come from different sources. The cases below use this one
    // state twice and differ only in how the device went.
    r.Device(1).settings.weight = service.weight;
    r.Device(1).settings.stride = service.stride;
    r.Device(1).settings.goalThousands = service.goalThousands;
  };
  // The third field of a Pulled event says how the device went, and the check decides by it what
  // it forgives. A device taken off by the user had its road finished, so it gets no allowance;
  // the other two texts stand for a device that went in the middle of things.
  const auto went = [](const char* how) {
    return [how](Recorded& r) { r.record.events = {{E::Plugged, 1}, {E::Pulled, 1, how}}; };
  };
  Check({
            {"as it was", [](Recorded&) {}, nullptr},
            {"the service's settings", [&](Recorded& r) { r.Device(1).settings = service; }, nullptr},
            {"another device's settings", [](Recorded& r) { r.Device(1).settings = ServiceWorld::PeriodsFor(2); },
             "holds walking settings device 2's"},
            {"a write cut, the device taken off once its road rested",
             [&](Recorded& r) {
               // No pull interrupted the write here, so settings half old and half new are a
               // breach, although each half taken alone would be fine.
               halfWritten(r);
               went(kTakenOff)(r);
             },
             "holds walking settings neither its own nor the service's"},
            {"a write cut by the world's pull", [&](Recorded& r) {
               // The same half-written settings with the world's pull are accepted, since the pull
               // may fall between the two orders of the write.
               halfWritten(r);
               went(kPulled)(r);
             },
             nullptr},
            {"a part of neither, the device pulled",
             [&](Recorded& r) {
               // 1234 comes from neither the device's old periods nor the service's, so one part
               // of the settings is itself mixed. A pull excuses a missing part, not a part that
               // is wrong inside.
               r.Device(1).settings.morningGoal = 1234;
               went(kPulled)(r);
             },
             "holds walking periods neither"},
            {"a prescription cut, the device taken off",
             [&](Recorded& r) {
               r.Device(1).whole = false;
               went(kTakenOff)(r);
             },
             "its prescription was cut between the orders of a write"},
            {"a prescription cut, pulled between writes",
             [&](Recorded& r) {
               // A pull alone does not excuse a cut prescription. The event must say that the
               // going itself cut the write, as in the next case; otherwise the cut was there
               // before the device went.
               r.Device(1).whole = false;
               went(kPulled)(r);
             },
             "its prescription was cut between the orders of a write"},
            {"a prescription cut by the pull", [&](Recorded& r) {
               r.Device(1).whole = false;
               went(kCutByItsGoing)(r);
             },
             nullptr},
            {"the new prescription", [](Recorded& r) {
               // The device's bytes and what the service was told change together. Leaving out the
               // first line gives the case further down, where the service was told 41 while the
               // device still holds 7.
               r.Device(1).prescription = HeldDevice::Prescribed(ServiceWorld::NextRecipe(1));
               r.record.told = {{1, ServiceWorld::NextRecipe(1)}};
             },
             nullptr},
            {"another's prescription", [](Recorded& r) { r.Device(1).prescription = HeldDevice::Prescribed(ServiceWorld::NextRecipe(2)); },
             "holds prescription 42, not one of its own"},
            {"the service told of one it does not hold", [](Recorded& r) { r.record.told = {{1, ServiceWorld::NextRecipe(1)}}; },
             "the service was told it holds prescription 41, it holds 7"},
            {"orders while gone",
             [](Recorded& r) {
               // The counts are 10 when it went and 14 when it came back: 14 - 10 = 4, less the
               // one it was taking as it went, leaves 3 orders with the device gone. The next case
               // has 11 - 10 = 1, just the one allowed.
               r.record.events = {{E::Plugged, 1, {}, 0, 0}, {E::Pulled, 1, kPulled, 0, 10}, {E::Plugged, 1, {}, 0, 14}};
             },
             "took 3 orders while it was gone"},
            {"the order it was taking as it went",
             [](Recorded& r) {
               r.record.events = {{E::Plugged, 1, {}, 0, 0}, {E::Pulled, 1, kPulled, 0, 10}, {E::Plugged, 1, {}, 0, 11}};
             },
             nullptr},
            {"orders after it left",
             [](Recorded& r) {
               // No second plug follows, so the check has to take the device's own count at the
               // end, 13, in place of an event's: 13 - 10 - 1 = 2.
               r.record.events = {{E::Plugged, 1, {}, 0, 0}, {E::Pulled, 1, kTakenOff, 0, 10}};
               r.Device(1).orders = 13;
             },
             "took 2 orders after it left"},
            {"orders after the user let it go",
             [](Recorded& r) {
               // The user's letting go allows one order more than a pull does: from 10 to 15 are 5
               // orders and the breach names 3, so two are let through. Setting the device's count
               // to 15, the same as at the pull, keeps the rule about orders after leaving quiet.
               r.record.events = {{E::Plugged, 1, {}, 0, 0}, {E::LetGo, 1, {}, 0, 10}, {E::Pulled, 1, kTakenOff, 0, 15}};
               r.Device(1).orders = 15;
             },
             "took 3 orders after the user's 断开设备"},
        },
        DevicesHoldTheirOwn);
}

// What device 1 held, order by order: another device's settings written into it are a fault
// whenever they show, though its own road writes its own over them later.
TEST(Invariants, NoDeviceHoldsAnotherDevicesSettingsAtAnyMoment) {
  const roadtest::WalkingSettings own = ServiceWorld::PeriodsFor(1);
  // Turns pairs of order and settings into samples of device 1. Both times are 0 in each, so the
  // clock plays no part. An order of -1 marks the sample at the run's end, which the breach then
  // words as "at the run's end" and not as an order.
  const auto held = [](std::vector<std::pair<long long, roadtest::WalkingSettings>> samples) {
    return [samples](Recorded& r) {
      for (const auto& [order, settings] : samples) r.record.held.push_back({1, order, settings, 0, 0, false});
    };
  };
  // Taken from a throwaway device, so the samples start from the very settings the constructor
  // gives and the first one cannot be mistaken for a write.
  const roadtest::WalkingSettings before = HeldDevice(Route::Serial, 1).settings;
  // What it had, but device 3's walking periods; device 2's weight, stride and goal, but its
  // own periods.
  roadtest::WalkingSettings periodsOfThree = ServiceWorld::PeriodsFor(3);
  // Puts the device's own weight, stride and goal back, so that only the periods are foreign and
  // the check must compare the two parts separately. The record has two devices, yet this case
  // names device 3 and a later one device 6: the check must compare with settings of devices that
  // were not part of the run.
  periodsOfThree.weight = before.weight;
  periodsOfThree.stride = before.stride;
  periodsOfThree.goalThousands = before.goalThousands;
  roadtest::WalkingSettings personalOfTwo = ServiceWorld::PeriodsFor(2);
  personalOfTwo.morningGoal = own.morningGoal;
  personalOfTwo.eveningGoal = own.eveningGoal;
  Check({
            {"what it had, then its own", held({{0, before}, {150, own}, {-1, own}}), nullptr},
            {"another's for a while, its own at the end", held({{0, before}, {40, ServiceWorld::PeriodsFor(2)}, {200, own}}),
             "device 1 held device 2's weight, stride and goal as it took its order 40"},
            {"another's periods at the run's end", held({{0, before}, {-1, periodsOfThree}}),
             "device 1 held device 3's walking periods at the run's end"},
            {"half another's, half its own", held({{0, before}, {60, personalOfTwo}, {61, own}}),
             "device 1 held device 2's weight, stride and goal as it took its order 60"},
            {"the other pedometer's in the adapter's reach", held({{0, before}, {30, ServiceWorld::PeriodsFor(6)}}),
             "device 1 held device 6's walking periods"},
        },
        SettingsOnlyTheirOwn);
}

// What device 1's clock showed, order by order: set far from the true time and left so is a
// fault whenever it shows; a group of orders passing through such a time, a step of the
// PC's program clock and the world's own step of the device's clock are not.
TEST(Invariants, NoDeviceClockIsSetWrongAtAnyMoment) {
  constexpr std::int64_t kTrue = 1709605230;  // 2024-03-05 10:20:30 China time
  // A sample shows the clock before its order acts, so a change first seen at order 12 was made by
  // order 11, and the breaches expected below are one lower than the sample: 12 gives 11, 50 gives
  // 49, 90 gives 89.
  struct Sample {
    long long order;
    std::int64_t clock;
    bool byWorld = false;
  };
  const auto clock = [](std::vector<Sample> samples) {
    return [samples](Recorded& r) {
      // The true time is the same in each sample, so the difference from it comes from the clock
      // value alone. The settings never change either, which leaves the clock as the one thing
      // that moves.
      for (const Sample& c : samples) r.record.held.push_back({1, c.order, HeldDevice(Route::Serial, 1).settings, c.clock, kTrue, c.byWorld});
    };
  };
  // Midnight at the start of 2000 in UTC, which is why the expected text reads 08:00:00: the
  // breach is written in China time, eight hours ahead.
  const std::int64_t year2000 = 946684800;
  // The first sample shows how the device was made, so 400 days off there is no setting. After it,
  // a wrong time that is gone one order later (20, then 21) is passed through, while one that
  // still stands when the next sample comes 40 orders later (50, then 90) was left so. A wrong
  // time from the world's own step is not held against an order.
  Check({
            {"made wrong, set right", clock({{0, kTrue - 400 * 86400}, {90, kTrue}}), nullptr},
            {"set to the year 2000 by another device's bytes", clock({{0, kTrue}, {12, year2000}, {-1, year2000}}),
             "device 1's clock was set to 2000-01-01 08:00:00 by its order 11"},
            {"set from the PC's date and right again later",
             clock({{0, kTrue - 400 * 86400}, {50, kTrue - 86400}, {90, kTrue}}),
             "device 1's clock was set to 2024-03-04 10:20:30 by its order 49, -1440 minutes from the true time"},
            {"its date first, its time an order later", clock({{0, kTrue - 400 * 86400}, {20, kTrue - 5 * 3600}, {21, kTrue}}),
             nullptr},
            {"the world's own step, then the client's", clock({{0, kTrue}, {10, kTrue - 3 * 86400, true}, {40, kTrue}}),
             nullptr},
            {"an hour's step of the PC's program clock", [&](Recorded& r) {
               // The clock lands 3500 s ahead, inside the 3600 s by which the plan steps the PC's
               // program clock, so the plan's step explains it. Both plan fields must be set; the
               // next case, 7200 s ahead without them, is a breach.
               clock({{0, kTrue - 400 * 86400}, {90, kTrue + 3500}})(r);
               r.plan.visits[0].clock = ClockKind::Pc;
               r.plan.visits[0].clockStepMs = 3600000;
             },
             nullptr},
            {"two hours off with no step of the PC's clock", clock({{0, kTrue - 400 * 86400}, {90, kTrue + 7200}}),
             "device 1's clock was set to 2024-03-05 12:20:30 by its order 89"},
        },
        ClocksNeverSetWrong);
}

TEST(Invariants, ASuccessNoticeOnlyForAnUploadOfTheRoadUnderWay) {
  const char* kUploaded = "数据上传成功！";
  // Replaces the whole timeline. In the notice events below, the fourth field numbers the notice,
  // so that a NoticeGone can say which one went: two notices with one text are told apart by it.
  const auto events = [](std::vector<Event> e) { return [e](Recorded& r) { r.record.events = e; }; };
  // The order of events decides. A notice needs an accepted upload after the latest arrival and
  // after the latest client end; the same three events with another arrival before the notice are
  // a breach. A client's end also takes its standing notices away, so the text may show again
  // without a NoticeGone, though it then needs an upload of the new client's.
  Check({
            {"its own upload", events({{E::Arrival}, {E::UploadAccepted, 1}, {E::NoticeShown, 0, kUploaded, 1}}), nullptr},
            {"the upload of a device that left before the next one's road",
             events({{E::Arrival}, {E::UploadAccepted, 1}, {E::Arrival}, {E::NoticeShown, 0, kUploaded, 1}}),
             "the success notice of a device that left shown during another device's road"},
            {"no upload taken", events({{E::Arrival}, {E::NoticeShown, 0, kUploaded, 1}}),
             "a success notice with no upload the service took"},
            {"two of one text at once",
             events({{E::NoticeShown, 0, "提示 A", 1}, {E::NoticeShown, 0, "提示 A", 2}}), "two notices \"提示 A\" at once"},
            {"one text again once the first went",
             events({{E::NoticeShown, 0, "提示 A", 1}, {E::NoticeGone, 0, {}, 1}, {E::NoticeShown, 0, "提示 A", 2}}), nullptr},
            {"one text again in a client started again",
             events({{E::Arrival}, {E::UploadAccepted, 1}, {E::NoticeShown, 0, kUploaded, 1}, {E::ClientEnded},
                     {E::UploadAccepted, 1}, {E::NoticeShown, 0, kUploaded, 2}}),
             nullptr},
            {"a client started again telling of the last one's upload",
             events({{E::Arrival}, {E::UploadAccepted, 1}, {E::ClientEnded}, {E::NoticeShown, 0, kUploaded, 1}}),
             "a success notice with no upload the service took"},
        },
        NoticesTrue);
}

TEST(Invariants, APrescriptionPageTellsSuccessOnlyForTheNewOneWhole) {
  // The two conditions fail one at a time: the new number with the write cut, then a whole
  // prescription that is still the old number 7. Either alone makes the page's message untrue.
  Check({
            {"whole", [](Recorded& r) {
               r.Device(1).prescription = HeldDevice::Prescribed(ServiceWorld::NextRecipe(1));
               r.record.prescriptionNotices = {1};
             },
             nullptr},
            {"cut", [](Recorded& r) {
               r.Device(1).prescription = HeldDevice::Prescribed(ServiceWorld::NextRecipe(1));
               r.Device(1).whole = false;
               r.record.prescriptionNotices = {1};
             },
             "the page said 处方更新成功"},
            {"the old one", [](Recorded& r) { r.record.prescriptionNotices = {1}; }, "the page said 处方更新成功"},
        },
        PrescriptionNoticesTrue);
}

TEST(Invariants, TheUiThreadTheClientsEndAndTheLogAreChecked) {
  Check({{"answered", [](Recorded&) {}, nullptr},
         {"late", [](Recorded& r) { r.record.events = {{E::ProbeLate, 0, "answered after 900 ms"}}; },
          "did not answer a posted message within 250 ms"}},
        UiAnswered);
  // The last field is the program time the end took, in milliseconds. 5000 still passes and 5250
  // does not, so the limit itself counts as in time.
  Check({{"ended at once", [](Recorded& r) { r.record.events = {{E::ClientEnded, 0, {}, 0, 0}}; }, nullptr},
         {"ended after a worker's five seconds", [](Recorded& r) { r.record.events = {{E::ClientEnded, 0, {}, 0, 5000}}; },
          nullptr},
         {"ended late", [](Recorded& r) { r.record.events = {{E::ClientEnded, 0, {}, 0, 5250}}; },
          "the client took 5250 ms of program time to end"}},
        ClientEndsInTime);
  // The marks end in a space so that "mark 1 " is not found inside a line for mark 10. The check
  // looks for a mark anywhere in the uploaded text, which is why a log may begin with other lines.
  Check({{"each once", [](Recorded& r) {
            r.record.marks = {"mark 1 ", "mark 2 "};
            r.record.logs = {{"a\nmark 1 x\n"}, {"mark 2 y\n"}};
          },
          nullptr},
         {"one never", [](Recorded& r) {
            r.record.marks = {"mark 1 ", "mark 2 "};
            r.record.logs = {{"mark 2 y\n"}};
          },
          "log line \"mark 1 \" reached the service 0 times"},
         {"one twice", [](Recorded& r) {
            r.record.marks = {"mark 1 "};
            r.record.logs = {{"mark 1 x\n"}, {"mark 1 x\n"}};
          },
          "reached the service 2 times"},
         {"once, and again after a late success", [](Recorded& r) {
            // The second member of a log says that its success came late. Such a copy allows one
            // more, because the client heard nothing and sends again; without the flag the same
            // two logs are the breach above.
            r.record.marks = {"mark 1 "};
            r.record.logs = {{"mark 1 x\n", true}, {"mark 1 x\n"}};
          },
          nullptr},
         {"only in a late success", [](Recorded& r) {
            // A late success still reached the service, so a line that came only that way is not
            // missing.
            r.record.marks = {"mark 1 "};
            r.record.logs = {{"mark 1 x\n", true}};
          },
          nullptr}},
        LogLinesOnce);
}

// The notice's parts joined by " | ", which is how the run's notices are written in these events.
// The check has to tell this notice from others by its text: the last case shows a different
// notice while the device is plugged in and expects silence.
const char kIdentifyError[] = "提示 | 请您检查以下问题后，点击重试:";

TEST(Invariants, AnIdentifyErrorIsAFaultOnlyWhileTheDeviceStaysAndAnswers) {
  // Whether the error is a breach turns on whose road it could belong to. If the earlier device
  // went before its upload was taken, the error may still be about that one, so its successor is
  // not blamed until an upload of its own shows it was read. An upload made before the client
  // ended does not count for the client started again. A device the user took off had finished, so
  // whatever is plugged next must be identified.
  const auto events = [](std::vector<Event> e) { return [e](Recorded& r) { r.record.events = e; }; };
  Check({
            {"plugged and answering", events({{E::Plugged, 1}, {E::NoticeShown, 0, kIdentifyError}}),
             "could not identify it while it was plugged in and answering"},
            {"pulled while identified", events({{E::Plugged, 1}, {E::Pulled, 1}, {E::NoticeShown, 0, kIdentifyError}}),
             nullptr},
            {"swapped after its upload",
             events({{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Pulled, 1}, {E::Plugged, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"swapped before its upload",
             events({{E::Plugged, 1}, {E::Pulled, 1, kPulled}, {E::Plugged, 2}, {E::NoticeShown, 0, kIdentifyError}}),
             nullptr},
            {"swapped before its upload, the new one read since",
             events({{E::Plugged, 1}, {E::Pulled, 1, kPulled}, {E::Plugged, 2}, {E::Arrival}, {E::UploadAccepted, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"plugged in again by the user once taken off",
             events({{E::Plugged, 1}, {E::Pulled, 1, kTakenOff}, {E::Plugged, 1}, {E::NoticeShown, 0, kIdentifyError}}),
             "device 1: the client could not identify it"},
            {"the next device plugged by the user",
             events({{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Pulled, 1}, {E::Arrival}, {E::Plugged, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"swapped after its upload, before a client started again took it",
             events({{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::ClientEnded}, {E::Pulled, 1, kPulled}, {E::Plugged, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             nullptr},
            {"swapped after its upload in a client started again",
             events({{E::Plugged, 1}, {E::ClientEnded}, {E::UploadAccepted, 1}, {E::Pulled, 1, kPulled}, {E::Plugged, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"plugged beside the one pulled before its upload",
             events({{E::Plugged, 1}, {E::Plugged, 2}, {E::Pulled, 1, kPulled}, {E::NoticeShown, 0, kIdentifyError}}),
             nullptr},
            {"plugged beside the one pulled before its upload, read since",
             events({{E::Plugged, 1}, {E::Plugged, 2}, {E::Pulled, 1, kPulled}, {E::UploadAccepted, 2},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"plugged beside the one taken off after its upload",
             events({{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Plugged, 2}, {E::Pulled, 1, kTakenOff},
                     {E::NoticeShown, 0, kIdentifyError}}),
             "device 2: the client could not identify it"},
            {"another notice", events({{E::Plugged, 1}, {E::NoticeShown, 0, "数据上传成功！"}}), nullptr},
        },
        IdentifiedWhatIsThere);
}

TEST(Invariants, WhatThePlanHadTheWorldDoHappened) {
  const auto pullAt = [](PullAt where, int order) {
    return [where, order](Recorded& r) {
      r.plan.visits[0].pull = where;
      r.plan.visits[0].pullOrder = order;
    };
  };
  // Always device 1, the one whose visit the cases below plan for. The text "done" is not what the
  // check goes by.
  const auto fired = [](Planned kind) { return Event{E::Fired, 1, "done", 0, static_cast<long long>(kind)}; };
  // The page closed before its write: the road rests after 195 orders.
  const auto clockStepAfterPageClose = [&](int order) {
    // The two calls below differ by one number against a road that rested after 195 orders: a step
    // planned at 196 lies past the shortened road and is excused, one at 190 lies inside it and
    // should have come. The quit and firmware cases replace events[2], the page close, so the
    // positions in this list matter to them.
    return [=](Recorded& r) {
      r.plan.visits[0].clock = ClockKind::Device;
      r.plan.visits[0].clockOrder = order;
      r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, fired(Planned::PageClose), {E::Rest, 1, {}, 0, 195}};
    };
  };
  Check({
            {"a pull that fired", [&](Recorded& r) {
               pullAt(PullAt::Reading, 40)(r);
               r.record.events = {{E::Plugged, 1}, fired(Planned::PullReading), {E::Pulled, 1, kPulled}, {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a pull past the road's end", [&](Recorded& r) {
               // A pull planned past the end of a full road counts as missing. Nothing in these
               // events shortened the road, so the plan itself asked for an order that does not
               // exist, and the breach names the 197 orders to show it.
               pullAt(PullAt::AfterUpload, 30)(r);
               r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::Rest, 1, {}, 0, 197}};
             },
             "device 1: the plan's pull-after-upload did not happen, and nothing cut its road short (it came to rest "
             "after 197 orders)"},
            {"a pull past a road its left-out clock write shortened", [&](Recorded& r) {
               // ClockLeftOut is what excuses the pull: the orders of the clock write never came,
               // so the road ended before the planned point. The time page's close alone does not
               // do it, as the case with that event but no ClockLeftOut shows.
               pullAt(PullAt::AfterUpload, 13)(r);
               r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::ClockLeftOut, 1},
                                  {E::WorldStep, 1, kTimePageClosed}, {E::Rest, 1, {}, 0, 236}};
             },
             nullptr},
            {"a pull past a road its left-out clock write shortened, the time page never shown", [&](Recorded& r) {
               pullAt(PullAt::AfterUpload, 12)(r);
               r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::ClockLeftOut, 1}, {E::Rest, 1, {}, 0, 764}};
             },
             nullptr},
            {"a time page closed with the clock written all the same excuses no pull", [&](Recorded& r) {
               pullAt(PullAt::AfterUpload, 13)(r);
               r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::WorldStep, 1, kTimePageClosed},
                                  {E::Rest, 1, {}, 0, 236}};
             },
             "the plan's pull-after-upload did not happen"},
            {"a clock step past a road the page closed before its write shortened", clockStepAfterPageClose(196),
             nullptr},
            {"a clock step inside that road", clockStepAfterPageClose(190),
             "device 1: the plan's clock-step did not happen"},
            {"a clock step after the user quit in the road", [&](Recorded& r) {
               // A quit ends the road wherever it stands, so it excuses even order 190, which the
               // page close did not.
               clockStepAfterPageClose(190)(r);
               r.record.events[2] = fired(Planned::Quit);
             },
             nullptr},
            {"a clock step past a road a firmware update ended", [&](Recorded& r) {
               clockStepAfterPageClose(196)(r);
               r.record.events[2] = {E::Firmware, 1, kFirmwareAccepted};
             },
             nullptr},
            {"a clock write left out in another device's road excuses no pull", [&](Recorded& r) {
               // The same events as the excused case but for the device number on ClockLeftOut: a
               // road is shortened only by what happened to its own device.
               pullAt(PullAt::AfterUpload, 13)(r);
               r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}, {E::ClockLeftOut, 2}, {E::Rest, 1, {}, 0, 236}};
             },
             "the plan's pull-after-upload did not happen"},
            {"a pull after a failed call ended the road", [&](Recorded& r) {
               pullAt(PullAt::AfterUpload, 3)(r);
               r.record.events = {{E::Plugged, 1}, {E::CallFailed, 0, "pcUploadData (call 2)", 0, 2}, {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a failed call after the road rested does not excuse it", [&](Recorded& r) {
               // The failed call comes after the rest, when the road had already ended without the
               // pull, so it cannot be the cause. Moving it before the rest would excuse the pull,
               // as in the case above.
               pullAt(PullAt::Reading, 3)(r);
               r.record.events = {{E::Plugged, 1}, {E::Rest, 1, {}, 0, 200}, {E::CallFailed, 0, "pcUploadData (call 9)", 0, 9}};
             },
             "the plan's pull-while-read did not happen"},
            {"a page close past the write's last order", [](Recorded& r) {
               r.plan.visits[0].newPrescription = true;
               r.plan.visits[0].pageCloseOrder = 2;
               r.record.events = {{E::Plugged, 1}, {E::Rest, 1, {}, 0, 200}};
             },
             "the plan's page-close did not happen"},
            {"a page close after the device was pulled", [&](Recorded& r) {
               r.plan.visits[0].newPrescription = true;
               r.plan.visits[0].pageCloseOrder = 2;
               pullAt(PullAt::Upload, 0)(r);
               r.record.events = {{E::Plugged, 1}, fired(Planned::PullUpload), {E::Pulled, 1, kPulled}, {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a page closed with the main window to the tray before its update", [&](Recorded& r) {
               // The prescription page goes away with the main window, so its missing notice is
               // excused. The next case keeps the tray close but plans a pull, which does not
               // depend on a window and must still come.
               r.plan.visits[0].newPrescription = true;
               r.plan.visits[0].trayCloseOrder = 150;
               r.record.events = {{E::Plugged, 1}, fired(Planned::TrayClose), {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a close to the tray excuses no pull of the device", [&](Recorded& r) {
               pullAt(PullAt::Reading, 160)(r);
               r.plan.visits[0].trayCloseOrder = 150;
               r.record.events = {{E::Plugged, 1}, fired(Planned::TrayClose), {E::Rest, 1, {}, 0, 200}};
             },
             "the plan's pull-while-read did not happen"},
            {"a close to the tray that never came", [](Recorded& r) {
               r.plan.visits[0].trayCloseOrder = 150;
               r.record.events = {{E::Plugged, 1}, {E::Rest, 1, {}, 0, 200}};
             },
             "the plan's close-to-tray did not happen"},
            {"a road that never began (a HID device plugged beside the adapter)", [&](Recorded& r) {
               // A rest after 0 orders means the client never began with this device, so nothing
               // planned for its road could come, and none of it is a breach.
               pullAt(PullAt::Reading, 3)(r);
               r.record.events = {{E::Plugged, 1}, {E::Rest, 1, {}, 0, 0}};
             },
             nullptr},
            {"a failing call the service never got", [](Recorded& r) {
               // Planned call failures are matched by the number of the call over the whole run,
               // not by device. Call 40 cannot fail in a run of 18 calls, and the breach gives
               // both numbers so that the plan's reach can be judged.
               r.plan.failures = {{40, Failure::Html500}};
               r.record.calls = 18;
             },
             "the service's call 40 was to fail; it got 18 calls"},
            {"a failing call that failed", [](Recorded& r) {
               r.plan.failures = {{4, Failure::Html500}};
               r.record.events = {{E::CallFailed, 0, "BindQuery (call 4)", 0, 4}};
             },
             nullptr},
        },
        PlansHappened);
}

// A device's clock is set from the service's time: one that shows the PC's date, set back
// or forward by its owner, is caught; one the world itself set wrong may stay so.
TEST(Invariants, DeviceClocksShowTheTrueTimeWhateverThePcDateSays) {
  constexpr std::int64_t kEnd = 1709605230;  // 2024-03-05 10:20:30 China time
  const auto clocks = [](std::int64_t first, std::int64_t second) {
    // Plans a PC date one day back for device 1 in each case, even those that pass. This proves
    // that the planned date step is no excuse for a device clock that is wrong, unlike the world's
    // own step of the device clock.
    return [first, second](Recorded& r) {
      r.record.endedAt = kEnd;
      r.Device(1).clock = first;
      r.Device(2).clock = second;
      r.plan.visits[0].dateOrder = 12;
      r.plan.visits[0].dateStepMs = -86400000;
    };
  };
  // Twenty minutes off passes and nine hours do not. In the second case the clock is 86400 - 3 =
  // 86397 s behind, which is 1439.95 minutes; dividing whole numbers drops the rest, hence -1439
  // and not -1440.
  Check({
            {"set from the service's time, or made at the run's start", clocks(kEnd - 5, kEnd - 20 * 60), nullptr},
            {"set from the PC's date a day back", clocks(kEnd - 86400 + 3, kEnd),
             "device 1 shows 2024-03-04 10:20:33 at the run's end, -1439 minutes from the true time 2024-03-05 "
             "10:20:30: its clock was set from the PC's date"},
            {"set from the PC's date in another zone", clocks(kEnd, kEnd - 9 * 3600), "device 2 shows 2024-03-05 01:20:30"},
            {"the world's own step of a device clock",
             [&](Recorded& r) {
               // Three days off and yet accepted, because the plan says the world steps this
               // device's own clock. The mark is set after `clocks`, which touches other fields of
               // the same visit.
               clocks(kEnd - 3 * 86400, kEnd)(r);
               r.plan.visits[0].clock = ClockKind::Device;
             },
             nullptr},
        },
        DeviceClocksTrue);
  const auto fired = [](Planned kind) { return Event{E::Fired, 1, "done", 0, static_cast<long long>(kind)}; };
  Check({
            {"a date set and a zone changed", [&](Recorded& r) {
               r.plan.visits[0].dateOrder = 12;
               r.plan.visits[0].zoneOrder = 30;
               r.record.events = {{E::Plugged, 1}, fired(Planned::DateSet), fired(Planned::ZoneChange), {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a zone change that never came", [&](Recorded& r) {
               r.plan.visits[0].dateOrder = 12;
               r.plan.visits[0].zoneOrder = 30;
               r.record.events = {{E::Plugged, 1}, fired(Planned::DateSet), {E::Rest, 1, {}, 0, 200}};
             },
             "the plan's zone-change did not happen"},
            {"a prescription page the time page took the window of", [&](Recorded& r) {
               // The page and its close are both planned and neither comes. The time page event
               // explains both, as it took the window; the zone change alone does not, which the
               // next case shows by leaving that event out.
               r.plan.visits[0].newPrescription = true;
               r.plan.visits[0].pageCloseOrder = 1;
               r.plan.visits[0].zoneOrder = 30;
               r.record.events = {{E::Plugged, 1}, fired(Planned::ZoneChange), {E::WorldStep, 1, kTimePageClosed},
                                  {E::Rest, 1, {}, 0, 200}};
             },
             nullptr},
            {"a zone changed with no time page shown excuses no prescription page", [&](Recorded& r) {
               r.plan.visits[0].newPrescription = true;
               r.plan.visits[0].zoneOrder = 30;
               r.record.events = {{E::Plugged, 1}, fired(Planned::ZoneChange), {E::Rest, 1, {}, 0, 200}};
             },
             "the plan's prescription-page did not happen"},
        },
        PlansHappened);
}

// A pull during a firmware update: what the client showed, and what the device did when
// plugged again, against where the world pulled it.
TEST(Invariants, AFirmwareUpdateCutShortIsShownFailedAndALaterOneIsWhole) {
  const auto f = [](const char* text, long long block = 0) { return Event{E::Firmware, 1, text, 0, block}; };
  // Its records taken, the offer accepted.
  const std::vector<Event> offered = {{E::Plugged, 1}, {E::UploadAccepted, 1}, f(kFirmwareOffered), f(kFirmwareAccepted)};
  // Plugged again, updated whole.
  const std::vector<Event> whole = {f(kFirmwareBack), f(kFirmwareAccepted), f(kFirmwareWhole), f(kFirmwareWrittenShown)};
  // Strings the parts together in order, so a case reads as offer, cut, then recovery, and leaving
  // out a part is how most of the breaches are made.
  const auto run = [&](std::vector<std::vector<Event>> parts) {
    return [parts = std::move(parts)](Recorded& r) {
      for (const auto& part : parts) r.record.events.insert(r.record.events.end(), part.begin(), part.end());
    };
  };
  // A cut update owes three things in order: it is shown failed, the device answers when plugged
  // in again, and a later update is shown written whole. A pull after the image was whole owes
  // none of them. So "written" after a pull at block 2049 with the whole image is right, while
  // after one at 2048 without it, it is a breach.
  Check({
            {"cut at a block, shown failed, plugged again and updated whole",
             run({offered, {f(kFirmwarePulled, 800), f(kFirmwareFailedShown)}, whole}), nullptr},
            {"cut just after the boot order", run({offered, {f(kFirmwarePulled, 384), f(kFirmwareFailedShown)}, whole}),
             nullptr},
            {"pulled once the image was whole, and shown written",
             run({offered, {f(kFirmwareWhole), f(kFirmwarePulled, 2049), f(kFirmwareWrittenShown)}}), nullptr},
            {"an update cut short shown written",
             run({offered, {f(kFirmwarePulled, 2048), f(kFirmwareWrittenShown), f(kFirmwareFailedShown)}, whole}),
             "the firmware shown written for an update cut short at block 2048"},
            {"written shown with part of the image missing", run({offered, {f(kFirmwareWrittenShown)}}),
             "the firmware shown written while the boot loader lacks part of it"},
            {"an update cut short never shown failed", run({offered, {f(kFirmwarePulled, 1000)}, whole}),
             "the update cut short at block 1000 was never shown to fail"},
            {"offered before its records were taken",
             run({{{E::Plugged, 1}, f(kFirmwareOffered), {E::UploadAccepted, 1}, f(kFirmwareAccepted)}, whole}),
             "firmware offered before the service took its records"},
            {"plugged again it does not answer",
             run({offered, {f(kFirmwarePulled, 900), f(kFirmwareFailedShown), f(kFirmwareNotBack)}, whole}),
             "plugged again after its update, it does not answer"},
            {"never back after the cut", run({offered, {f(kFirmwarePulled, 900), f(kFirmwareFailedShown)}}),
             "never answered again after its update was cut short"},
            {"no whole update after the cut",
             run({offered, {f(kFirmwarePulled, 900), f(kFirmwareFailedShown), f(kFirmwareBack)}}),
             "no whole update shown written after the one cut short"},
            {"the update after the cut cut short too",
             run({offered, {f(kFirmwarePulled, 900), f(kFirmwareFailedShown), f(kFirmwareBack), f(kFirmwareAccepted),
                            f(kFirmwarePulled, 1500), f(kFirmwareFailedShown)}}),
             "no whole update shown written after the one cut short"},
        },
        FirmwareUpdatesTrue);
  // The pull the plan draws for its RX442 of the new protocol.
  const Draws pulls = [](const Plan& plan) { return DrawFirmwarePull(plan).has_value(); };
  // Used by the two extra cases below, which need the same drawn plan but events of their own
  // between the plug and the rest.
  const auto drawn = [pulls](std::vector<Event> events) { return DrawnFor(Route::HidNew, pulls, std::move(events)); };
  const Event fired{E::Fired, 2, "", 0, static_cast<long long>(Planned::FirmwarePull)};
  DrawnMustCome(Route::HidNew, pulls, Planned::FirmwarePull,
        {// Accepting the update ends the steps after the upload: the prescription page and
         // the calls the plan had fail there never come.
         {"the page and the calls after an accepted update",
          [&](Recorded& r) {
            // With the update accepted, neither the prescription page nor the failing call 9 is
            // expected any more. The next case leaves out that one event and the missing page
            // becomes a breach again.
            drawn({fired, {E::Firmware, 2, kFirmwareAccepted}})(r);
            r.plan.visits[1].newPrescription = true;
            r.plan.failures = {{9, Failure::Html500}};
          },
          nullptr},
         {"the page without an accepted update",
          [&](Recorded& r) {
            drawn({fired})(r);
            r.plan.visits[1].newPrescription = true;
          },
          "device 2: the plan's prescription-page did not happen"}});
}

// A flash the user's exit came in is whole on the device once the client has ended; one a
// kill cut short is whole on it at the next start or later.
TEST(Invariants, AFlashUnderAnEndIsWholeAndOneAKillCutIsFinished) {
  const auto f = [](const char* text, long long block = 0) { return Event{E::Firmware, 1, text, 0, block}; };
  const std::vector<Event> begun = {{E::Plugged, 1},  {E::UploadAccepted, 1}, f(kCheckOffers),
                                    f(kFirmwareOffered), f(kFirmwareAccepted), f(kBootOrderTaken)};
  const auto run = [&](std::vector<Event> events) {
    // The function is mutable because it adds to its own copy of the opening events and then moves
    // that copy away. It can therefore be called once; a second call would start from whatever the
    // move left. Check calls each set-up once, which fits.
    return [events = begun, more = std::move(events)](Recorded& r) mutable {
      events.insert(events.end(), more.begin(), more.end());
      r.record.events = std::move(events);
    };
  };
  const Event ended{E::ClientEnded, 0, "", 0, 3000};
  // An exit and a kill are judged differently. After an exit the flash must already be whole when
  // the client ends, so a whole image later does not help. After a kill it may be finished at any
  // later time, but a whole image noted before the kill does not count, since it belongs to
  // something earlier.
  Check({{"the exit waited for the whole image", run({f(kFirmwareWhole), ended, f(kFlashWholeAtEnd, 900)}), nullptr},
         {"the exit cut the flash", run({ended, f(kFlashPartAtEnd, 900), f(kFirmwareWhole)}),
          "device 1: the client ended with its flash, under way at block 900 when the user ended it, not whole"},
         {"killed, finished at the next start",
          run({f(kFlashKilled, 700), f(kFirmwareFailedShown), ended, f(kFirmwareWhole)}), nullptr},
         {"killed, never finished", run({f(kFlashKilled, 700), f(kFirmwareFailedShown), ended}),
          "device 1: the flash killed at block 700 never ended whole on it"},
         {"whole before the kill only", run({f(kFirmwareWhole), f(kFlashKilled, 700), ended}),
          "device 1: the flash killed at block 700 never ended whole on it"}},
        FirmwareUpdatesTrue);
  // Each planned for the visit the plan puts in for it.
  for (const FlashEnd how : {FlashEnd::Exit, FlashEnd::Kill}) {
    const Planned kind = how == FlashEnd::Exit ? Planned::EndMidFlash : Planned::KillMidFlash;
    Recorded tallied;
    // Draws plan after plan until the last visit has the wanted ending. The test for an empty list
    // comes first because back() on one is undefined. The loop gets on only because the drawn plan
    // carries its seed, which the next round raises by one. Assigning to the plan in place keeps
    // the record's pointer right.
    while (tallied.plan.visits.empty() || tallied.plan.visits.back().flashEnd != how)
      tallied.plan = DrawPlan(++tallied.plan.seed);
    const int n = static_cast<int>(tallied.plan.visits.size());
    tallied.record.events = {{E::Plugged, n}, {E::Fired, n, "", 0, static_cast<long long>(kind)}};
    const std::string line = TallyLine(TallyOf(tallied.record));
    EXPECT_NE(line.find(std::string(PlannedName(kind)) + "=1/1"), std::string::npos) << line;
  }
}

// The firmware check the world failed: no offer, update or boot order comes of an answer
// that offered nothing, each end shown belongs to an update that began, and a good answer
// after the failed one is still offered, accepted and written.
TEST(Invariants, AFailedFirmwareCheckStartsNothingAndALaterOfferIsTaken) {
  const auto f = [](const char* text, long long value = 0, int device = 1) { return Event{E::Firmware, device, text, 0, value}; };
  // The event carries the kind of failure as a number, and the breaches put it in words: a SOAP
  // fault, an answer to another command, a garbled body. A case that changes the kind must change
  // the expected words too.
  const auto failed = [&](Failure failure) { return f(kCheckFailed, static_cast<long long>(failure)); };
  const auto code = [&](long long c, int device = 1) { return f(kUpdateCode, c, device); };
  // An offer taken and written whole.
  const auto takenBy = [&](int n) {
    // The full chain that a good answer leads to: checked, offered, accepted, started, boot order,
    // written by code, written shown. The breach cases break it off after one link or skip one,
    // and each missing link has its own message.
    return std::vector<Event>{f(kCheckOffers, 0, n),         f(kFirmwareOffered, 0, n), f(kFirmwareAccepted, 0, n),
                              code(kUpdateStartedCode, n),   f(kBootOrderTaken, 0, n),  code(kUpdateWrittenCode, n),
                              f(kFirmwareWrittenShown, 0, n)};
  };
  const std::vector<Event> taken = takenBy(1);
  // Device 1 an RX442 of the new protocol, device 2 a serial RX484 (-1: the plan fails no
  // check) or, where the plan fails device 1's check and has a good answer follow for
  // device `offerVisit` + 1, an RX442 of the new protocol.
  const auto run = [&](std::vector<std::vector<Event>> parts, int offerVisit = -1) {
    // Looks for a seed whose own draw fits the case. With -1 the plan must draw no failed check,
    // since a drawn one would also demand a good answer taken later and add breaches to cases that
    // expect none. With 0 or 1 the draw must fail device 1's check and have the good answer follow
    // for device 1 or device 2.
    return [parts = std::move(parts), offerVisit](Recorded& r) {
      // Set before the search: a check failure is drawn for devices that get firmware, so the
      // routes decide which draws are possible at all, and a search made first could settle on a
      // seed that no longer fits.
      r.plan.visits[0].route = Route::HidNew;
      if (offerVisit == 1) r.plan.visits[1].route = Route::HidNew;
      const auto wanted = [&] {
        const std::optional<FirmwareCheckFailure> check = DrawFirmwareCheckFailure(r.plan);
        return offerVisit < 0 ? !check : check && check->visit == 0 && check->offerVisit == offerVisit;
      };
      while (!wanted()) ++r.plan.seed;
      r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}};
      for (const auto& part : parts) r.record.events.insert(r.record.events.end(), part.begin(), part.end());
    };
  };
  // Two kinds of rule meet here. The first cases ask that nothing happens without its cause: no
  // offer after a failed or empty answer, no boot order without an offer, and one end shown for
  // each update started, so a second failure code after one start is a breach. The cases with 0 or
  // 1 ask the opposite, that a good answer is followed to the written image.
  Check({
            {"failed, then a good answer offered, taken and written", run({{failed(Failure::Garbled)}, taken}), nullptr},
            {"no newer firmware, nothing offered", run({{f(kCheckNothing)}}), nullptr},
            {"offered after a refusal", run({{failed(Failure::SoapFault), f(kFirmwareOffered)}}),
             "a firmware offer shown after its check failed with a SOAP fault"},
            {"offered after another call's answer", run({{failed(Failure::WrongBody), f(kFirmwareOffered)}}),
             "a firmware offer shown after its check failed with a 200 with another command's answer"},
            {"offered after no newer firmware", run({{f(kCheckNothing), f(kFirmwareOffered)}}),
             "a firmware offer shown after its check answered no newer firmware"},
            {"offered for another model", run({{f(kCheckOffers, 0, 2), f(kFirmwareOffered, 0, 2)}}),
             "device 2: a firmware offer shown for a device that is no RX442"},
            {"the boot order after a garbled answer", run({{failed(Failure::Garbled), f(kBootOrderTaken)}}),
             "took the boot order with no offer shown after its check failed with a 200 with a garbled body"},
            {"an update started from a failed answer", run({{failed(Failure::EmptyBody), code(kUpdateStartedCode)}}),
             "an update started with no offer accepted"},
            {"written shown for no update", run({{f(kCheckNothing), code(kUpdateWrittenCode)}}),
             "the client shows the firmware written for an update that never began"},
            {"failure shown for no update", run({{failed(Failure::Html500), code(kUpdateFailedCode)}}),
             "the client shows the firmware update failed for an update that never began"},
            {"an update shown failed once", run({{f(kCheckOffers), f(kFirmwareOffered), f(kFirmwareAccepted),
                                                 code(kUpdateStartedCode), code(kUpdateFailedCode)}}),
             nullptr},
            {"an update shown failed twice", run({{f(kCheckOffers), f(kFirmwareOffered), f(kFirmwareAccepted),
                                                  code(kUpdateStartedCode), code(kUpdateFailedCode), code(kUpdateFailedCode)}}),
             "the client shows the firmware update failed for an update that never began"},
            {"the plan's good answer taken", run({{failed(Failure::Dropped)}, taken}, 0), nullptr},
            {"the plan's good answer never offered", run({{failed(Failure::Dropped), f(kCheckOffers)}}, 0),
             "device 1: the good answer after the failed firmware check was never offered"},
            {"the plan's good answer offered, not taken",
             run({{failed(Failure::TooSlow), f(kCheckOffers), f(kFirmwareOffered)}}, 0), "offered but never accepted"},
            {"the plan's good answer taken, not written",
             run({{failed(Failure::TooSlow), f(kCheckOffers), f(kFirmwareOffered), f(kFirmwareAccepted),
                   code(kUpdateStartedCode), f(kBootOrderTaken), code(kUpdateFailedCode)}},
                 0),
             "accepted but never written"},
            {"a later device's first check offers, and it is taken", run({{failed(Failure::Html500)}, takenBy(2)}, 1),
             nullptr},
            {"a later device's good answer never offered", run({{failed(Failure::Html500), f(kCheckOffers, 0, 2)}}, 1),
             "device 2: the good answer after the failed firmware check was never offered"},
        },
        FirmwareChecksTrue);
  // The failed check the plan draws, here for an RX442 of the old protocol.
  DrawnMustCome(Route::HidOld, [](const Plan& plan) { return DrawFirmwareCheckFailure(plan).has_value(); },
                Planned::FirmwareCheckFails);
}

// An RX442 swapped for another during its firmware check or its update's download: no offer
// shows for it once it went, and the one plugged in its place takes no boot order, since
// it was offered nothing.
TEST(Invariants, ASwappedRx442IsOfferedNothingAndItsSuccessorTakesNoBootOrder) {
  const auto f = [](const char* text, int device = 1) { return Event{E::Firmware, device, text}; };
  const Event went{E::Pulled, 1, kPulled}, next{E::Plugged, 2};
  // Both devices can take firmware here, so the successor's boot order is a breach because nothing
  // was offered to it, not because of its model.
  const auto run = [](std::vector<Event> events) {
    return [events = std::move(events)](Recorded& r) {
      r.plan.visits[0].route = Route::HidNew;
      r.plan.visits[1].route = Route::HidNew;
      r.record.events = {{E::Plugged, 1}, {E::UploadAccepted, 1}};
      r.record.events.insert(r.record.events.end(), events.begin(), events.end());
    };
  };
  // An offer is judged by whether its device is there when it shows. The same offer after the same
  // pull passes once device 1 was plugged in again. An offer does not pass to the next device
  // either: device 2's boot order counts as one with no check behind it.
  Check({{"swapped during the check, offered nothing", run({f(kCheckOffers), went, next}), nullptr},
         {"swapped during the check, offered all the same", run({f(kCheckOffers), went, next, f(kFirmwareOffered)}),
          "device 1: a firmware offer shown after it went"},
         {"offered once plugged in again", run({f(kCheckOffers), went, {E::Plugged, 1}, f(kFirmwareOffered)}), nullptr},
         {"swapped during the download, the update refused",
          run({f(kCheckOffers), f(kFirmwareOffered), f(kFirmwareAccepted), went, next, f(kFirmwareFailedShown)}), nullptr},
         {"swapped during the download, the boot order to its successor",
          run({f(kCheckOffers), f(kFirmwareOffered), f(kFirmwareAccepted), went, next, f(kBootOrderTaken, 2)}),
          "device 2: took the boot order with no offer shown after no firmware check"}},
        FirmwareChecksTrue);
  // The swap the plan draws, planned for the RX442 it pulls.
  Recorded tallied;
  // The swapped device is the last but one, its successor being the last. The size is tested first
  // because size() - 2 has no sign and would wrap round for an empty list or one of a single
  // visit.
  const auto swapped = [](const Plan& plan) {
    return plan.visits.size() > 1 && plan.visits[plan.visits.size() - 2].firmwareSwap != SwapAt::None;
  };
  while (!swapped(tallied.plan)) tallied.plan = DrawPlan(++tallied.plan.seed);
  // Device numbers count from 1, so visits[size - 2] is device size - 1: with 4 visits, index 2 is
  // device 3.
  const int n = static_cast<int>(tallied.plan.visits.size()) - 1;
  tallied.record.events = {{E::Plugged, n}, {E::Fired, n, "", 0, static_cast<long long>(Planned::FirmwareSwap)}};
  const std::string line = TallyLine(TallyOf(tallied.record));
  EXPECT_NE(line.find("swap-mid-firmware=1/1"), std::string::npos) << line;
}

// Three kinds of count in one run: the pull that fired, a clock step planned twice of which one
// fired and one was cut short, and a kind never planned, which is still listed as 0/0.
TEST(Invariants, TheTallySaysWhatFiredOfWhatWasPlanned) {
  Recorded run;
  run.plan.visits[0].pull = PullAt::BindQuery;
  run.plan.visits[0].clock = ClockKind::Pc;
  run.plan.visits[1].clock = ClockKind::Device;
  run.record.events = {{E::Plugged, 1}, {E::Fired, 1, "", 0, static_cast<long long>(Planned::PullBindQuery)},
                       {E::Pulled, 1, kPulled}, {E::Rest, 1, {}, 0, 200}, {E::Plugged, 2},
                       {E::Fired, 2, "", 0, static_cast<long long>(Planned::ClockStep)}, {E::Rest, 2, {}, 0, 200}};
  // The texts looked for end in a space, so they pin the end of an entry: "1/1 " would not match
  // "1/1-1", where the last number counts what was cut short.
  const std::string line = TallyLine(TallyOf(run.record));
  EXPECT_NE(line.find("pull-at-bind-query=1/1 "), std::string::npos) << line;
  // Device 1's clock step was left out: its pull ended the road first.
  EXPECT_NE(line.find("clock-step=1/2-1 "), std::string::npos) << line;
  EXPECT_NE(line.find("pull-while-read=0/0 "), std::string::npos) << line;
}

// The run's login through the dialog, a portal call of it failing.
TEST(Invariants, ALoginShowsItsUserOnlyWhereThePortalConfirmedIt) {
  // Each case has the same planned failure of the first login and differs in what was seen. A
  // LoginShown event ends in 1 where the portal confirmed the login and in 0 where it did not, and
  // the check sets the shown text against that.
  const auto failing = [](std::vector<Event> e) {
    return [e](Recorded& r) {
      r.plan.login = LoginFailure{PortalCall::QrSid, Failure::Garbled};
      r.record.events = e;
    };
  };
  const Event nobody{E::LoginShown, 0, "当前无用户", 0, 0};
  const Event user{E::LoginShown, 0, "你好，张三", 0, 1};
  Check({{"failed, then logged in", failing({nobody, user, {E::UploadAccepted, 1}}), nullptr},
         {"logged in at once", failing({user}), nullptr},
         {"no login planned", [](Recorded&) {}, nullptr},
         {"a failed call shown as a login", failing({{E::LoginShown, 0, "你好，", 0, 0}, user}),
          "a login the portal did not confirm shows \"你好，\""},
         {"a confirmed login showing nobody", failing({nobody, {E::LoginShown, 0, "当前无用户", 0, 1}}),
          "a login the portal confirmed shows \"当前无用户\""},
         {"taken while nobody is logged in", failing({nobody, {E::UploadAccepted, 1}, user}),
          "device 1's records were taken while a failed login left nobody logged in"},
         {"a health device's, while nobody is logged in",
          [&](Recorded& r) {
            // The records of a scale are taken without a login, so the same events that are a
            // breach for a pedometer are not one here. The plan is cut down to one visit after the
            // events are set, and the case below repeats it with a pedometer's route to show that
            // the route alone decides.
            failing({nobody, {E::UploadAccepted, 1}, user})(r);
            r.plan.visits.resize(1);
            r.plan.visits[0].route = Route::ScaleHid;
          },
          nullptr},
         {"a pedometer's, while nobody is logged in",
          [&](Recorded& r) {
            failing({nobody, {E::UploadAccepted, 1}, user})(r);
            r.plan.visits.resize(1);
            r.plan.visits[0].route = Route::HidNew;
          },
          "device 1's records were taken while a failed login left nobody logged in"},
         {"a health device's user made current by its road while the dialog stood",
          [&](Recorded& r) {
            // The name shown is not the login user's and the portal confirmed nothing, yet it is
            // right: the glucose meter's road made its own user current while the dialog was up.
            // The later confirmed login is still needed, or the run would end with none that
            // worked.
            failing({{E::WorldStep, 0, kLoginDialogOpen}, {E::UploadAccepted, 2}, {E::LoginShown, 0, "你好，用户一", 0, 0},
                     user})(r);
            r.plan.visits[1].route = Route::GlucoseHid;
          },
          nullptr},
         {"a confirmed login's user replaced by a health device's road's",
          [&](Recorded& r) {
            failing({nobody, {E::UploadAccepted, 2}, {E::LoginShown, 0, "你好，用户二", 0, 1}})(r);
            r.plan.visits[1].route = Route::Blood8X6;
          },
          nullptr},
         {"a health device's user chosen after its device went and the dialog closed",
          [&](Recorded& r) {
            // The choice of user outlives its device. It still stands when the first LoginShown
            // comes and is closed by the NoticeGone before the second, so the chosen user may
            // rightly replace the confirmed one. The next case is the same without the NoticeGone:
            // the choice is still open, nobody was chosen, and the other name has no explanation.
            failing({{E::WorldStep, 0, kLoginDialogOpen}, {E::UploadAccepted, 2}, {E::Pulled, 2, kPulled},
                     {E::NoticeShown, 0, "选择用户 | 用户一 | 用户二 | 确  定"}, {E::LoginShown, 0, "当前无用户", 0, 0},
                     {E::WorldStep, 0, kLoginDialogOpen}, {E::NoticeGone, 0}, {E::LoginShown, 0, "你好，用户一", 0, 1}})(r);
            r.plan.visits[1].route = Route::ScaleHid;
          },
          nullptr},
         {"a health device's user shown while its choice still stands",
          [&](Recorded& r) {
            failing({{E::WorldStep, 0, kLoginDialogOpen}, {E::UploadAccepted, 2}, {E::Pulled, 2, kPulled},
                     {E::NoticeShown, 0, "选择用户 | 用户一 | 用户二 | 确  定"}, {E::LoginShown, 0, "当前无用户", 0, 0},
                     {E::WorldStep, 0, kLoginDialogOpen}, {E::LoginShown, 0, "你好，用户一", 0, 1}})(r);
            r.plan.visits[1].route = Route::ScaleHid;
          },
          "a login the portal confirmed shows \"你好，用户一\", not \"你好，张三\""},
         {"a health device's user with no road of it since the last login shown",
          [&](Recorded& r) {
            // The health device's upload comes before an earlier login was shown, and that showing
            // closes the time in which it could explain a name. Nothing of that device happened
            // since, so the name is a breach.
            failing({{E::UploadAccepted, 2}, nobody, {E::LoginShown, 0, "你好，用户一", 0, 0}, user})(r);
            r.plan.visits[1].route = Route::GlucoseHid;
          },
          "a login the portal did not confirm shows \"你好，用户一\""},
         {"a confirmed login logged out as a health device went while the dialog stood",
          [&](Recorded& r) {
            // The health device went while the dialog was up, and its going logged the user out,
            // so a confirmed login may show nobody. In the case two below the pull comes before
            // the dialog opened, and there the same text is a breach.
            failing({{E::WorldStep, 0, kLoginDialogOpen}, {E::UploadAccepted, 2}, {E::Pulled, 2, kPulled},
                     {E::LoginShown, 0, "当前无用户", 0, 1}})(r);
            r.plan.visits[1].route = Route::GlucoseHid;
          },
          nullptr},
         {"a confirmed login showing nobody after a pedometer went while the dialog stood",
          failing({{E::WorldStep, 0, kLoginDialogOpen}, {E::UploadAccepted, 2}, {E::Pulled, 2, kPulled},
                   {E::LoginShown, 0, "当前无用户", 0, 1}}),
          "a login the portal confirmed shows \"当前无用户\""},
         {"a confirmed login showing nobody, the health device gone before the dialog opened",
          [&](Recorded& r) {
            failing({{E::Pulled, 2, kPulled}, {E::WorldStep, 0, kLoginDialogOpen}, {E::LoginShown, 0, "当前无用户", 0, 1}})(r);
            r.plan.visits[1].route = Route::Blood8X6;
          },
          "a login the portal confirmed shows \"当前无用户\""},
         {"never logged in again", failing({nobody, nobody}), "no login worked after the failed one"},
         {"the dialog never ran", failing({}), "the user never logged in through the dialog"}},
        LoginsTrue);
  // The planned failure must come, and the tally counts it.
  Check({{"the portal failed", failing({{E::Fired, 0, "", 0, static_cast<long long>(Planned::LoginFails)}, user}),
          nullptr},
         {"it did not", failing({user}), "the QR login's ticket was to fail; it did not"}},
        PlansHappened);
  Recorded run;
  failing({{E::Fired, 0, "", 0, static_cast<long long>(Planned::LoginFails)}, user})(run);
  const std::string line = TallyLine(TallyOf(run.record));
  EXPECT_NE(line.find("login-fails=1/1"), std::string::npos) << line;
}

// A page button clicked in the middle of device 1's road while the portal failed its
// address, and clicked again once the road rested.
TEST(Invariants, APageOpensItsFixedPageWhereThePortalFailedAndItsAddressWhereItAnswered) {
  const std::string fixed = "http://127.0.0.1:8080/NewZolvi/App/Meter/index.php/Health/detail";
  // Asked of the service and not written out here, so that the expected address is the one the
  // service would really give for this button.
  const std::string address = ServiceWorld::PageAddressOf(kHealthDataButton);
  // Plans the failing click at order 30 of device 1's road and starts the timeline with its plug.
  // Button, order and failure go together: the button decides which fixed page counts as the right
  // one.
  const auto clicked = [](std::vector<Event> e) {
    return [e](Recorded& r) {
      r.plan.visits[0].pageButtonOrder = 30;
      r.plan.visits[0].pageButton = kHealthDataButton;
      r.plan.visits[0].pageFailure = Failure::Garbled;
      r.record.events = {{E::Plugged, 1}};
      r.record.events.insert(r.record.events.end(), e.begin(), e.end());
    };
  };
  // The last field numbers the click, 0 for the one during the road and 1 for the one after it. A
  // PageOpened event carries the same number, which is how a page is matched to its click and
  // judged by the rule for that click.
  const Event first{E::PageClicked, 1, "", 0, 0};
  const Event again{E::PageClicked, 1, "", 0, 1};
  const Event fired{E::Fired, 1, "", 0, static_cast<long long>(Planned::PageFails)};
  // An empty text means that nothing opened. That is a breach, except where the client ended
  // before the answer could come.
  const auto opened = [](const std::string& text, long long click) { return Event{E::PageOpened, 1, text, 0, click}; };
  const Event rest{E::Rest, 1, {}, 0, 200};
  // The first click may open just this button's fixed page: the logged-in address, an older
  // address and another button's page are each refused. The second click has the rule turned
  // round, so the fixed page that was right for click 0 is a breach for click 1. Where nobody was
  // logged in, no address was asked for and nothing is expected.
  Check({{"fixed page, then its address", clicked({first, fired, rest, opened(fixed, 0), again, opened(address, 1)}),
          nullptr},
         {"nobody logged in to click", clicked({{E::WorldStep, 1, kPageNotAsked}, rest}), nullptr},
         {"the client ended before the answer", clicked({first, fired, {E::ClientEnded, 0, "900", 0, 900}, opened("", 0)}),
          nullptr},
         {"a failed address taken for the page", clicked({first, fired, opened(address, 0), again, opened(address, 1)}),
          "(its address failed by the portal) opened the logged-in page"},
         {"a stale address shown", clicked({first, fired, opened("http://127.0.0.1/NewZolvi/App/Home/", 0)}),
          "opened \"http://127.0.0.1/NewZolvi/App/Home/\", not its fixed page"},
         {"another button's fixed page", clicked({first, fired, opened("http://127.0.0.1:8080", 0)}),
          "not its fixed page"},
         {"nothing opened", clicked({first, fired, opened("", 0)}), "(its address failed by the portal) opened nothing"},
         {"the answered click showing the fixed page", clicked({first, fired, opened(fixed, 0), again, opened(fixed, 1)}),
          "(clicked again, the portal answering) opened \"http://127.0.0.1:8080/NewZolvi/App/Meter/index.php/Health/detail\", "
          "not the address"}},
        PagesTrue);
  // The failed address must come unless nobody could ask for it, and the tally counts it.
  Check({{"the portal failed it", clicked({first, fired, rest}), nullptr},
         {"asked of nobody", clicked({{E::WorldStep, 1, kPageNotAsked}, rest}), nullptr},
         {"never asked", clicked({first, rest}), "the plan's page-call-fails did not happen"}},
        PlansHappened);
  Recorded run;
  clicked({first, fired, rest})(run);
  const std::string line = TallyLine(TallyOf(run.record));
  EXPECT_NE(line.find("page-call-fails=1/1"), std::string::npos) << line;
}

// The user ended the client with the login dialog up; started again, it must show nobody
// until the user logs in.
TEST(Invariants, AClientEndedInTheLoginDialogStartsAgainWithNobodyLoggedIn) {
  // Starts each case with the quit and a client end after 750 ms, so what a case adds is seen by
  // the client started again. The fired event names device 0, as this login belongs to no device's
  // road.
  const auto quit = [](std::vector<Event> e) {
    return [e](Recorded& r) {
      r.plan.loginQuit = LoginQuit::PollHeld;
      r.record.events = {{E::Fired, 0, "", 0, static_cast<long long>(Planned::QuitInLogin)}, {E::ClientEnded, 0, "", 0, 750}};
      r.record.events.insert(r.record.events.end(), e.begin(), e.end());
    };
  };
  const Event nobody{E::LoginShown, 0, "当前无用户", 0, 0};
  // A login made by the run's script and not through the dialog. It counts as one that works, so
  // records may be taken after it, and without it or a confirmed one the run would end with nobody
  // logged in.
  const Event scripted{E::WorldStep, 0, kLoggedInByScript};
  // The first text shown after the restart must be nobody, even if a confirmation was on its way
  // when the client ended. The upload stands after the login in the first case and before it in
  // the third, and that order is the whole difference.
  Check({{"nobody, then logged in", quit({nobody, scripted, {E::UploadAccepted, 1}}), nullptr},
         {"the held confirmation taken", quit({{E::LoginShown, 0, "你好，李四", 0, 0}, scripted}),
          "a login the portal did not confirm shows \"你好，李四\""},
         {"taken before the user logged in", quit({nobody, {E::UploadAccepted, 1}, scripted}),
          "device 1's records were taken while a failed login left nobody logged in"}},
        LoginsTrue);
  Check({{"the dialog stood", quit({}), nullptr},
         {"it never did", [](Recorded& r) { r.plan.loginQuit = LoginQuit::BetweenPolls; },
          "the user was to end the client with the login dialog up"}},
        PlansHappened);
  Recorded run;
  quit({})(run);
  const std::string line = TallyLine(TallyOf(run.record));
  EXPECT_NE(line.find("quit-in-login=1/1"), std::string::npos) << line;
}

// The user logged in again through the dialog in device 1's road, a portal call failing.
TEST(Invariants, ALoginAgainMidRoadLeavesNobodyUntilOneWorksAndTakesNothingMeanwhile) {
  // Here the failed login belongs to device 1's road, so its Fired event names device 1 and the
  // plan holds it in the visit, unlike the failure of the run's first login, which belongs to the
  // plan itself and fires with device 0.
  const auto again = [](std::vector<Event> e) {
    return [e](Recorded& r) {
      r.plan.visits[0].reLoginOrder = 40;
      r.plan.visits[0].reLogin = LoginFailure{PortalCall::QrPoll, Failure::Dropped};
      r.record.events = {{E::Plugged, 1}, {E::Fired, 1, "", 0, static_cast<long long>(Planned::ReLoginFails)}};
      r.record.events.insert(r.record.events.end(), e.begin(), e.end());
    };
  };
  const Event nobody{E::LoginShown, 0, "当前无用户", 0, 0};
  const Event user{E::LoginShown, 0, "你好，张三", 0, 1};
  const Event scripted{E::WorldStep, 0, kLoggedInByScript};
  const Event rest{E::Rest, 1, {}, 0, 200};
  // Opening the dialog logs the user out at once, before it shows a result, so records taken while
  // it stands are a breach. A LoginTaken after the opening logs somebody in again and allows them;
  // the same event before the opening is undone by it. The order of these two events is all that
  // separates the case that passes from the one that does not.
  Check({{"failed, then logged in, then its records", again({nobody, user, {E::UploadAccepted, 1}, rest}), nullptr},
         {"failed, then the road's own login", again({nobody, scripted, {E::UploadAccepted, 1}, rest}), nullptr},
         {"records taken in between", again({nobody, {E::UploadAccepted, 1}, user, rest}),
          "device 1's records were taken while a failed login left nobody logged in"},
         {"records taken while the dialog stood", again({{E::WorldStep, 1, kLoginDialogOpen}, {E::UploadAccepted, 1}, user, rest}),
          "device 1's records were taken while a failed login left nobody logged in"},
         {"records taken after the road's own login dialog, the user's still standing",
          again({{E::WorldStep, 1, kLoginDialogOpen}, {E::LoginTaken}, {E::UploadAccepted, 1}, user, rest}), nullptr},
         {"records taken after a login the user's dialog then logged out",
          again({{E::LoginTaken}, {E::WorldStep, 1, kLoginDialogOpen}, {E::UploadAccepted, 1}, user, rest}),
          "device 1's records were taken while a failed login left nobody logged in"},
         {"left logged out", again({nobody, rest}), "no login worked after the failed one"},
         {"records under another login", [&](Recorded& r) {
            again({nobody, user, {E::UploadAccepted, 1}, rest})(r);
            // Gives the upload its third member, the token it was sent under. The timeline is
            // otherwise the one that passes, so the breach comes from the token alone: being
            // logged in is not enough, it must be the run's user.
            r.record.uploads = {{1, {"day 20240101"}, "tok-quit"}};
          },
          "device 1's records went up under the token \"tok-quit\", not the run user's"}},
        LoginsTrue);
  Check({{"it failed", again({user, rest}), nullptr},
         {"it never came", [](Recorded& r) {
            // Sets the order but writes the events out itself, because `again` puts in the Fired
            // event that must be missing here.
            r.plan.visits[0].reLoginOrder = 40;
            r.record.events = {{E::Plugged, 1}, {E::Rest, 1, {}, 0, 200}};
          },
          "device 1: the plan's login-again-fails did not happen"}},
        PlansHappened);
}

}  // namespace
}  // namespace variation
