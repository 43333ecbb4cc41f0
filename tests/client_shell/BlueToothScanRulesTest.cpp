// The adapter's scan reply as the scan worker reads it: the names it carries and the
// device it links; the adapter's object, which the scan shares with the other workers.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "Trelm_NewDlg.h"

namespace {

// A scan reply: 10 80 n sum, then per device its strength, its name and a zero.
std::vector<unsigned char> Reply(const std::vector<std::pair<int, std::string>>& devices, unsigned char mark = 0x80) {
  std::vector<unsigned char> body;
  for (const auto& [strength, name] : devices) {
    body.push_back(static_cast<unsigned char>(strength));
    body.insert(body.end(), name.begin(), name.end());
    body.push_back(0);
  }
  unsigned sum = 0;
  for (unsigned char b : body) sum += b;
  std::vector<unsigned char> reply{0x10, mark, static_cast<unsigned char>(body.size()), static_cast<unsigned char>(sum)};
  reply.insert(reply.end(), body.begin(), body.end());
  return reply;
}

// A name is the device's name alone, whatever its strength byte: the strength changes
// from scan to scan while the device stays the one the user let go.
TEST(BlueToothScan, NamesOfAScanReply) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> devices;
    std::vector<std::string> names;
  } const cases[] = {
      {"three", {{40, "RX868"}, {25, "GLUC"}, {25, "W1"}}, {"RX868", "GLUC", "W1"}},
      {"strength 1", {{1, "RX868"}}, {"RX868"}},
      {"strength 255", {{255, "RX868"}}, {"RX868"}},
      {"a strength that reads as a letter", {{'R', "X868"}}, {"X868"}},
      // A zero strength opens the entry with a zero: the name and the count stand.
      {"strength 0 first", {{0, "RX868"}, {30, "RX442"}}, {"RX868", "RX442"}},
      {"strength 0 between", {{30, "RX868"}, {0, "RX442"}, {20, "W1"}}, {"RX868", "RX442", "W1"}},
      {"two of one model", {{30, "RX868"}, {29, "RX868"}}, {"RX868", "RX868"}},
      {"none", {}, {}},
  };
  for (const Case& c : cases) {
    char names[8][64] = {};
    int count = -1;
    const auto reply = Reply(c.devices);
    ASSERT_TRUE(CTrelm_NewDlg::ParseBlueToothDeviceNames(reply.data(), static_cast<int>(reply.size()), names, &count))
        << c.name;
    EXPECT_EQ(std::vector<std::string>(names, names + std::max(count, 0)), c.names) << c.name;
  }

  char names[8][64] = {};
  int count = -1;
  std::vector<std::pair<int, std::string>> many;
  for (int i = 0; i < 11; ++i) many.push_back({30 + i, "D" + std::to_string(i)});
  const auto eleven = Reply(many);
  ASSERT_TRUE(CTrelm_NewDlg::ParseBlueToothDeviceNames(eleven.data(), static_cast<int>(eleven.size()), names, &count));
  EXPECT_EQ(count, 8) << "eight names at most";
  EXPECT_EQ(std::string(names[7]), "D7");

  const auto other = Reply({{40, "RX868"}}, 0x81);
  count = 5;
  EXPECT_FALSE(CTrelm_NewDlg::ParseBlueToothDeviceNames(other.data(), static_cast<int>(other.size()), names, &count));
  auto cut = Reply({{40, "RX868"}, {30, "RX442"}});
  cut.pop_back();  // the last name has no zero: no name
  ASSERT_TRUE(CTrelm_NewDlg::ParseBlueToothDeviceNames(cut.data(), static_cast<int>(cut.size()), names, &count));
  EXPECT_EQ(count, 1);
  EXPECT_EQ(std::string(names[0]), "RX868");
}

