// Port search over the system's port list (simulated ports of the device table) and the
// model identification table.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "PedometerFixture.h"
#include "ZolviControl.h"
#include "platform/dev/DeviceTable.h"

namespace {

// Checks how a device is found and named: the search picks a serial port by its friendly name, and
// the identification turns model and firmware texts into a type. The port tests register simulated
// ports in a device table under the test's home folder, which an environment variable names, and
// then search it with a new control. Registrations last as long as their objects in ports_, so
// clearing that vector empties the list between cases.
class PortSearch : public pedometer_test::HomeFixture {
 protected:
  void SetUp() override {
    // Must come first: the table's path is built from home_.
    HomeFixture::SetUp();
    ::setenv("TRELM_DEVICE_TABLE", (home_ / "devices").c_str(), 1);
  }
  void TearDown() override {
    // The ports go while the variable and the home folder are still in place, the reverse of the
    // order in which they were set up.
    ports_.clear();
    ::unsetenv("TRELM_DEVICE_TABLE");
    HomeFixture::TearDown();
  }
  void AddPort(const char* friendlyName, unsigned com) {
    plat::dev::TableEntry entry;
    entry.kind = plat::dev::TableKind::Serial;
    entry.path = (home_ / ("tty" + std::to_string(com))).string();
    entry.friendlyName = friendlyName;
    entry.comNumber = com;
    ports_.push_back(std::make_unique<plat::dev::DeviceRegistration>(entry));
  }
  // The search's answer and the buffer afterwards.
  std::pair<int, std::string> Search(int size = 16) {
    char name[64];
    std::memset(name, 0, sizeof name);
    // A mark for "nothing written": a search that finds nothing or refuses the size must leave
    // this text standing.
    std::strcpy(name, "unchanged");
    CZolviControl control;
    const int found = control.SerchDeviceswithoutHWND(name, size);
    return {found, name};
  }
  std::vector<std::unique_ptr<plat::dev::DeviceRegistration>> ports_;
};

TEST_F(PortSearch, NamesOfTheSupportedCables) {
  struct Case {
    const char* friendlyName;
    unsigned com;
    int found;
    const char* name;
  };
  // The answer follows the entry's number, not digits within the name: a name containing "(COM9)"
  // on port 3 gives COM3.
  const Case cases[] = {
      {"Prolific USB-to-Serial Comm Port", 12, 1, "COM12"},
      {"Silicon Labs CP210x USB to UART Bridge", 3, 1, "COM3"},
      {"USB ZE400 Cable", 5, 1, "COM5"},
      {"USB RX450 Cable", 6, 1, "COM6"},
      {"USB ZE400 (rev 2)", 5, 1, "COM5"},  // the port is the "(COMn)" at the end
      {"Silicon Labs CP210x USB to UART Bridge (COM9) spare", 3, 1, "COM3"},
      {"ZE400 Cable", 7, 0, "unchanged"},  // the name may not begin with it
      {"Generic USB Serial", 8, 0, "unchanged"},
  };
  for (const Case& c : cases) {
    // The first match wins, so a port left from the case before would hide the new one.
    ports_.clear();
    AddPort(c.friendlyName, c.com);
    const auto [found, name] = Search();
    EXPECT_EQ(found, c.found) << c.friendlyName;
    EXPECT_EQ(name, c.name) << c.friendlyName;
  }
}

TEST_F(PortSearch, FirstListedMatchingPortWinsAndSmallBuffersAreRefused) {
  // COM4 comes first but matches no cable and is passed over; COM9 and COM10 both match, and the
  // earlier one is taken.
  AddPort("Generic USB Serial", 4);
  AddPort("Prolific USB-to-Serial Comm Port", 9);
  AddPort("Silicon Labs CP210x USB to UART Bridge", 10);
  EXPECT_EQ(Search(), (std::pair<int, std::string>{1, "COM9"}));
  EXPECT_EQ(Search(15), (std::pair<int, std::string>{0, "unchanged"}));
  // "COM9" and its terminator would just fit into 5 bytes. The limit is on the size given, at
  // least 16, not on the length of the name found.
  EXPECT_EQ(Search(5), (std::pair<int, std::string>{0, "unchanged"}));
}

TEST(ModelIdentification, Table) {
  struct Case {
    const char* model;
    const char* firmware;
    const char* modelAfter;
    GIXTYPE type;
  };
  // Firmware matters for two models: RX422 becomes RX484 with fbd901 but not with fbd900, and
  // RX968 becomes RX968EX with 0bd604 but not with 0bd605, its type staying GIX_RX968. Model names
  // are case-sensitive, and an unknown one is overwritten with "TYPEERROR".
  const Case cases[] = {
      {"ZE400", "x", "ZE400", GIX_ZE400},       {"RX450", "", "RX450", GIX_RX450},
      {"RX468", "", "RX468", GIX_RX468},        {"RX458", "", "RX458", GIX_RX458},
      {"RX488", "", "RX488", GIX_RX488},        {"RX422", "fbd901", "RX484", GIX_RX484},
      {"RX422", "fbd900", "RX422", GIX_RX422},  {"RX968", "0bd604", "RX968EX", GIX_RX968},
      {"RX968", "0bd605", "RX968", GIX_RX968},  {"RX968EX", "fbd603", "RX968EX", GIX_RX968},
      {"RX484", "", "RX484", GIX_RX484},        {"RX782", "", "RX782", GIX_RX782},
      {"RX268", "", "RX268", GIX_RX268},        {"RX482", "", "RX482", GIX_RX482},
      {"RX452", "", "RX452", GIX_RX452},        {"ze400", "", "TYPEERROR", GIX_TYPEERROR},
      {"RX442", "", "TYPEERROR", GIX_TYPEERROR},
  };
  CZolviControl control;
  control.ChangeState(CTRL_DEVICE_DISTINGUISH);
  for (const Case& c : cases) {
    MachineInfo info{};
    std::strcpy(info.model, c.model);
    std::strcpy(info.firmwareVersion, c.firmware);
    // No row expects this value, so a call that leaves the type unset fails in each of them.
    GIXTYPE type = GIX_RX442;
    // True for unknown models too; callers have to look at the type.
    EXPECT_TRUE(control.SerchDeviceSomething(info, type)) << c.model;
    EXPECT_STREQ(info.model, c.modelAfter) << c.model << "/" << c.firmware;
    EXPECT_EQ(type, c.type) << c.model << "/" << c.firmware;
  }
  // A model text without its terminator is read within its field.
  MachineInfo raw{};
  std::memset(raw.model, 'R', sizeof raw.model);
  GIXTYPE type = GIX_RX442;
  EXPECT_TRUE(control.SerchDeviceSomething(raw, type));
  EXPECT_EQ(type, GIX_TYPEERROR);
}

}  // namespace
