// The shipped access installer, run against a test root with a stand-in udevadm: what
// it installs, what it asks udev, the status it ends with; and the rules themselves,
// read by a check of our own and compared with the ids the project knows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "DriverAidDlg.h"
#include "DriverInstallers.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"
#include "testkit/sim/health_hid/HealthHidDouble.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"
#include "tests/driver_aid/DriverAidTestSupport.h"
#include "tests/driver_aid/UdevRulesCheck.h"
#include "tests/support/CommandProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace driveraid_test;

const char* const kRules[] = {"60-trelm-serial.rules", "60-trelm-hid.rules"};

// A file that cannot be opened reads as "", so an empty UdevCalls() also covers a log that was
// never written.
std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Lower case and padded to four digits, because the ids are compared with the rules as text: 0x403
// becomes "0403".
std::string Hex4(unsigned id) {
  char text[8];
  std::snprintf(text, sizeof text, "%04x", id);
  return text;
}

struct Outcome {
  int status;
  std::string lastLine;
};

class AccessInstaller : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpHelperWorld(1.0); }

  void SetUp() override {
    // A udevadm that writes down how it was asked and ends with the status it is told.
    udevadm_ = root_.path() + "/udevadm";
    // "$*" joins the arguments with spaces, so the log has one line per call, in call order. Only
    // "control" takes RELOAD_STATUS; any other verb ends with TRIGGER_STATUS. The stream is a
    // temporary, closed at the end of the statement, so the script is complete before anything
    // runs it.
    std::ofstream(udevadm_) << "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" << root_.path() << "/udevadm.log'\n"
                            << "case \"$1\" in control) exit ${RELOAD_STATUS:-0};; *) exit ${TRIGGER_STATUS:-0};; esac\n";
    fs::permissions(udevadm_, fs::perms::owner_all);
  }

  // Runs the installer of `folder` with the stand-in udevadm and a root below ours.
  Outcome Run(const std::string& folder, std::vector<std::string> extra = {}, int reload = 0, int trigger = 0) {
    // The assignments stand before the command, so they hold for the installer and what it starts,
    // not for the test process. Paths and extra arguments are wrapped in single quotes and must
    // not contain one themselves.
    std::string script = "UDEVADM='" + udevadm_ + "' RELOAD_STATUS=" + std::to_string(reload) +
                         " TRIGGER_STATUS=" + std::to_string(trigger) + " PATH=/usr/bin:/bin '" + folder + "/" +
                         kAccessInstallerName + "'";
    for (const std::string& e : extra) script += " '" + e + "'";
    testing_support::CommandProcess run({"/bin/sh", "-c", script + " 2>&1"});
    Outcome out{-1, ""};
    // Standard error is merged into the output, so the last line may come from either stream. An
    // empty string ends the loop, so the status line must not follow a blank one.
    for (std::string line = run.ReadLine(); !line.empty(); line = run.ReadLine()) out.lastLine = line;
    out.status = run.Wait();
    return out;
  }

  // Fixed to the "sys" tree: a run given another --root leaves this folder untouched.
  std::string Target() const { return root_.path() + "/sys/etc/udev/rules.d"; }
  std::string UdevCalls() const { return Read(root_.path() + "/udevadm.log"); }

  testing_support::TempFolder root_{"trelm-access"};
  std::string udevadm_;
};

