#pragma once
// What the tests of the steps after an upload and of the adapter share on the road fixture.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "FactoryOperation.h"
#include "RoadFixture.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "ZolviSelectUserDlg.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {

// The application object outlives a test's client: no port or link of an earlier test's
// device may stand for this one's. Nor does the pedometer library's one operation object,
// which a program's end takes with it: an exchange the end cut short leaves its port open,
// and a client started after it must find the port as a new program does.
inline void ForgetEarlierDevices() {
  CFactoryOperation::Release();
  theApp.g_GixPort.Empty();
  theApp.g_iGixPortNum = 0;
  theApp.m_bBlueToothConnected = 0;
  theApp.m_bScanBlueTooth = 1;
}

// Everything the client has logged (GBK): a log upload moves the rolling log into the
// merged log, so that comes first, then what was written since. Read in that order, a
// merge meanwhile can hide a line from one reading but never show it twice.
inline std::string WholeClientLog(const shelltest::Environment& env) {
  std::ifstream merged(env.LogFolder() / "trelmNewAllLog.txt", std::ios::binary);
  std::string log(std::istreambuf_iterator<char>(merged), {});
  return log + env.LogText();
}

// How often a line (UTF-8) occurs in everything the client has logged.
inline int LogCount(const shelltest::Environment& env, const std::string& utf8) {
  const std::string log = WholeClientLog(env), line = plat::Utf8ToGbk(utf8);
  int count = 0;
  for (std::size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + line.size())) ++count;
  return count;
}

// A failed road shows the end of the client's log, which says where it stopped.
inline void PrintClientLogEnd(const shelltest::Environment& env) {
  std::string log = WholeClientLog(env);
  std::replace(log.begin(), log.end(), '\0', '\n');
  // From a line's start, so no double-byte character is cut in two.
  const std::size_t from = log.size() > 12000 ? log.find('\n', log.size() - 12000) : 0;
  log = plat::GbkToUtf8(log.substr(from == std::string::npos ? log.size() : from));
  std::printf("--- client log (end) ---\n%s\n", log.c_str());
}

// A SOAP answer given as it stands.
inline fake::Answer SoapXml(const std::string& xml) {
  fake::Answer a;
  a.text = xml;
  a.echo = false;
  return a;
}

// The service's clock `shift` seconds from now, with its tolerances, alert switch and the
// account's zone.
// Returns the service's time it gives (seconds since 1970).
inline long long ScriptServiceClock(shelltest::Environment& env, long long shift, const char* alert, int small,
                                    int split, int zone = 8) {
  const long long serviceNow = static_cast<long long>(std::time(nullptr)) + shift;
  std::ostringstream xml;
  xml << "<r><resultCode>0000</resultCode><respMsg>" << fake::JsonCommands::Base64(plat::Utf8ToGbk("设备时间不准，是否校准？"))
      << "</respMsg><isAlert>" << alert << "</isAlert><nowdate>" << serviceNow
      << "</nowdate><smallsplitMills>" << small << "</smallsplitMills><splitMills>" << split
      << "</splitMills><timezone>" << zone << "</timezone></r>";
  env.Service().Script("strTimeSet_service", {SoapXml(xml.str())});
  return serviceNow;
}

// A device clock (seconds since 1970) set from the service's time `serviceNow`, `shift`
// ahead of the wall clock when it was scripted: at or after that time, and no further
// beyond it than the program time that can have passed since, however long the road took
// (the client adds what its clock counted since the answer; within two minutes either
// way: clocks that keep minutes only).
inline void ExpectOnServiceClock(long long device, long long serviceNow, long long shift) {
  const double realPassed = static_cast<double>(static_cast<long long>(std::time(nullptr)) - (serviceNow - shift));
  const auto programPassed = static_cast<long long>(realPassed / plat::TimeScale());
  EXPECT_GT(device, serviceNow - 120) << "the device runs on the service's clock";
  EXPECT_LT(device, serviceNow + programPassed + 120);
}

