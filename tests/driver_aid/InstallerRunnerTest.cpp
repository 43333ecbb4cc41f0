// Running a driver folder's installers: name order, each exit status read, the stop at
// the first failure, the progress steps of the first four, others' installers given
// 2 s + 2 s, and the project's access installer waited for, raised through pkexec where
// the helper is not root, or left as a command for the user when that cannot be.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "DriverInstallers.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "tests/driver_aid/DriverAidTestSupport.h"

namespace {

using namespace driveraid_test;

// Takes over the two things a test has to control: progress steps are counted, and the answer
// about root rights is fixed, so both paths can be tested whoever runs the tests.
class Runner : public CDriverInstallRunner {
 public:
  // The base class gets the callback before stepsTaken is constructed, so its constructor may
  // store the callback but must not call it.
  Runner(const int (&steps)[4], bool root, HANDLE stop = nullptr)
      : CDriverInstallRunner([this] { ++stepsTaken; }, steps, stop), root_(root) {}
  std::atomic<int> stepsTaken{0};

 protected:
  bool HasRootRights() const override { return root_; }

 private:
  bool root_;
};

// The callback adds one each time, so the total tells how far a run got: 10 after one installer,
// 30 after two, 100 after four.
constexpr int kSteps[4] = {10, 20, 30, 40};

class InstallerRunner : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { SetUpHelperWorld(0.1); }
  static std::wstring Wide(const std::string& s) { return plat::Utf8ToWide(s); }
  // Made anew for each test, so PATH offers no pkexec until the test adds one.
  FakePrograms programs;
};