// What the adapter's read may carry besides one whole frame: each frame is read by its
// length byte, so padding after it and a second frame in the same read bring no device
// of their own making, and an entry that has a strength but no name is no device.
TEST(BlueToothScan, AReplyIsReadFrameByFrameAndANamelessEntryIsNoDevice) {
  using Bytes = std::vector<unsigned char>;
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Bytes one = Reply({{40, "RX868"}});
  const Bytes nameless = Reply({{30, ""}});
  struct Case {
    const char* name;
    Bytes reply;
    std::vector<std::string> names;
  } const cases[] = {
      {"a nameless entry alone", nameless, {}},
      {"a nameless entry between two", Reply({{40, "RX868"}, {30, ""}, {20, "W1"}}), {"RX868", "W1"}},
      {"a nameless entry of strength 0", Reply({{0, ""}, {20, "W1"}}), {"W1"}},
      {"zero padding after the frame", join(one, Bytes(40, 0)), {"RX868"}},
      {"padding of strength and zero pairs", join(one, {0x1E, 0x00, 0x1F, 0x00}), {"RX868"}},
      {"padding that reads as a name", join(one, {0x1E, 'X', 'Y', 0x00}), {"RX868"}},
      {"a second frame in the same read", join(one, Reply({{25, "RX442"}})), {"RX868", "RX442"}},
      {"a second frame that is nameless", join(one, nameless), {"RX868"}},
      {"a frame of another kind after it", join(one, Reply({{25, "RX442"}}, 0x81)), {"RX868"}},
  };
  for (const Case& c : cases) {
    char names[8][64] = {};
    int count = -1;
    ASSERT_TRUE(
        CTrelm_NewDlg::ParseBlueToothDeviceNames(c.reply.data(), static_cast<int>(c.reply.size()), names, &count))
        << c.name;
    EXPECT_EQ(std::vector<std::string>(names, names + std::max(count, 0)), c.names) << c.name;
  }
  // The link choice counts devices as the names do: padding after the frame is no third
  // device to prefer, and the device after a nameless entry keeps its number.
  const Bytes padded = join(Reply({{40, "A"}, {30, "B"}}), {0x05, 'Z', 0x00});
  EXPECT_EQ(CTrelm_NewDlg::ChooseBlueToothDevice(padded.data(), static_cast<int>(padded.size()), 2, "1.0.07"), 1);
  const Bytes gap = Reply({{40, "A"}, {10, ""}, {30, "B"}});
  EXPECT_EQ(CTrelm_NewDlg::ChooseBlueToothDevice(gap.data(), static_cast<int>(gap.size()), 2, "1.0.07"), 1);
}