// The service's answer of walking periods and settings, each unlike a device's defaults.
inline Json::Value ServicePeriodsAnswer() {
  Json::Value periods = fake::JsonCommands::DefaultAnswer("PedDataSync");
  Json::Value& item = periods["data"][0];
  item["wsgInfo"]["goalStepNum"] = 9000;
  item["wsgInfo"]["stepwith"] = 72;
  item["wsgInfo"]["weight"] = 61;
  item["zmrule"]["morningBegin"] = "7";
  item["zmrule"]["morningEnd"] = "9";
  item["zmrule"]["morningStepNum"] = "3500";
  item["zmrule"]["eveningBegin"] = "19";
  item["zmrule"]["eveningEnd"] = "21";
  item["zmrule"]["eveningStepNum"] = 4500;
  return periods;
}

inline void ScriptServicePeriods(shelltest::Environment& env) {
  env.Json().Script("PedDataSync", {fake::JsonCommands::Plain(ServicePeriodsAnswer())});
}

// The user runs no prescription; the service has assessed prescription 13: the running
// one's task, but from 9 to 11 o'clock.
inline void ScriptAssessedPrescription(shelltest::Environment& env) {
  Json::Value recipes = fake::JsonCommands::DefaultAnswer("recipeDownLoad");
  Json::Value& item = recipes["data"][0];
  item["currentRecipeStatus"] = "0";
  Json::Value next = item["listrecipe"][0];
  next["recipenumber"] = "13";
  next["state"] = "2";
  next["listtask"][0]["scopetime"] = "9,11";
  item["listrecipe"].append(next);
  env.Json().Script("recipeDownLoad", {fake::JsonCommands::Plain(recipes)});
}

// A pedometer's walking periods and settings, in one shape for every kind.
struct WalkingSettings {
  int weight = 0, stride = 0, goalThousands = 0;
  int morningBegin = 0, morningEnd = 0, morningGoal = 0;
  int eveningBegin = 0, eveningEnd = 0, eveningGoal = 0;
  bool operator==(const WalkingSettings&) const = default;
};

inline void PrintTo(const WalkingSettings& s, std::ostream* os) {
  *os << "weight " << s.weight << ", stride " << s.stride << ", goal " << s.goalThousands << "000, morning "
      << s.morningBegin << "-" << s.morningEnd << " " << s.morningGoal << ", evening " << s.eveningBegin << "-"
      << s.eveningEnd << " " << s.eveningGoal;
}

// The device holds what ScriptServicePeriods gave it.
inline void ExpectServicePeriods(const WalkingSettings& held) {
  EXPECT_EQ(held.weight, 61);
  EXPECT_EQ(held.stride, 72);
  EXPECT_EQ(held.goalThousands, 9);
  EXPECT_EQ(held.morningBegin, 7);
  EXPECT_EQ(held.morningEnd, 9);
  EXPECT_EQ(held.morningGoal, 3500);
  EXPECT_EQ(held.eveningBegin, 19);
  EXPECT_EQ(held.eveningEnd, 21);
  EXPECT_EQ(held.eveningGoal, 4500);
}

// Waits until the version check and log upload that end a road have run.
inline bool WaitForAfterUpload(shelltest::ClientWindows& client) {
  return shelltest::Eventually(
      [&] {
        bool done = false;
        client.OnUiThread([&] {
          done = client.Recorded().Has("start:ThreadBackUploaded") && !client.Main().LogUploadBusy() &&
                 !CTrelm_NewDlg::IsRunning(client.Main().WorkerHandle(Worker::BackUploaded));
        });
        return done;
      },
      kRoadPatienceMs / 1000);
}