// The installers are added out of order to show that their names decide. The failing one is among
// the started but adds no step: a-bridge gives 10, b-cable ends with 1 and c-pl2303 never starts.
// AccessStatus stays -1 because none of them is the access installer.
TEST_F(InstallerRunner, OthersInstallersRunInNameOrderUntilOneFails) {
  struct Case {
    const char* name;
    std::vector<Installer> installers;
    bool ok;
    std::vector<std::string> started;
    int steps;
  } cases[] = {
      {"five succeed: the fifth adds no step",
       {{"e-setup", 0}, {"b-cable", 0}, {"a-bridge", 0}, {"d-hid", 0}, {"c-pl2303", 0}},
       true,
       {"a-bridge", "b-cable", "c-pl2303", "d-hid", "e-setup"},
       100},
      {"the second fails: the rest never runs",
       {{"a-bridge", 0}, {"b-cable", 1}, {"c-pl2303", 0}},
       false,
       {"a-bridge", "b-cable"},
       10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverFolder f(false);
    for (const Installer& i : c.installers) f.Add(i);
    Runner runner(kSteps, true);
    EXPECT_EQ(runner.RunDriverInstallers(Wide(f.Path()), FALSE), c.ok);
    EXPECT_EQ(f.Started(), c.started);
    EXPECT_EQ(runner.stepsTaken, c.steps);
    EXPECT_EQ(runner.AccessStatus(), -1);
  }
}

// Only a capitalised "New" past the first letter brings the switches: aNewCable has it, Newbridge
// begins with it, and cable-new has it in small letters. The order goes by character code, so "N"
// comes before "a".
TEST_F(InstallerRunner, OnTheOldestSystemsNewPackagesAfterTheFirstLetterGetSilentSwitches) {
  struct Case {
    BOOL oldShell;
    const char* aNew;  // arguments of "aNewCable"
  } cases[] = {{TRUE, "/f /lm /a"}, {FALSE, ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.oldShell);
    DriverFolder f(false);
    for (const char* name : {"aNewCable", "Newbridge", "cable-new"}) f.Add({name, 0});
    Runner runner(kSteps, true);
    EXPECT_TRUE(runner.RunDriverInstallers(Wide(f.Path()), c.oldShell));
    EXPECT_EQ(f.Started(), (std::vector<std::string>{"Newbridge", "aNewCable", "cable-new"}));
    EXPECT_EQ(f.Arguments("aNewCable"), c.aNew);
    EXPECT_EQ(f.Arguments("Newbridge"), "");
    EXPECT_EQ(f.Arguments("cable-new"), "");
  }
}

// The held script waits in real time and so outlasts the two waits of 2 s on the scaled program
// clock. Left running without a status, it still counts as a success, and the steps are 10 + 20 =
// 30.
TEST_F(InstallerRunner, AnInstallerStillRunningAfterTwoAndTwoSecondsGoesOnByItself) {
  DriverFolder f(false);
  f.Add({"a-slow", 0, true});
  f.Add({"b-next", 0});
  Runner runner(kSteps, true);
  std::uint64_t start = plat::ProgramMilliseconds();
  EXPECT_TRUE(runner.RunDriverInstallers(Wide(f.Path()), FALSE));
  EXPECT_GE(plat::ProgramMilliseconds() - start, 4000u);
  EXPECT_EQ(f.Started(), (std::vector<std::string>{"a-slow", "b-next"}));
  EXPECT_EQ(runner.stepsTaken, 30);
}

TEST_F(InstallerRunner, NoInstallerToRunIsAFailure) {
  struct Case {
    const char* name;
    void (*make)(const std::string& folder);
  } cases[] = {
      {"no folder", [](const std::string& folder) { std::filesystem::remove_all(folder); }},
      {"empty folder", [](const std::string&) {}},
      {"only files that are no installers",
       [](const std::string& folder) {
         // Created without execute permission, so its "#!" line alone does not make it an
         // installer. The folder and the symlink below are passed over as well, although the link
         // leads to a real program.
         std::ofstream(folder + "/readme.txt") << "#!/bin/sh\nexit 0\n";
         std::ofstream(folder + "/60-trelm-hid.rules") << "SUBSYSTEM==\"hidraw\"\n";
         std::filesystem::create_directory(folder + "/sub.exe");
         std::filesystem::create_symlink("/bin/true", folder + "/link");
       }},
      {"an executable that is no program",
       [](const std::string& folder) {
         // The literal is split because a hex escape takes in every hex digit that follows, and
         // "E" is one.
         std::ofstream(folder + "/broken") << "\x7f" "ELF garbage";
         std::filesystem::permissions(folder + "/broken", std::filesystem::perms::owner_all);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverFolder f(false);
    c.make(f.Path());
    Runner runner(kSteps, true);
    EXPECT_FALSE(runner.RunDriverInstallers(Wide(f.Path()), FALSE));
    EXPECT_EQ(runner.stepsTaken, 0);
  }
  DriverFolder f(false);
  f.Add({"a-bridge", 0});
  std::ofstream(f.Path() + "/b-notes") << "not run";
  EXPECT_EQ(CDriverInstallRunner::ListInstallers(f.Path()), std::vector<std::string>{f.Path() + "/a-bridge"});
}

TEST_F(InstallerRunner, TheAccessInstallerIsWaitedForUntilItEnds) {
  DriverFolder f(false);
  f.Add({kAccessInstallerName, 0, true});
  f.Add({"z-after", 0});
  Runner runner(kSteps, true);
  std::atomic<int> ok{-1};
  // The call blocks until the installer ends, so it gets a thread of its own; `ok` stays -1 until
  // it has returned.
  std::thread run([&] { ok = runner.RunDriverInstallers(Wide(f.Path()), FALSE) ? 1 : 0; });
  ASSERT_TRUE(f.WaitStarted(kAccessInstallerName));
  // Far beyond the 2 + 2 s others get, on the program clock.
  std::uint64_t start = plat::ProgramMilliseconds();
  while (plat::ProgramMilliseconds() - start < 8000) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(ok, -1);
  EXPECT_EQ(f.Started(), std::vector<std::string>{kAccessInstallerName});
  f.Release();
  run.join();
  EXPECT_EQ(ok, 1);
  EXPECT_EQ(f.Started(), (std::vector<std::string>{kAccessInstallerName, "z-after"}));
  EXPECT_EQ(runner.AccessStatus(), kAccessInstalled);
}

// Three statuses count as success, 1 and 2 as failure, and each is handed on unchanged. Even a
// failure leaves no command for the user, since this runner already has root rights.
TEST_F(InstallerRunner, TheAccessInstallersStatusSaysWhatItDid) {
  struct Case {
    int status;
    bool ok;
  } cases[] = {{kAccessInstalled, true}, {kAccessNotRetriggered, true}, {kAccessInPlace, true}, {2, false}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    DriverFolder f(false);
    f.Add({kAccessInstallerName, c.status});
    Runner runner(kSteps, true);
    EXPECT_EQ(runner.RunDriverInstallers(Wide(f.Path()), FALSE), c.ok);
    EXPECT_EQ(runner.AccessStatus(), c.status);
    EXPECT_TRUE(runner.RootCommand().empty());
  }
}

TEST_F(InstallerRunner, WithoutRootTheAccessInstallerGoesThroughPkexec) {
  DriverFolder f(false);
  f.Add({kAccessInstallerName, 0});
  // Records one argument per line and then becomes the installer, so the installer's exit status
  // is what the runner gets from pkexec.
  programs.Add("pkexec", "printf '%s\\n' \"$@\" > '" + f.InstallRoot() + "/pkexec-args'\nexec \"$@\"\n");
  Runner runner(kSteps, false);
  EXPECT_TRUE(runner.RunDriverInstallers(Wide(f.Path()), FALSE));
  std::ifstream args(f.InstallRoot() + "/pkexec-args");
  std::string line, all;
  while (std::getline(args, line)) all += line + "|";
  EXPECT_EQ(all, f.Path() + "/" + kAccessInstallerName + "|");
  EXPECT_EQ(runner.AccessStatus(), kAccessInstalled);
  EXPECT_TRUE(runner.RootCommand().empty());
}

TEST_F(InstallerRunner, RulesAlreadyInPlaceNeedNoRootAtAll) {
  for (bool withPkexec : {true, false}) {
    SCOPED_TRACE(withPkexec ? "pkexec there" : "no pkexec");
    DriverFolder f(false);
    f.Add({kAccessInstallerName, 0, false, true});
    f.Add({"z-after", 0});
    if (withPkexec)
      programs.Add("pkexec", "touch '" + f.InstallRoot() + "/pkexec-ran'\nexec \"$@\"\n");
    else
      programs.Remove("pkexec");
    Runner runner(kSteps, false);
    EXPECT_TRUE(runner.RunDriverInstallers(Wide(f.Path()), FALSE));
    EXPECT_FALSE(std::filesystem::exists(f.InstallRoot() + "/pkexec-ran"));
    EXPECT_EQ(f.Started(), std::vector<std::string>{"z-after"});  // only asked, never run to install
    EXPECT_EQ(runner.AccessStatus(), kAccessInPlace);
    EXPECT_TRUE(runner.RootCommand().empty());
    // The answer that the rules are in place counts as the first installer's 10 steps, and z-after
    // adds the second's 20.
    EXPECT_EQ(runner.stepsTaken, kSteps[0] + kSteps[1]);
  }
}

TEST_F(InstallerRunner, WhenRootCannotBeHadTheCommandIsLeftForTheUser) {
  struct Case {
    const char* name;
    const char* pkexec;  // the stand-in's body, or none
  } cases[] = {{"prompt dismissed", "exit 126\n"}, {"not authorised", "exit 127\n"}, {"no pkexec", nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DriverFolder f(false);
    f.Add({kAccessInstallerName, 0});
    f.Add({"z-after", 0});
    if (c.pkexec)
      programs.Add("pkexec", c.pkexec);
    else
      programs.Remove("pkexec");
    Runner runner(kSteps, false);
    EXPECT_FALSE(runner.RunDriverInstallers(Wide(f.Path()), FALSE));
    // The --check question leaves no entry, and the failure keeps z-after from starting. The 126
    // or 127 is pkexec's own status, so AccessStatus must stay -1 and not pass it on as the
    // installer's.
    EXPECT_TRUE(f.Started().empty());
    EXPECT_EQ(runner.AccessStatus(), -1);
    // The single quotes keep a path with spaces in one piece when the command is pasted into a
    // shell.
    EXPECT_EQ(runner.RootCommand(), Wide("sudo '" + f.Path() + "/" + kAccessInstallerName + "'"));
  }
}

TEST_F(InstallerRunner, StoppingEndsEveryWait) {
  // The two names cover both kinds of wait: the access installer's, which lasts until it ends, and
  // the 2 s + 2 s of the others.
  for (const char* name : {kAccessInstallerName, "a-slow"}) {
    SCOPED_TRACE(name);
    DriverFolder f(false);
    f.Add({name, 0, true});
    // Manual reset, so once set it stays signalled for each later wait of the run.
    HANDLE stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Runner runner(kSteps, true, stop);
    std::atomic<int> ok{-1};
    std::thread run([&] { ok = runner.RunDriverInstallers(Wide(f.Path()), FALSE) ? 1 : 0; });
    ASSERT_TRUE(f.WaitStarted(name));
    SetEvent(stop);
    // The script is still held at this point. A run that ignored the event would end with 1, after
    // the access installer's own exit or after leaving a-slow behind, so the 0 below comes from
    // the stop.
    run.join();
    EXPECT_EQ(ok, 0);
    CloseHandle(stop);
  }
}

}  // namespace
