// Two pedometers of one model in the adapter's reach, read from runs made by hand: the
// check fires where the adapter linked another than the one the client chose, or where
// the one never chosen was talked to or had its records taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "Twins.h"

namespace variation {
namespace {

// Device 1 behind the adapter, with device 6 of its model near in its first road.
class NearPair : public VariedDevice {
 public:
  explicit NearPair(bool twinFirst) : VariedDevice(Route::Adapter, 1), twinFirst_(twinFirst) {}
  std::size_t ownOrders = 0, twinOrders = 0;
  std::vector<sim::AdapterOrders::Link> links;

  std::vector<InReach> InReachDevices() override {
    const InReach own{1, ownOrders}, twin{1 + kTwinOffset, twinOrders};
    return twinFirst_ ? std::vector<InReach>{twin, own} : std::vector<InReach>{own, twin};
  }
  std::vector<sim::AdapterOrders::Link> AdapterLinks() override { return links; }
  Json::Value BindAnswer() override { return {}; }
  bool Plug() override { return true; }
  void Pull() override {}
  void SetTap(sim::OrderTap::Tap) override {}
  std::int64_t ClockSeconds() override { return 0; }
  void SetClockSeconds(std::int64_t) override {}
  roadtest::WalkingSettings Settings() override { return {}; }
  std::vector<std::uint8_t> Prescription() override { return {}; }
  bool PrescriptionPart(int, const std::vector<std::uint8_t>&) override { return false; }
  std::size_t Orders() override { return ownOrders; }

 private:
  const bool twinFirst_;
};

std::vector<std::string> Check(NearPair& pair, const std::vector<int>& uploaded, bool pressed = false,
                               std::vector<int> bound = {}) {
  RunRecord run;
  run.devices.push_back(&pair);
  run.bound = std::move(bound);
  for (int identity : uploaded) run.uploads.push_back({identity, {"day 20240101"}});
  if (pressed) run.events.push_back({Event::Fired, 1, "", 0, static_cast<long long>(Planned::UploadPressed)});
  return LinkedTheChosen(run);
}

std::string AllOf(const std::vector<std::string>& found) {
  std::string all;
  for (const std::string& line : found) all += "\n  " + line;
  return all;
}

// The simulated adapter links the device its link order names by its place in the scan,
// and keeps the strengths that scan reported; a place nobody holds gets no answer.
TEST(Twins, TheAdapterLinksThePlaceItsOrderNames) {
  sim::AdapterOrders orders;
  orders.SetInReach({{"RX868", 30, {50, 40}}, {"RX868", 20}});
  const auto take = [&](const sim::Bytes& order) {
    sim::Bytes answer;
    sim::AdapterOrders::Event event = sim::AdapterOrders::Event::None;
    EXPECT_EQ(orders.Take(order, 1, answer, event), static_cast<int>(order.size()));
    return answer;
  };
  EXPECT_FALSE(take({0x10, 0x80, 0x00, 0x00}).empty());
  EXPECT_TRUE(take({0x10, 0x81, 0x01, 0x02, 0x02}).empty()) << "nobody at the third place";
  EXPECT_FALSE(orders.Linked());
  EXPECT_FALSE(take({0x10, 0x81, 0x01, 0x01, 0x01}).empty());
  EXPECT_EQ(orders.LinkedIndex(), 1);
  EXPECT_FALSE(take({0x10, 0x80, 0x00, 0x00}).empty());
  EXPECT_FALSE(take({0x10, 0x81, 0x01, 0x00, 0x00}).empty());
  EXPECT_EQ(orders.LinkedIndex(), 0);
  const std::vector<sim::AdapterOrders::Link> links = orders.Links();
  ASSERT_EQ(links.size(), 2u);
  EXPECT_EQ(links[0].index, 1);
  EXPECT_EQ(links[0].strengths, (std::vector<int>{50, 20}));
  EXPECT_EQ(links[1].index, 0);
  EXPECT_EQ(links[1].strengths, (std::vector<int>{40, 20}));
  take({0x10, 0x82, 0x01, 0x00, 0x00});
  EXPECT_EQ(orders.LinkedIndex(), -1);
}

TEST(Twins, TheClientChoosesTheStrongestAFirstZeroIncluded) {
  const struct {
    std::vector<int> strengths;
    int place;
  } cases[] = {{{40, 25, 25}, 1}, {{25, 25}, 0}, {{30, 0}, 0}, {{0, 30}, 0}, {{68, 12}, 1}, {{7}, 0}};
  for (const auto& c : cases) EXPECT_EQ(ChosenPlace(c.strengths), c.place) << ::testing::PrintToString(c.strengths);
}

TEST(Twins, TheAdapterLinksTheOneChosenAndTheOtherIsLeftAlone) {
  // The other one was stronger: linked and read in the first road; the user's next plug
  // finds the device alone and links it.
  NearPair chosenTwin(false);
  chosenTwin.links = {{1, {40, 25}}, {0, {30}}};
  chosenTwin.twinOrders = 120;
  chosenTwin.ownOrders = 130;
  EXPECT_TRUE(Check(chosenTwin, {6, 1}).empty()) << AllOf(Check(chosenTwin, {6, 1}));

  // The other one listed first and weaker: it is never talked to.
  NearPair ownChosen(true);
  ownChosen.links = {{1, {50, 20}}};
  ownChosen.ownOrders = 140;
  EXPECT_TRUE(Check(ownChosen, {1}).empty()) << AllOf(Check(ownChosen, {1}));

  // The link order named the first place whatever the client chose: the device there
  // was read, bound and uploaded though never chosen, and the chosen one left alone.
  NearPair firstLinked(false);
  firstLinked.links = {{0, {40, 25}}};
  firstLinked.ownOrders = 150;
  const std::vector<std::string> found = Check(firstLinked, {1}, false, {1});
  ASSERT_EQ(found.size(), 4u) << AllOf(found);
  EXPECT_EQ(found[0], "device 1's adapter linked the device at place 1 (device 1) where the client chose place 2 "
                      "(device 6) by the strengths 40 25");
  EXPECT_EQ(found[1], "device 1 took 150 orders, though the client never chose it");
  EXPECT_EQ(found[2], "the service took records of device 1, which the client never chose");
  EXPECT_EQ(found[3], "device 1 was bound to the account, though the client never chose it");
  // Bound where it was chosen: as it should be.
  EXPECT_TRUE(Check(chosenTwin, {6, 1}, false, {1}).empty());
}

TEST(Twins, TheOtherOnesRecordsGoUpOnceUnlessTheUserAsksAgain) {
  NearPair pair(true);
  pair.links = {{0, {10, 60}}, {0, {30}}};
  pair.twinOrders = 120;
  pair.ownOrders = 130;
  const std::vector<std::string> twice = Check(pair, {6, 6, 1});
  ASSERT_EQ(twice.size(), 1u) << AllOf(twice);
  EXPECT_EQ(twice[0], "the service took 2 uploads of device 6, near for one road");
  EXPECT_TRUE(Check(pair, {6, 6, 1}, true).empty());
}

}  // namespace
}  // namespace variation
