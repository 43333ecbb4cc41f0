// The plans the seeds draw and the table of seeds CI runs.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <set>

#include "Devices.h"
#include "FirmwareCheck.h"
#include "FirmwarePull.h"
#include "Plan.h"
#include "Seeds.h"
#include "ServiceWorld.h"

namespace variation {
namespace {

TEST(Plans, ASeedDrawsTheSamePlanEachTime) {
  for (std::uint64_t seed : {0ull, 1ull, 77ull, 123456789ull, 18446744073709551615ull})
    EXPECT_EQ(Describe(DrawPlan(seed)), Describe(DrawPlan(seed))) << seed;
  EXPECT_NE(Describe(DrawPlan(1)), Describe(DrawPlan(2)));
}

// Each kind of variation, and each way a service answer fails, is played by at least one
// seed of CI's fixed set.
TEST(Plans, TheFixedSeedsVaryEveryKind) {
  std::set<Variation> covered;
  std::set<Failure> failures;
  for (std::size_t i = 0; i < kFixedSeedCount; ++i) {
    const Plan plan = DrawPlan(kFixedSeeds[i].seed);
    for (Variation v : VariationsOf(plan)) covered.insert(v);
    for (const CallFailure& f : plan.failures) failures.insert(f.failure);
  }
  for (Failure f : {Failure::Html500, Failure::Dropped, Failure::SoapFault, Failure::TooSlow, Failure::LateSuccess,
                    Failure::EmptyBody, Failure::Garbled, Failure::WrongBody, Failure::OtherAccount})
    EXPECT_TRUE(failures.count(f)) << "no fixed seed fails a call with " << FailureName(f);
  for (Variation v : {Variation::Pull, Variation::PullThenPlugAtOnce, Variation::PullAfterUpload, Variation::SamePort,
                      Variation::ServiceFailure, Variation::FailuresInARow, Variation::LateSuccess,
                      Variation::UselessBody, Variation::OtherAccount, Variation::PcClockStep,
                      Variation::DeviceClockStep, Variation::Strengths, Variation::UserDisconnect,
                      Variation::PageClosedMidWrite, Variation::HidArrival, Variation::ClosedToTray,
                      Variation::PcDateSet, Variation::ZoneChange, Variation::TwoOfOneModel,
                      Variation::FailedLogin, Variation::PageCallFails, Variation::QuitInLoginDialog,
                      Variation::FailedLoginMidRoad, Variation::FirmwarePull,
                      Variation::FirmwareCheckFails})
    EXPECT_TRUE(covered.count(v)) << "no fixed seed varies " << VariationName(v);
}

// A plan draws its moments where the road has them: a page closed at an order its write
// takes, a port shared only by routes of one kind, no adapter's device plugged at once.
TEST(Plans, MomentsFallWhereTheRoadHasThem) {
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const Plan plan = DrawPlan(seed);
    for (std::size_t i = 0; i < plan.visits.size(); ++i) {
      const Visit& v = plan.visits[i];
      SCOPED_TRACE(Describe(plan));
      if (v.newPrescription) {
        EXPECT_GT(PrescriptionOrders(v.route), 0);
        EXPECT_LT(v.pageCloseOrder, PrescriptionOrders(v.route));
      }
      if (v.samePort) {
        ASSERT_GT(i, 0u);
        EXPECT_EQ(IsHid(v.route), IsHid(plan.visits[i - 1].route));
        EXPECT_FALSE(plan.visits[i - 1].route == Route::Adapter && plan.visits[i - 1].nextAtOnce);
        EXPECT_LT(plan.visits[i - 1].alongsideOrder, 0);
      }
      if (v.nextAtOnce) {
        EXPECT_FALSE(v.route == Route::Adapter && plan.visits[i + 1].route == Route::Adapter);
      }
      if (v.pull == PullAt::Reading || v.pull == PullAt::AfterUpload) {
        EXPECT_GE(v.pullOrder, 0);
      }
      // In the write of a page that stays open while it goes, counted by the write's orders.
      if (v.pull == PullAt::PageWrite) {
        EXPECT_TRUE(v.newPrescription);
        EXPECT_LT(v.pageCloseOrder, 0);
        EXPECT_NE(v.route, Route::Adapter);
        EXPECT_GE(v.pullOrder, 0);
        EXPECT_LT(v.pullOrder, PrescriptionOrders(v.route));
      }
    }
    for (std::size_t k = 1; k < plan.failures.size(); ++k) EXPECT_LT(plan.failures[k - 1].call, plan.failures[k].call);
  }
}

// The moments that come seldom are drawn often enough that some 600 seeds see each some 30
// times (the user's no to a bind question, a pull during a firmware update, a failed
// firmware check, an RX442 swapped for another during its check or download, a flash ended
// by its user or killed), and a new prescription's page, at the road's end, is seldom
// planned behind a pull that ends its road before it.
TEST(Plans, SeldomMomentsAreDrawnOftenEnough) {
  std::map<Planned, int> seeds;  // the seeds that plan each
  int pages = 0, pulledFirst = 0;
  for (std::uint64_t seed = 1; seed <= 600; ++seed) {
    const Plan plan = DrawPlan(seed);
    std::set<Planned> kinds;
    for (const Visit& v : plan.visits) {
      for (Planned k : PlannedFor(v)) kinds.insert(k);
      if (!v.newPrescription) continue;
      ++pages;
      if (v.pull == PullAt::Reading || v.pull == PullAt::BindQuery || v.pull == PullAt::Upload ||
          v.pull == PullAt::Notice || v.pull == PullAt::LogUpload)
        ++pulledFirst;
    }
    if (DrawFirmwarePull(plan)) kinds.insert(Planned::FirmwarePull);
    if (DrawFirmwareCheckFailure(plan)) kinds.insert(Planned::FirmwareCheckFails);
    for (Planned k : kinds) ++seeds[k];
  }
  // Planned in more seeds than are to see them: a road may be cut short before its moment.
  for (Planned k : {Planned::AnswerNo, Planned::FirmwarePull, Planned::FirmwareCheckFails, Planned::PullPageWrite,
                    Planned::FirmwareSwap, Planned::EndMidFlash, Planned::KillMidFlash})
    EXPECT_GE(seeds[k], k == Planned::PullPageWrite ? 30 : 40) << PlannedName(k);
  EXPECT_GT(pages, 200);
  EXPECT_LT(pulledFirst * 8, pages) << pulledFirst << " of " << pages << " new prescriptions' pages behind a pull";
}

// The world plays one firmware event a plan: a plan drawing a firmware visit beside a pull
// during an update or a failed check would have one of them never happen. The visits are
// drawn on the plan as the world reads it, once draws are moved out of the way.
TEST(Plans, APlanHasOneFirmwareEventAtMost) {
  int visits = 0;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const Plan plan = DrawPlan(seed);
    if (!HasFirmwareVisit(plan)) continue;
    ++visits;
    EXPECT_FALSE(DrawFirmwarePull(plan) || DrawFirmwareCheckFailure(plan)) << Describe(plan);
  }
  EXPECT_GT(visits, 300);
}

