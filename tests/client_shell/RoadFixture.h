#pragma once
// The device road end to end: the client's main window with its real workers, the fake
// service and a simulated device that a test plugs in through the device table. A test
// answers the notices as a user would and reads what the service received.
#include <gtest/gtest.h>

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "ClientMessages.h"
#include "HealthAnswers.h"
#include "SerialPedometer.h"
#include "ShellTestSupport.h"
#include "testkit/sim/common/DeviceActivity.h"

namespace roadtest {

using namespace shelltest;

// The account the tests log in with, and that the service names as the owner.
constexpr int kUserId = 4242;
constexpr int kDaysSinceUpload = 3;

// Local time as the device clock and the service's texts give it.
std::tm LocalTime(std::time_t at);
std::string Format(std::time_t at, const char* format);

// The first COM number no device holds.
unsigned FreeComNumber();

// A serial pedometer, clock at now, full rings; Plug puts it on a free COM number.
std::unique_ptr<sim::SerialPedometer> MakeSerialPedometer(const char* model = "RX488", const char* firmware = "0bd101");
void Plug(sim::SerialPedometer& device);

// The bind answer of the account that last uploaded kDaysSinceUpload days ago, with these
// last ids (-1: none).
Json::Value BindAnswer(int lastDayId, int lastHourId, bool prescriptions);
// The bind answer of an account that last uploaded `days` days ago, with the ring slots
// of that day as the last ids (or none: -1).
Json::Value PedometerBindAnswer(const sim::SimModel& model, bool withIds, bool prescriptions = true);

// What the service received of one command or operation.
std::vector<fake::JsonRequest> Uploads(Environment& env);
// A health device's readings as the service received them in the one `operation` it
// expects (with user 1's token): a line of the named fields, each followed by "|", per
// entry of `list`.
std::multiset<std::string> SentReadings(Environment& env, const std::string& operation, const std::string& list,
                                        const std::vector<std::string>& fields);

// How long a test waits for a road to come to a notice or an end (real time): a whole
// device read under the sanitizers on a loaded machine.
constexpr int kRoadPatienceMs = 180000;

class RoadTest : public ::testing::Test {
 public:
  static void SetUpTestSuite();
  static void TearDownTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The client starts, with the road's workers real; LoggedIn: a user has logged in.
  // `prepare` sets the main window up before it is created (and looks for devices);
  // with it, the user has logged in by then.
  void StartClient(bool loggedIn = true, std::function<void(ScriptedMainDlg&)> prepare = nullptr);
  // The user of kUserId logs in, as the login dialog leaves it.
  void LogIn();
  static void LogInto(ScriptedMainDlg& w);
  ScriptedMainDlg& Main() { return client_->Main(); }
  std::vector<WPARAM> CodeTrace() const;
  std::vector<int> StateTrace() const;
  int State() const { return static_cast<int>(client_->Main().m_ZolviControl.m_eState); }
  // Waits for the notice with this text and presses its button (1037 OK, 1036 the other).
  bool Answer(const std::wstring& text, int button = 1037, int timeoutMs = kRoadPatienceMs);
  // The success notice: waits for it, checks it is the only notice, closes it.
  void ExpectOneSuccessNotice();
  // Waits until the UI thread has handled everything queued so far, no road worker runs or
  // waits to start, and no Bluetooth link is under way.
  // After a fatal failure it only reports what is left: a road that failed otherwise
  // usually stands at a question nobody answers, which its worker waits for.
  void Settle();
  // For a failure's message: the road workers that run, a road start that waits, and
  // every window the program shows besides its main window, with its texts.
  std::string RoadStandsAt() const;
  // The count of visible notices now.
  int OpenNotices() const;
  // Waits for a visible window of this program whose control `id` shows `text` (any text
  // when empty) and presses its control `button`; false when none came.
  bool AnswerDialog(int id, const std::wstring& text, int button, int timeoutMs = kRoadPatienceMs);
  // From now on (SetUp calls it) program time runs only while the simulated devices have
  // answered what the client sent them (sim::PacedClock), until the test ends: a road's
  // reply windows close on its device's own silence, not on a simulator thread that a
  // loaded machine kept waiting.
  void PaceDevices() {
    if (!paced_) paced_.emplace();
  }
  // The client's UI thread did not answer a posted message within 250 ms of program time
  // (UiProbe, which asks it all along): the test fails. From the probe's thread.
  virtual void UiAnsweredLate(const std::string& what) { ClientWindows::AnswerWatch::FailTheTest(what); }
  // The line the client logged last (UTF-8), from any thread.
  std::string LastLogLine() const;

  std::optional<sim::PacedClock> paced_;  // first made, last gone
  Environment env_;
  ClientWindows::AnswerWatch answerWatch_{[this](const std::string& what) { UiAnsweredLate(what); },
                                          [this] { return LastLogLine(); }};
  std::unique_ptr<ClientWindows> client_;
};

}  // namespace roadtest