TEST_F(AccessInstaller, InstallsOurRulesAndReTriggersTtyAndHidraw) {
  Outcome out = Run(BUILD_DRIVER_FOLDER, {"--root", root_.path() + "/sys"});
  EXPECT_EQ(out.status, 0);
  EXPECT_EQ(out.lastLine, "status: rules installed in " + Target() + "; udev reloaded; tty and hidraw devices re-triggered");
  for (const char* rule : kRules) {
    SCOPED_TRACE(rule);
    std::string installed = Target() + "/" + rule;
    EXPECT_EQ(Read(installed), Read(std::string(BUILD_DRIVER_FOLDER) + "/" + rule));
    struct stat st{};
    ASSERT_EQ(stat(installed.c_str(), &st), 0);
    // The mask drops the file type bits and keeps the permissions: readable by everyone, writable
    // by the owner only.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
  // The whole log is compared, which pins the order too: the rules must be reloaded before the
  // devices are triggered, or the change events would be handled by the old ones.
  EXPECT_EQ(UdevCalls(), "control --reload-rules\ntrigger --action=change --subsystem-match=tty --subsystem-match=hidraw\n");
  // Nothing half-written is left beside them.
  EXPECT_EQ(std::distance(fs::directory_iterator(Target()), fs::directory_iterator()), 2);
}

TEST_F(AccessInstaller, EndsWithAStatusThatSaysWhatItDid) {
  // In both cases the rules are already copied when udev fails, hence status 3 with the files
  // present. With reload = 1 the log stops after the "control" line: no trigger is asked for once
  // the reload has failed.
  struct Case {
    const char* name;
    int reload, trigger;
    int status;
    bool installed;
    const char* udevCalls;
  } cases[] = {
      {"udev does not reload", 1, 0, 3, true, "control --reload-rules\n"},
      {"udev does not re-trigger", 0, 1, 3, true,
       "control --reload-rules\ntrigger --action=change --subsystem-match=tty --subsystem-match=hidraw\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this the second case would find the first one's rules in place, end with 4 and never
    // call udev; the log would also still hold the earlier lines.
    fs::remove_all(root_.path() + "/sys");
    fs::remove(root_.path() + "/udevadm.log");
    Outcome out = Run(BUILD_DRIVER_FOLDER, {"--root", root_.path() + "/sys"}, c.reload, c.trigger);
    EXPECT_EQ(out.status, c.status);
    EXPECT_NE(out.lastLine.find("plug the devices in again"), std::string::npos) << out.lastLine;
    EXPECT_EQ(fs::exists(Target() + "/60-trelm-hid.rules"), c.installed);
    EXPECT_EQ(UdevCalls(), c.udevCalls);
  }
}

TEST_F(AccessInstaller, InstallsNothingWhereItCannot) {
  // The rules folder cannot be made (a file is in its place), as for a user without rights.
  fs::create_directories(root_.path() + "/blocked/etc/udev");
  // A plain file where the folder belongs stops even root, whom permission bits would not.
  std::ofstream(root_.path() + "/blocked/etc/udev/rules.d") << "";
  Outcome blocked = Run(BUILD_DRIVER_FOLDER, {"--root", root_.path() + "/blocked"});
  EXPECT_EQ(blocked.status, 2);
  EXPECT_NE(blocked.lastLine.find("status:"), std::string::npos);

  // The installer without its rules beside it.
  fs::create_directories(root_.path() + "/alone");
  fs::copy_file(std::string(BUILD_DRIVER_FOLDER) + "/" + kAccessInstallerName,
                root_.path() + "/alone/" + kAccessInstallerName);
  Outcome alone = Run(root_.path() + "/alone", {"--root", root_.path() + "/sys"});
  EXPECT_EQ(alone.status, 1);

  EXPECT_EQ(Run(BUILD_DRIVER_FOLDER, {"--unknown"}).status, 1);
  EXPECT_EQ(Run(BUILD_DRIVER_FOLDER, {"--root"}).status, 1);
  // Checked after all four runs, since the log is shared: none of them may reach udev, and the run
  // without rules must not even create the target folder under its root.
  EXPECT_FALSE(fs::exists(Target()));
  EXPECT_EQ(UdevCalls(), "");
}

TEST_F(AccessInstaller, RulesInPlaceAlreadyMakeItDoNothing) {
  const std::string sys = root_.path() + "/sys";
  auto place = [&](const std::string& folder, const char* rule, const std::string& text) {
    fs::create_directories(sys + "/" + folder);
    std::ofstream(sys + "/" + folder + "/" + rule, std::ios::trunc) << text;
  };
  auto ours = [](const char* rule) { return Read(std::string(BUILD_DRIVER_FOLDER) + "/" + rule); };
  // `check` and `run` are the statuses expected with and without --check: 4 for rules in place, 5
  // for rules that need installing, 0 for an install just done. In the third case both packaged
  // files are ours, yet the differing /etc copy of kRules[0] takes precedence over its namesake,
  // so the check gives 5 and the run replaces it.
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, const char*>> ourCopies;  // folder, rule: our text there
    std::vector<std::pair<std::string, const char*>> otherCopies;  // folder, rule: another text
    int check, run;
  } cases[] = {
      {"a package's rules", {{"usr/lib/udev/rules.d", kRules[0]}, {"usr/lib/udev/rules.d", kRules[1]}}, {}, 4, 4},
      {"split over the folders udev reads",
       {{"lib/udev/rules.d", kRules[0]}, {"etc/udev/rules.d", kRules[1]}}, {}, 4, 4},
      {"an older copy in /etc hides the package's",
       {{"usr/lib/udev/rules.d", kRules[0]}, {"usr/lib/udev/rules.d", kRules[1]}},
       {{"etc/udev/rules.d", kRules[0]}}, 5, 0},
      {"one of the two missing", {{"usr/lib/udev/rules.d", kRules[1]}}, {}, 5, 0},
      {"none", {}, {}, 5, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(sys);
    fs::remove(root_.path() + "/udevadm.log");
    fs::create_directories(sys);
    for (auto& [folder, rule] : c.ourCopies) place(folder, rule, ours(rule));
    for (auto& [folder, rule] : c.otherCopies) place(folder, rule, "KERNEL==\"ttyS0\", MODE=\"0666\"\n");
    // Some cases put a file in etc themselves, so the folder may exist before any run; what counts
    // is that neither --check nor a run with nothing to do changes that.
    bool hadEtc = fs::exists(Target());

    Outcome checked = Run(BUILD_DRIVER_FOLDER, {"--check", "--root", sys});
    EXPECT_EQ(checked.status, c.check) << checked.lastLine;
    EXPECT_EQ(fs::exists(Target()), hadEtc);
    EXPECT_EQ(UdevCalls(), "");

    Outcome ran = Run(BUILD_DRIVER_FOLDER, {"--root", sys});
    EXPECT_EQ(ran.status, c.run) << ran.lastLine;
    if (c.run == 4) {
      EXPECT_EQ(ran.lastLine, "status: the rules are in place already; nothing done");
      EXPECT_EQ(fs::exists(Target()), hadEtc);
      EXPECT_EQ(UdevCalls(), "");
    } else {
      // Both files are expected in etc, even where a package folder already had one of them: an
      // install copies the pair, not just the missing rule.
      for (const char* rule : kRules) EXPECT_EQ(Read(Target() + "/" + rule), ours(rule)) << rule;
      // Once installed, a second run finds them in place.
      EXPECT_EQ(Run(BUILD_DRIVER_FOLDER, {"--root", sys}).status, 4);
    }
  }
}

TEST_F(AccessInstaller, InstalledRulesPassOurCheckAndGrantOnlyTheKnownIds) {
  ASSERT_EQ(Run(BUILD_DRIVER_FOLDER, {"--root", root_.path() + "/sys"}).status, 0);
  std::string error;
  std::vector<Rule> serial = ParseUdevRules(Read(Target() + "/60-trelm-serial.rules"), &error);
  // Guards the loop below, which would pass without checking anything if the parser refused the
  // file and returned no rules.
  ASSERT_FALSE(serial.empty()) << error;
  std::set<std::string> bridges;
  for (const Rule& rule : serial) {
    // Never every serial port: each rule names the bridge it opens.
    EXPECT_EQ(Values(rule, "SUBSYSTEM", "=="), std::vector<std::string>{"tty"});
    std::vector<std::string> vendor = Values(rule, "ATTRS", "==", "idVendor");
    // Fatal, because the next line reads vendor[0].
    ASSERT_EQ(vendor.size(), 1u);
    bridges.insert(vendor[0]);
    EXPECT_EQ(Values(rule, "GROUP", "="), std::vector<std::string>{"dialout"});
    EXPECT_EQ(Values(rule, "TAG", "+="), std::vector<std::string>{"uaccess"});
  }
  std::set<std::string> known;
  for (std::uint16_t id : plat::dev::BridgeVendorIds()) known.insert(Hex4(id));
  // Compared as sets, so several rules may share a vendor, while a difference either way fails: a
  // bridge id the project knows but no rule opens, or a rule for an id it does not know.
  EXPECT_EQ(bridges, known);

  std::vector<Rule> hid = ParseUdevRules(Read(Target() + "/60-trelm-hid.rules"), &error);
  ASSERT_FALSE(hid.empty()) << error;
  for (const Rule& rule : hid) {
    EXPECT_EQ(Values(rule, "SUBSYSTEM", "=="), std::vector<std::string>{"hidraw"});
    EXPECT_EQ(Values(rule, "ATTRS", "==", "idVendor"), std::vector<std::string>{Hex4(sim::Rx442HidDouble::kVendorId)});
    EXPECT_EQ(Values(rule, "TAG", "+="), std::vector<std::string>{"uaccess"});
  }
  // The loop compares with one double's vendor id only; this equality makes its result hold for
  // the other device as well.
  EXPECT_EQ(sim::HealthHidDouble::kVendorId, sim::Rx442HidDouble::kVendorId);
}

// The parser signals refusal by an empty result, so each good text has to contain at least one
// rule. The first shows that comment and blank lines are skipped; each bad one departs from a
// readable rule in a single respect.
TEST(UdevRulesCheck, RefusesWhatUdevWouldNotRead) {
  struct Case {
    const char* text;
    bool good;
  } cases[] = {
      {"# only a comment\n\nSUBSYSTEM==\"tty\", TAG+=\"uaccess\"\n", true},
      {"SUBSYSTEM==\"tty\" TAG+=\"uaccess\"\n", false},              // no comma
      {"SUBSYSTEMZ==\"tty\", TAG+=\"uaccess\"\n", false},            // unknown key
      {"SUBSYSTEM=\"tty\", TAG+=\"uaccess\"\n", false},              // a match key assigned
      {"SUBSYSTEM==\"tty\", GROUP==\"dialout\"\n", false},           // an assignment key matched
      {"ATTRS==\"2f0e\", TAG+=\"uaccess\"\n", false},                // ATTRS without its attribute
      {"SUBSYSTEM==\"tty\", ATTRS{idVendor}==2f0e, MODE=\"0660\"\n", false},  // value unquoted
      {"SUBSYSTEM==\"tty\"\n", false},                                // assigns nothing
      {"KERNEL==\"ttyUSB[0-9]*\", TAG+=\"uaccess\", GROUP=\"dialout\"\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::string error;
    EXPECT_EQ(!ParseUdevRules(c.text, &error).empty(), c.good) << error;
  }
}

TEST(DriverFolderDefault, TheBuildsDataFolderHoldsTheAccessInstaller) {
  // These tests use no fixture, so each sets up the helper's world itself.
  SetUpHelperWorld(1.0);
  CDriverAidDlg dialog;
  std::wstring folder;
  // Starts as TRUE so that the check for FALSE shows the call has set it.
  BOOL oldShell = TRUE;
  ASSERT_TRUE(dialog.GetDriverFolder(folder, oldShell));
  EXPECT_FALSE(oldShell);
  std::string native = plat::NativePath(folder);
  // Both sides are resolved first, so symbolic links or ".." in the build paths do not make equal
  // folders differ.
  EXPECT_EQ(fs::weakly_canonical(native), fs::weakly_canonical(fs::path(BUILD_DATA_FOLDER) / DriverFolderName()));
  // Exactly one entry: nothing else lying in that folder may be taken for an installer.
  EXPECT_EQ(CDriverInstallRunner::ListInstallers(native), std::vector<std::string>{native + "/" + kAccessInstallerName});
}

TEST(DriverFolderDefault, InstallPathWinsWithoutItsQuotes) {
  SetUpHelperWorld(1.0);
  // Set up before the dialog looks for its folder, and kept alive until the comparison at the end.
  DriverFolder registered(true, true);  // "InstallPath" names its root, in quotes
  CDriverAidDlg dialog;
  std::wstring folder;
  BOOL oldShell = TRUE;
  ASSERT_TRUE(dialog.GetDriverFolder(folder, oldShell));
  // Compared as paths, so a doubled slash does not matter, but a quote left in the text would make
  // them differ.
  EXPECT_EQ(fs::path(plat::NativePath(folder)), fs::path(registered.Path()));
}

}  // namespace