// The link order names the device chosen by its place in the adapter's own reply, where
// a nameless entry has a place of its own though it is no device.
TEST(BlueToothScan, TheLinkNamesThePlaceInTheAdaptersReply) {
  using Bytes = std::vector<unsigned char>;
  auto join = [](Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  struct Case {
    const char* name;
    Bytes reply;
    std::vector<int> places;  // of the devices the names count, in their order
  } const cases[] = {
      {"no nameless entry", Reply({{40, "A"}, {30, "B"}}), {0, 1}},
      {"a nameless entry first", Reply({{10, ""}, {30, "RX868"}}), {1}},
      {"a nameless entry between two", Reply({{40, "A"}, {10, ""}, {30, "B"}}), {0, 2}},
      {"two nameless entries, one of strength 0", Reply({{0, ""}, {40, "A"}, {5, ""}, {30, "B"}}), {1, 3}},
      {"a nameless entry last", Reply({{40, "A"}, {10, ""}}), {0}},
      {"a second frame counts on", join(Reply({{10, ""}, {40, "A"}}), Reply({{25, "B"}})), {1, 2}},
      {"padding after the frame has no place", join(Reply({{40, "A"}}), {0x05, 'Z', 0x00}), {0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int length = static_cast<int>(c.reply.size());
    for (std::size_t i = 0; i < c.places.size(); ++i)
      EXPECT_EQ(CTrelm_NewDlg::BlueToothDevicePlace(c.reply.data(), length, static_cast<int>(i)), c.places[i]) << i;
    EXPECT_EQ(CTrelm_NewDlg::BlueToothDevicePlace(c.reply.data(), length, static_cast<int>(c.places.size())), -1);
    EXPECT_EQ(CTrelm_NewDlg::BlueToothDevicePlace(c.reply.data(), length, -1), -1);
  }
  // The strongest of a reply that opens with a nameless entry, chosen among the names, is
  // linked at its place in the reply.
  const Bytes reply = Reply({{5, ""}, {40, "A"}, {30, "B"}});
  const int length = static_cast<int>(reply.size());
  const int chosen = CTrelm_NewDlg::ChooseBlueToothDevice(reply.data(), length, 2, "1.0.07");
  EXPECT_EQ(chosen, 1);
  EXPECT_EQ(CTrelm_NewDlg::BlueToothDevicePlace(reply.data(), length, chosen), 2);
}

TEST(BlueToothScan, TheStrongestSignalIsLinkedOnNewerAdapters) {
  struct Case {
    const char* name;
    std::vector<std::pair<int, std::string>> devices;
    const char* version;
    int chosen;
  } const cases[] = {
      {"one device, whatever its strength", {{90, "RX868"}}, "1.0.07", 0},
      {"version 1.0.06 takes the first", {{40, "A"}, {25, "B"}, {25, "C"}}, "1.0.06", 0},
      {"older version", {{40, "A"}, {10, "B"}}, "1.0.05", 0},
      {"equal strengths: the earlier", {{40, "A"}, {25, "B"}, {25, "C"}}, "1.0.07", 1},
      {"strongest last", {{40, "A"}, {35, "B"}, {5, "C"}}, "1.1.00", 2},
      {"first is strongest", {{3, "A"}, {35, "B"}}, "1.0.07", 0},
      {"no version read", {{40, "A"}, {10, "B"}}, "", 0},
      // A zero strength is passed over, and the devices after it keep their numbers.
      {"zero strength passed over", {{40, "A"}, {0, "B"}, {20, "C"}}, "1.0.07", 2},
      {"only the first and a zero", {{40, "A"}, {0, "B"}}, "1.0.07", 0},
  };
  for (const Case& c : cases) {
    const auto reply = Reply(c.devices);
    EXPECT_EQ(CTrelm_NewDlg::ChooseBlueToothDevice(reply.data(), static_cast<int>(reply.size()),
                                                   static_cast<int>(c.devices.size()), c.version),
              c.chosen)
        << c.name;
  }
}

// The device the user let go is known by its name alone: whatever its strength it stays
// unlinked while one of its name is in reach, a device of another name may be linked, and
// a scan without it forgets it. Two pedometers of one model look alike to the scan: both
// stay unlinked.
TEST(BlueToothScan, TheDeviceLetGoStaysUnlinkedWhileOneOfItsNameIsInReach) {
  struct Scan {
    const char* name;
    std::vector<std::pair<int, std::string>> devices;
    int chosen;
    bool mayLink;
  } const scans[] = {
      {"its strength changed", {{29, "RX868"}}, 0, false},
      {"stronger still", {{1, "RX868"}}, 0, false},
      {"another device chosen", {{31, "RX868"}, {20, "RX442"}}, 1, true},
      {"itself chosen beside another", {{10, "RX868"}, {20, "RX442"}}, 0, false},
      {"two of its model", {{30, "RX868"}, {20, "RX868"}}, 1, false},
      {"out of reach", {{20, "RX442"}}, 0, true},
      {"back in reach, forgotten", {{30, "RX868"}}, 0, true},
  };
  CTrelm_NewDlg window(nullptr);
  window.NoteLinkedBlueTooth("RX868");
  window.ReleaseLinkedBlueTooth();
  for (const Scan& scan : scans) {
    char names[8][64] = {};
    int count = 0;
    const auto reply = Reply(scan.devices);
    ASSERT_TRUE(CTrelm_NewDlg::ParseBlueToothDeviceNames(reply.data(), static_cast<int>(reply.size()), names, &count));
    EXPECT_EQ(window.MayLinkBlueTooth(names, count, scan.chosen), scan.mayLink) << scan.name;
  }
}

// The scan's pass and a disconnect, on two threads, each talk over the adapter's one
// port through the library's object: each has it alone while it talks.
TEST(BlueToothScan, TheAdaptersObjectServesOneThreadAtATime) {
  CTrelm_NewDlg window(nullptr);
  std::atomic<int> inside{0}, most{0};
  auto talk = [&] {
    for (int i = 0; i < 50; ++i) {
      window.WithBloodObject([&](IBloodComOperation*) {
        const int now = ++inside;
        int seen = most.load();
        while (now > seen && !most.compare_exchange_weak(seen, now)) {
        }
        // An order and its answer take a while on the port.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --inside;
      });
    }
  };
  std::thread scan(talk), disconnect(talk);
  scan.join();
  disconnect.join();
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