// A device's number from the serial text its route's library makes of its bytes, three
// digits a byte.
TEST(Plans, DevicesAreToldApartByTheirSerials) {
  struct Case {
    const char* text;
    int identity;
  } const cases[] = {
      {"001002003003003003003003003003003003", 3},  // HID: twelve bytes
      {"001002002002002002002002", 2},              // adapter and serial: eight bytes
      {"001002009", 9},
      {"001002010", 0},
      {"001002000", 0},
      {"01", 0},
      {"", 0},
      {"0010020a7", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(IdentityOfSerial(c.text), c.identity) << c.text;
  for (int n = 1; n <= 9; ++n) {
    std::string text;
    for (std::uint8_t b : SerialOf(n, 8)) text += (b < 10 ? "00" : "0") + std::to_string(b);
    EXPECT_EQ(IdentityOfSerial(text), n) << text;
  }
}

// A pull during a firmware update falls on a visit whose road reaches the offer, at a
// block of the write or just before or after it; seeds without one keep their plans.
TEST(Plans, AFirmwarePullFallsOnAnRx442ThatReachesTheOffer) {
  int drawn = 0;
  std::set<int> blocks;
  for (std::uint64_t seed = 1; seed <= 3000; ++seed) {
    const Plan plan = DrawPlan(seed);
    const std::optional<FirmwarePull> pull = DrawFirmwarePull(plan);
    if (!pull) continue;
    ++drawn;
    SCOPED_TRACE(Describe(plan));
    ASSERT_GE(pull->visit, 0);
    ASSERT_LT(pull->visit, static_cast<int>(plan.visits.size()));
    const Visit& v = plan.visits[static_cast<std::size_t>(pull->visit)];
    EXPECT_EQ(v.route, Route::HidNew);
    EXPECT_EQ(v.pull, PullAt::Never);
    EXPECT_LT(v.quitOrder, 0);
    EXPECT_LT(v.logOutOrder, 0);
    EXPECT_FALSE(v.answersNo);
    EXPECT_GE(pull->block, kFirstFirmwareBlock - 1);
    EXPECT_LE(pull->block, kLastFirmwareBlock + 1);
    blocks.insert(pull->block);
    EXPECT_EQ(DrawFirmwarePull(plan)->block, pull->block);
  }
  // Some seeds, not most: the run's other roads keep their share.
  EXPECT_GT(drawn, 60);
  EXPECT_LT(drawn, 1500);
  EXPECT_TRUE(blocks.count(kFirstFirmwareBlock - 1));
  EXPECT_TRUE(blocks.count(kLastFirmwareBlock + 1));
  EXPECT_GT(blocks.size(), 50u);
}

}  // namespace
}  // namespace variation