// Every notice of `texts` is seen and closed, the newest first as a user must (a
// notice shown while another is open lies above it); one without buttons closes itself
// once seen (AfterRoadTest holds the clock until then). One of `mayCome` is closed too
// when it comes.
inline void CloseNotices(std::multiset<std::wstring> texts, const std::set<std::wstring>& mayCome = {}) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
  std::set<HWND> seen;
  for (;;) {
    const std::vector<HWND> open = OpenNoticesNow();
    if (texts.empty() && open.empty()) break;
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "notices still open or missing";
      break;
    }
    if (open.empty()) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      continue;
    }
    // A user answers what has come to rest: a notice may open right above another.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    if (OpenNoticesNow() != open) continue;
    HWND newest = open.back();
    shelltest::at::WaitIdle(newest);
    if (seen.insert(newest).second) {
      HWND label = shelltest::at::FindControl(newest, 1015);
      const std::wstring text = label ? shelltest::at::Text(label) : std::wstring();
      shelltest::ClockHoldAtDialogs::Seen(newest);
      const auto one = texts.find(text);
      if (one != texts.end()) {
        texts.erase(one);
      } else if (!mayCome.count(text)) {
        // Its picture says what it was when its text does not.
        shelltest::at::SavePng(newest, shelltest::PngPath("unexpected_notice.png"));
        ADD_FAILURE() << "unexpected notice: " << plat::WideToUtf8(text);
      }
      // Pressed through the button itself, not at a point of the screen: a notice that its
      // thread opens right above this one meanwhile (from this one's loop) must not take
      // the press meant for this one, and close before it was read.
      HWND ok = shelltest::at::FindControl(newest, 1037);
      if (ok && IsWindowVisible(ok)) PostMessageW(ok, BM_CLICK, 0, 0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (const std::wstring& text : texts) ADD_FAILURE() << "no notice: " << plat::WideToUtf8(text);
}

// The service keeps an answer waiting until the test lets it go.
class HeldAnswer {
 public:
  // Holds `answer`, which the test then scripts.
  explicit HeldAnswer(fake::JsonAnswer& answer) {
    answer.before = [state = state_] {
      std::unique_lock lock(state->lock);
      state->arrived = true;
      state->changed.notify_all();
      state->changed.wait_for(lock, std::chrono::milliseconds(kRoadPatienceMs), [&] { return state->released; });
    };
  }
  // Holds the service's answer to a command.
  HeldAnswer(shelltest::Environment& env, const std::string& command, fake::JsonAnswer answer) : HeldAnswer(answer) {
    env.Json().Script(command, {answer});
  }
  ~HeldAnswer() { Release(); }
  HeldAnswer(const HeldAnswer&) = delete;
  HeldAnswer& operator=(const HeldAnswer&) = delete;

  // The request has reached the service.
  bool WaitArrived() {
    std::unique_lock lock(state_->lock);
    return state_->changed.wait_for(lock, std::chrono::milliseconds(kRoadPatienceMs), [&] { return state_->arrived; });
  }
  void Release() {
    std::lock_guard lock(state_->lock);
    state_->released = true;
    state_->changed.notify_all();
  }

 private:
  struct State {
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false, released = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// A road whose steps after the upload run as the client's: the service's walking
// settings scripted, the prescription report and the log upload answered.
class AfterRoadTest : public RoadTest {
 protected:
  void SetUp() override {
    RoadTest::SetUp();
    ForgetEarlierDevices();
    ScriptServicePeriods(env_);
    env_.Service().Script("strLogCommit_service", {SoapXml("<r><resultCode>0000</resultCode></r>")});
    env_.Service().Script("RecipeSync", {SoapXml("<r><resultCode>0000</resultCode></r>")});
  }

  void TearDown() override {
    if (HasFailure()) PrintClientLogEnd(env_);
    transients_.reset();
    RoadTest::TearDown();
  }

  // The client, with the clock held while the clock notice (which closes itself) or the
  // user selection (which chooses by itself) waits to be read.
  void StartClient(std::function<void(ScriptedMainDlg&)> prepare = nullptr) {
    RoadTest::StartClient(true, std::move(prepare));
    transients_ = std::make_unique<shelltest::ClockHoldAtDialogs>(*client_, [](HWND h) {
      static const auto clockNotice = shelltest::NoticeShowing({L"设备时间错误，已校正。"});
      return clockNotice(h) || dynamic_cast<CZolviSelectUserDlg*>(CWnd::FromHandlePermanent(h)) != nullptr;
    });
  }

  // The SOAP requests of one operation the service received.
  std::vector<fake::RecordedRequest> Soap(const std::string& operation) {
    std::vector<fake::RecordedRequest> found;
    for (const fake::RecordedRequest& r : env_.Service().Requests())
      if (r.soap && r.operation == operation) found.push_back(r);
    return found;
  }

  bool HasCode(WPARAM code) const {
    const std::vector<WPARAM> codes = CodeTrace();
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  }

  std::unique_ptr<shelltest::ClockHoldAtDialogs> transients_;
};

}  // namespace roadtest
