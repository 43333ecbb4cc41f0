// What follows an upload, end to end on the serial pedometer's road: the service's walking
// periods and settings, its prescription and its clock end up in the simulated device;
// the version check writes the update address and starts the updater or not; the log
// reaches the service gathered, with its blocks and without secrets.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include "Base64.h"
#include "SettingsAnswers.h"
#include "CtrelmLogger.h"
#include "LogGathering.h"
#include "AfterRoadSupport.h"
#include "RoadFixture.h"
#include "TrelmApp.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

constexpr char kSeparator[] =
    "^_^========================================================================================^_^\r\n";

// The text of a child element in a payload document ("" when missing).
std::string Element(const std::string& xml, const std::string& name) {
  const std::string open = "<" + name + ">", close = "</" + name + ">";
  const std::size_t from = xml.find(open);
  if (from == std::string::npos) return {};
  const std::size_t to = xml.find(close, from);
  return to == std::string::npos ? std::string() : xml.substr(from + open.size(), to - from - open.size());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class AfterUploadTest : public AfterRoadTest {
 protected:
  long long ScriptClock(long long shift, const char* alert, int small, int split, int zone = 8) {
    return ScriptServiceClock(env_, shift, alert, small, split, zone);
  }

  // The client with the steps after the upload real; a prescription pedometer plugged in.
  void StartRoad(const Json::Value& bindAnswer) {
    env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(bindAnswer)});
    StartClient();
    client_->OnUiThread([&] { Main().realAfterUpload = true; });
    device_ = MakeSerialPedometer();
    device_->With([&](sim::PedometerState& s) { std::copy(std::begin(s.clock), std::end(s.clock), clockBefore_); });
    Plug(*device_);
  }

  // Waits until the version check and log upload of the road have ended.
  void WaitForAfterUpload() {
    if (!roadtest::WaitForAfterUpload(*client_)) ADD_FAILURE() << "the log upload did not end";
  }

  // The device's clock as seconds of the local wall clock.
  std::time_t DeviceClock() {
    std::tm t{};
    device_->With([&](sim::PedometerState& s) {
      t.tm_year = s.clock[0] + 100;
      t.tm_mon = s.clock[1] - 1;
      t.tm_mday = s.clock[2];
      t.tm_hour = s.clock[3];
      t.tm_min = s.clock[4];
      t.tm_sec = s.clock[5];
    });
    t.tm_isdst = -1;
    return std::mktime(&t);
  }

  bool ClockUntouched() {
    bool same = true;
    device_->With([&](sim::PedometerState& s) { same = std::equal(std::begin(s.clock), std::end(s.clock), clockBefore_); });
    return same;
  }

  // The logs the service received, in order, decoded.
  std::vector<std::string> SentLogs() {
    std::vector<std::string> sent;
    for (const auto& r : Soap("strLogCommit_service")) sent.push_back(Base64Decode(Element(r.Child("in0")->text, "logData")));
    return sent;
  }

  void StartLogUpload() {
    client_->OnUiThread([&] {
      LRESULT failure = 0;
      Main().StartLogUpload(true, &failure);
    });
  }

  std::unique_ptr<sim::SerialPedometer> device_;
  int clockBefore_[6] = {};
};

// How often `text` holds `part`.
int Occurrences(const std::string& text, const std::string& part) {
  int count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++count;
  return count;
}

// The numbered lines "<tag> 00000" ... of a test, each padded to about 100 bytes.
void LogNumbered(const char* tag, int from, int to) {
  for (int i = from; i < to; ++i)
    CtrelmLogger::Instance()->Log(3, "%s %05d %s", tag, i, "................................................");
}

// How often each numbered line of a tag stands in `text`, by number.
std::map<int, int> NumberedCounts(const std::string& text, const std::string& tag) {
  std::map<int, int> counts;
  const std::string head = tag + " ";
  for (std::size_t at = text.find(head); at != std::string::npos; at = text.find(head, at + head.size()))
    ++counts[std::atoi(text.c_str() + at + head.size())];
  return counts;
}

const sim::SimModel& Rx488() { return *sim::FindSimModel("RX488", "0bd101"); }

TEST_F(AfterUploadTest, SerialPedometerTakesTheServicesPeriodsPrescriptionAndClock) {
  // The service's clock is an hour ahead: beyond the tolerance, set with the notice.
  const long long serviceNow = ScriptClock(3600, "off", 60, 600);
  // A line that carries the user's token, as a careless log line would.
  CtrelmLogger::Instance()->Log(3, "【test】accessToken=%s password=%s", "tok-road", "pw-road-1");
  StartRoad(PedometerBindAnswer(Rx488(), true));
  CloseNotices({L"数据上传成功！", L"设备时间错误，已校正。"});
  WaitForAfterUpload();

  device_->With([&](sim::PedometerState& s) {
    ExpectServicePeriods({s.weight, s.stepWidth, s.goalThousands, s.morningBegin, s.morningEnd, s.morningGoal,
                          s.eveningBegin, s.eveningEnd, s.eveningGoal});
    EXPECT_EQ(s.d1, 1) << "the maker's flag is set once";
    EXPECT_NE(s.presSwitch, 0x55) << "the service's switch is on";
    // The service's running prescription 12: one task of 30 minutes, pace from 80, 6 to 8 o'clock.
    EXPECT_EQ(s.prescription[0], 0);
    EXPECT_EQ(s.prescription[1], 12);
    EXPECT_EQ(s.prescription[18], 80);
    EXPECT_EQ(s.prescription[26], 6);
    EXPECT_EQ(s.prescription[27], 8);
    EXPECT_EQ(s.prescription[42], 1);
  });
  ExpectOnServiceClock(static_cast<long long>(DeviceClock()), serviceNow, 3600);
  EXPECT_EQ(Main().m_GixAllData.m_InitInfo.weight, 61);

  EXPECT_TRUE(HasCode(UM_CLOCK_CORRECTED));
  EXPECT_FALSE(HasCode(UM_SHOW_NOTICE)) << "no write was refused";
  EXPECT_FALSE(HasCode(UM_FUTURE_RECORDS));
  EXPECT_FALSE(HasCode(UM_OPEN_TIME_SETTINGS));
  std::vector<std::string> commands;
  for (const auto& r : env_.Json().Requests()) commands.push_back(r.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"BindQuery", "pcUploadData", "PedDataSync", "recipeDownLoad"}));
  EXPECT_EQ(Soap("strTimeSet_service").size(), 1u);
  EXPECT_EQ(Soap("strClientVersionChecked_service").size(), 1u);
  EXPECT_TRUE(Soap("RecipeSync").empty()) << "a running prescription is not upgraded";
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1")) << "no next prescription";

  // The log reached the service: one block, the token and the password masked.
  const auto logs = Soap("strLogCommit_service");
  ASSERT_EQ(logs.size(), 1u);
  const std::string sent = Base64Decode(Element(logs[0].Child("in0")->text, "logData"));
  EXPECT_EQ(sent.rfind(kSeparator, 0), 0u);
  EXPECT_EQ(sent.find("tok-road"), std::string::npos);
  EXPECT_EQ(sent.find("pw-road-1"), std::string::npos);
  EXPECT_NE(sent.find("accessToken=***"), std::string::npos);
  EXPECT_NE(sent.find(plat::Utf8ToGbk("线程ThreadGetD3N4执行完成！")), std::string::npos);
  const std::string merged = ReadFile(env_.LogFolder() / "trelmNewAllLog.txt");
  EXPECT_EQ(merged, sent + std::string(1, '\0'));
}

TEST_F(AfterUploadTest, AskedClockChangeRefusedLeavesTheClock) {
  // Half an hour off, inside the tolerances, and the service wants the user asked.
  ScriptClock(1800, "on", 60, 7200);
  StartRoad(PedometerBindAnswer(Rx488(), true));
  const NoticeView question = WaitForNotice(L"设备时间不准，是否校准？");
  ASSERT_NE(question.hwnd, nullptr);
  at::Click(at::FindControl(question.hwnd, 1036));
  EXPECT_EQ(at::WaitForWindowGone(question.hwnd, 20000), nullptr);
  CloseNotices({L"数据上传成功！"});
  WaitForAfterUpload();
  EXPECT_TRUE(ClockUntouched());
  EXPECT_FALSE(HasCode(UM_CLOCK_CORRECTED));
  EXPECT_TRUE(HasCode(UM_ASK_QUESTION));
}

TEST_F(AfterUploadTest, AnotherAccountZoneOffersTheZoneSettingsAndLeavesTheClock) {
  ScriptClock(3600, "off", 60, 600, -5);
  StartRoad(PedometerBindAnswer(Rx488(), true));
  CloseNotices({L"数据上传成功！"});
  WaitForAfterUpload();
  EXPECT_TRUE(client_->Recorded().Has("settings:-1,1")) << "the time settings are offered";
  EXPECT_TRUE(HasCode(UM_OPEN_TIME_SETTINGS));
  EXPECT_TRUE(ClockUntouched());
}

TEST_F(AfterUploadTest, NewlyAssessedPrescriptionIsReportedAndInstalled) {
  const long long serviceNow = ScriptClock(0, "off", 60, 600);
  ScriptAssessedPrescription(env_);
  StartRoad(PedometerBindAnswer(Rx488(), true));
  CloseNotices({L"数据上传成功！", L"处方下载成功"});
  WaitForAfterUpload();
  device_->With([&](sim::PedometerState& s) {
    EXPECT_EQ(s.prescription[1], 13);
    EXPECT_EQ(s.prescription[26], 9);
    EXPECT_EQ(s.prescription[27], 11);
  });
  const auto reports = Soap("RecipeSync");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Element(reports[0].Child("in0")->text, "recipenumber"), "13");
  EXPECT_EQ(Main().m_GixAllData.m_CurrentPrescription.recipenumber, 13);
  EXPECT_EQ(Main().m_GixAllData.m_NextPrescription.recipenumber, 10);
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1"));
  if (!ClockUntouched()) ExpectOnServiceClock(static_cast<long long>(DeviceClock()), serviceNow, 0);
}

// The answer to the assessed prescription's first write is lost on its way back, while the
// pedometer took it whole: the client reads it back instead of taking the silence for a
// refusal, so the service is told of it once, the user sees its success and no notice of
// a failure, and it is written once.
TEST_F(AfterUploadTest, AnAssessedPrescriptionWhoseAnswerIsLostIsReadBackAndReported) {
  ScriptClock(0, "off", 60, 600);
  ScriptAssessedPrescription(env_);
  StartRoad(PedometerBindAnswer(Rx488(), true));
  // The road's recovery writes the running prescription first; the upgrade's first write
  // goes unanswered.
  device_->SetFault({sim::Fault::Silence, 0x3E, 1, 1});
  CloseNotices({L"数据上传成功！", L"处方下载成功"});
  WaitForAfterUpload();
  device_->With([&](sim::PedometerState& s) { EXPECT_EQ(s.prescription[1], 13); });
  const auto reports = Soap("RecipeSync");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(Element(reports[0].Child("in0")->text, "recipenumber"), "13");
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x3E), 2) << "the recovery's write and the upgrade's, once";
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1"));
  EXPECT_EQ(Main().m_GixAllData.m_CurrentPrescription.recipenumber, 13);
}

// A pedometer that takes none of the assessed prescription's writes: the service is told
// nothing, the user is asked for the step screen at each try, and the page is offered.
TEST_F(AfterUploadTest, AnAssessedPrescriptionThePedometerDoesNotTakeIsNotReported) {
  ScriptClock(0, "off", 60, 600);
  ScriptAssessedPrescription(env_);
  StartRoad(PedometerBindAnswer(Rx488(), true));
  // The recovery's write is taken, the assessed prescription's writes are not.
  device_->SetOrderTap([&](int, int command, const std::vector<std::uint8_t>& data) {
    if (command == 0x3E && data.size() > 2 && data[2] == 13)
      device_->With([](sim::PedometerState& s) { s.acceptPrescription = false; });
  });
  const std::wstring stepScreen = L"设置失败，请将设备切换到计步界面后重试";
  CloseNotices(std::multiset<std::wstring>{L"数据上传成功！", stepScreen, stepScreen, stepScreen});
  WaitForAfterUpload();
  device_->With([&](sim::PedometerState& s) { EXPECT_NE(s.prescription[1], 13); });
  EXPECT_TRUE(Soap("RecipeSync").empty()) << "the service was told of a prescription the device does not hold";
  EXPECT_TRUE(client_->Recorded().Has("settings:3,1")) << "the prescription page is offered";
  EXPECT_EQ(Main().m_GixAllData.m_NextPrescription.recipenumber, 13);
}

// The service refuses the report of an assessed prescription the pedometer took: the
// refusal is logged and filed as an abnormal report, and the page offered. At the next
// road the pedometer still holds it: the service is told again, and takes it, and the
// device keeps it (the road's recovery does not write the old one back over it).
TEST_F(AfterUploadTest, ARefusedReportIsFiledAndMadeGoodAtTheNextRoad) {
  ScriptClock(0, "off", 60, 600);
  ScriptAssessedPrescription(env_);
  env_.Service().Script("RecipeSync", {fake::SettingsResult("2001", "拒绝"), fake::SettingsResult("0", "成功")});
  const size_t reportsBefore = env_.Portal().Requests(fake::PortalPage::Abnormal).size();
  StartRoad(PedometerBindAnswer(Rx488(), true));
  CloseNotices({L"数据上传成功！"});
  WaitForAfterUpload();
  device_->With([&](sim::PedometerState& s) { EXPECT_EQ(s.prescription[1], 13); });
  ASSERT_EQ(Soap("RecipeSync").size(), 1u);
  EXPECT_EQ(LogCount(env_, "SyncRecipe() Failed --- 新评估处方"), 1);
  EXPECT_EQ(env_.Portal().Requests(fake::PortalPage::Abnormal).size(), reportsBefore + 1) << "an abnormal report";
  EXPECT_TRUE(client_->Recorded().Has("settings:3,1"));
  EXPECT_EQ(Main().m_GixAllData.m_NextPrescription.recipenumber, 13);

  // The next road, the same pedometer.
  Settle();
  const int before = Main().DeviceChangesHandled();
  device_->Unplug();
  ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
  device_->ClearLog();
  client_->Recorded().Clear();
  Plug(*device_);
  CloseNotices({L"数据上传成功！"});
  WaitForAfterUpload();
  const auto reports = Soap("RecipeSync");
  ASSERT_EQ(reports.size(), 2u) << "told again at the next road";
  EXPECT_EQ(Element(reports[1].Child("in0")->text, "recipenumber"), "13");
  const std::vector<int> commands = device_->Commands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x3E), 0) << "the pedometer keeps what it holds";
  device_->With([&](sim::PedometerState& s) { EXPECT_EQ(s.prescription[1], 13); });
  EXPECT_FALSE(client_->Recorded().Has("settings:3,1")) << "nothing left for the page";
  EXPECT_EQ(Main().m_GixAllData.m_CurrentPrescription.recipenumber, 13);
  EXPECT_EQ(Main().m_GixAllData.m_NextPrescription.recipenumber, 10);
}

// The version check alone, after a failed reading: the address is written for the
// updater, which starts at once, after "是", or not at all.
TEST_F(AfterUploadTest, VersionCheckWritesTheAddressAndStartsTheUpdaterAsTheSwitchSays) {
  struct Case {
    const char* alarm;
    int button;  // 0: no question; 1037 是, 1036 否
    bool started;
  } const cases[] = {{"on", 1037, true}, {"on", 1036, false}, {"off", 0, true}, {"", 0, true}, {"ON", 0, true}};
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  int round = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("switch ") + c.alarm);
    const std::string url = "http://127.0.0.1/update/pkg" + std::to_string(++round) + ".zip";
    env_.Service().Script("strClientVersionChecked_service",
                          {SoapXml("<r><resultCode>0</resultCode><updateUrl>" + url + "</updateUrl><alarmt>" +
                                   c.alarm + "</alarmt></r>")});
    client_->Recorded().Clear();
    env_.Service().ClearRequests();
    client_->OnUiThread([&] {
      LRESULT failure = 0;
      Main().StartLogUpload(false, &failure);
    });
    if (c.button) {
      const NoticeView question = WaitForNotice(L"发现新版本，是否升级？");
      ASSERT_NE(question.hwnd, nullptr);
      at::Click(at::FindControl(question.hwnd, c.button));
      EXPECT_EQ(at::WaitForWindowGone(question.hwnd, 20000), nullptr);
    }
    WaitForAfterUpload();
    EXPECT_EQ(ReadFile(env_.LogFolder() / "UpdateUrl"), url) << "the address alone, no line end";
    EXPECT_EQ(client_->Recorded().Has("program:trelmUpdate.exe"), c.started);
    EXPECT_TRUE(Soap("strLogCommit_service").empty()) << "an update goes instead of the log";
  }
  // A failed check (no result code) sends the log instead and leaves the address file.
  env_.Service().Script("strClientVersionChecked_service", {SoapXml("<r><updateUrl>http://x/y</updateUrl></r>")});
  client_->Recorded().Clear();
  client_->OnUiThread([&] {
    LRESULT failure = 0;
    Main().StartLogUpload(false, &failure);
  });
  WaitForAfterUpload();
  EXPECT_FALSE(client_->Recorded().Has("program:trelmUpdate.exe"));
  EXPECT_EQ(Soap("strLogCommit_service").size(), 1u);
  EXPECT_EQ(ReadFile(env_.LogFolder() / "UpdateUrl"), "http://127.0.0.1/update/pkg5.zip");
}

TEST_F(AfterUploadTest, EachLogUploadAppendsOneBlockAndEmptiesTheLastLogOfWhatItRead) {
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  for (int round = 1; round <= 2; ++round) {
    CtrelmLogger::Instance()->Log(3, "round %d accessToken=%s", round, "tok-road");
    client_->Recorded().Clear();
    client_->OnUiThread([&] {
      LRESULT failure = 0;
      Main().StartLogUpload(true, &failure);
    });
    WaitForAfterUpload();
  }
  const auto logs = Soap("strLogCommit_service");
  ASSERT_EQ(logs.size(), 2u);
  const std::string first = Base64Decode(Element(logs[0].Child("in0")->text, "logData"));
  const std::string second = Base64Decode(Element(logs[1].Child("in0")->text, "logData"));
  EXPECT_NE(first.find("round 1 accessToken=***"), std::string::npos);
  EXPECT_EQ(second.find("round 1"), std::string::npos) << "the log read last was emptied";
  EXPECT_NE(second.find("round 2 accessToken=***"), std::string::npos);
  // A line logged between the reading and the emptying (the merge's own) is not lost.
  EXPECT_EQ(first.find("@AddNewLogToTheWholeLog Success!"), std::string::npos);
  EXPECT_NE(second.find("@AddNewLogToTheWholeLog Success!"), std::string::npos) << "a line logged meanwhile is lost";
  const std::string merged = ReadFile(env_.LogFolder() / "trelmNewAllLog.txt");
  EXPECT_EQ(merged, first + std::string(1, '\0') + second + std::string(1, '\0'));
  EXPECT_EQ(merged.find("tok-road"), std::string::npos);
}

// A ring that has moved on to its second file keeps the first until it comes round
// again: every upload cuts each file by what it read of it, so no line goes up twice.
TEST_F(AfterUploadTest, ARingThatMovedOnSendsEachLineOnce) {
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  // The client's ring, at 2 x 64 KiB.
  const std::string base = plat::Utf8ToGbk((env_.LogFolder() / "trelm.NewLog").string());
  CtrelmLogger::Instance()->Configure(base.c_str(), kClientLogFileCount, 64 * 1024);
  // About 75 KiB in the first round: the first file fills and the ring moves on.
  const int rounds[][2] = {{0, 750}, {750, 760}, {760, 770}};
  for (const auto& lines : rounds) {
    LogNumbered("ring line", lines[0], lines[1]);
    if (lines[0] == 0) {
      ASSERT_TRUE(std::filesystem::exists(env_.LogFolder() / "trelm.NewLog.1")) << "the ring moved on";
    }
    StartLogUpload();
    WaitForAfterUpload();
  }
  CtrelmLogger::Instance()->Configure(base.c_str(), kClientLogFileCount, kClientLogSizeLimit);
  const std::vector<std::string> sent = SentLogs();
  ASSERT_EQ(sent.size(), 3u);
  std::string merged;
  std::map<int, int> everywhere;
  for (std::size_t r = 0; r < sent.size(); ++r) {
    merged += sent[r] + std::string(1, '\0');
    std::map<int, int> counts = NumberedCounts(sent[r], "ring line");
    for (int i = rounds[r][0]; i < rounds[r][1]; ++i) EXPECT_EQ(counts[i], 1) << "line " << i << " in upload " << r + 1;
    for (const auto& [i, n] : counts) everywhere[i] += n;
  }
  for (const auto& [i, n] : everywhere) EXPECT_EQ(n, 1) << "line " << i;
  EXPECT_EQ(ReadFile(env_.LogFolder() / "trelmNewAllLog.txt"), merged);
}

// The service does not take a log upload: an HTML error page, a dropped connection, a
// SOAP fault, or an answer whose result code refuses it; one after another, then one it
// takes, then one more. The lines of each upload it did not take stay in the rolling
// files and go with the next: every line reaches the service in an upload it took exactly
// once, lines logged while an upload waited for its answer included, and the merged log,
// which holds what the service took, holds each line once too.
TEST_F(AfterUploadTest, LinesOfALogUploadTheServiceDidNotTakeGoWithTheNext) {
  struct Round {
    const char* name;
    fake::Answer answer;
    bool taken;
  } const rounds[] = {
      {"HTML 500 page", fake::Answer{fake::AnswerKind::Html500}, false},
      {"dropped connection", fake::Answer{fake::AnswerKind::Drop}, false},
      {"SOAP fault", fake::Answer{fake::AnswerKind::Fault, "busy"}, false},
      {"refused", SoapXml("<r><resultCode>1001</resultCode></r>"), false},
      {"taken", SoapXml("<r><resultCode>0000</resultCode></r>"), true},
      {"taken again", SoapXml("<r><resultCode>0000</resultCode></r>"), true},
  };
  constexpr int kLines = 10, kMeanwhile = 3;
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  std::mutex lock;
  std::size_t round = 0;
  std::vector<std::pair<std::size_t, std::string>> received;  // the round, what it carried
  std::set<std::size_t> waited;
  env_.Service().Respond("strLogCommit_service", [&](const fake::RecordedRequest& request) {
    std::lock_guard guard(lock);
    received.emplace_back(round, Base64Decode(Element(request.Child("in0")->text, "logData")));
    // Logged after the gathering, before its answer: the cut must keep them.
    const int from = static_cast<int>(round * kMeanwhile);
    if (waited.insert(round).second) LogNumbered("answer-wait", from, from + kMeanwhile);
    return rounds[round].answer;
  });
  for (std::size_t r = 0; r < std::size(rounds); ++r) {
    {
      std::lock_guard guard(lock);
      round = r;
    }
    LogNumbered("round-line", static_cast<int>(r) * kLines, static_cast<int>(r + 1) * kLines);
    StartLogUpload();
    WaitForAfterUpload();
  }

  // What the service took, and what it was sent in all.
  std::map<int, int> lines, meanwhile, linesSent;
  std::set<std::size_t> roundsSent;
  for (const auto& [r, text] : received) {
    roundsSent.insert(r);
    for (const auto& [i, n] : NumberedCounts(text, "round-line")) linesSent[i] += n;
    if (!rounds[r].taken) continue;
    for (const auto& [i, n] : NumberedCounts(text, "round-line")) lines[i] += n;
    for (const auto& [i, n] : NumberedCounts(text, "answer-wait")) meanwhile[i] += n;
  }
  EXPECT_EQ(roundsSent.size(), std::size(rounds)) << "an upload never reached the service";
  const int allLines = static_cast<int>(std::size(rounds)) * kLines;
  for (int i = 0; i < allLines; ++i) {
    SCOPED_TRACE(rounds[static_cast<std::size_t>(i / kLines)].name);
    EXPECT_EQ(lines[i], 1) << "line " << i << " in the uploads the service took";
    EXPECT_GE(linesSent[i], 1) << "line " << i << " was never sent";
  }
  // The last upload's own lines logged meanwhile wait for the next upload.
  const int lastMeanwhile = static_cast<int>((std::size(rounds) - 1) * kMeanwhile);
  for (int i = 0; i < lastMeanwhile; ++i) EXPECT_EQ(meanwhile[i], 1) << "meanwhile " << i;
  std::string rolling;
  for (const auto& entry : std::filesystem::directory_iterator(env_.LogFolder()))
    if (entry.path().filename().string().rfind("trelm.NewLog.", 0) == 0) rolling += ReadFile(entry.path());
  for (int i = lastMeanwhile; i < lastMeanwhile + kMeanwhile; ++i) {
    EXPECT_EQ(meanwhile.count(i), 0u) << "meanwhile " << i << " went before it was logged";
    EXPECT_EQ(NumberedCounts(rolling, "answer-wait")[i], 1) << "meanwhile " << i << " is kept for the next upload";
  }
  EXPECT_TRUE(NumberedCounts(rolling, "round-line").empty()) << "a line taken by the service is still kept";
  // The merged log holds every line the service took, once.
  const std::string merged = ReadFile(env_.LogFolder() / "trelmNewAllLog.txt");
  const std::map<int, int> mergedLines = NumberedCounts(merged, "round-line");
  for (int i = 0; i < allLines; ++i)
    EXPECT_EQ(mergedLines.count(i) ? mergedLines.at(i) : 0, 1) << "line " << i << " in the merged log";
  const std::map<int, int> mergedMeanwhile = NumberedCounts(merged, "answer-wait");
  for (int i = 0; i < lastMeanwhile; ++i)
    EXPECT_EQ(mergedMeanwhile.count(i) ? mergedMeanwhile.at(i) : 0, 1) << "meanwhile " << i << " in the merged log";
  const auto taken = std::count_if(std::begin(rounds), std::end(rounds), [](const Round& r) { return r.taken; });
  EXPECT_EQ(Occurrences(merged, kSeparator), static_cast<int>(taken)) << "one block per upload the service took";
  // The responder reads this test's locals: it goes before they do.
  env_.Service().Script("strLogCommit_service", {SoapXml("<r><resultCode>0000</resultCode></r>")});
}

// Two starts in one step of the UI thread: the second follows the first and sends only
// what was logged after the first set the log aside.
TEST_F(AfterUploadTest, TwoLogUploadsStartedAtOnceSendEachLineOnce) {
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  LogNumbered("both", 0, 20);
  client_->Recorded().Clear();
  client_->OnUiThread([&] {
    LRESULT failure = 0;
    Main().StartLogUpload(true, &failure);
    Main().StartLogUpload(false, &failure);
    EXPECT_EQ(failure, 0);
  });
  WaitForAfterUpload();
  const auto starts = client_->Recorded().All();
  EXPECT_EQ(std::count(starts.begin(), starts.end(), "start:ThreadBackUploaded"), 2);
  const std::vector<std::string> sent = SentLogs();
  ASSERT_EQ(sent.size(), 2u);
  std::map<int, int> first = NumberedCounts(sent[0], "both");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(first[i], 1) << "line " << i;
  EXPECT_TRUE(NumberedCounts(sent[1], "both").empty()) << "the second upload sent the first one's lines again";
  // The first gathering's own lines, logged while it ran, go with the second.
  EXPECT_EQ(Occurrences(sent[0], "@AddNewLogToTheWholeLog Success!"), 0);
  EXPECT_EQ(Occurrences(sent[1], "@AddNewLogToTheWholeLog Success!"), 1);
}

// A gathering whose merged log cannot be written gives the files back, with the lines
// logged meanwhile after theirs; a file set aside by a gathering that never ended goes
// with the next one. Each line goes up once, and no file set aside stays behind.
TEST_F(AfterUploadTest, LinesOfAGatheringThatDidNotEndGoWithTheNext) {
  StartClient();
  const std::filesystem::path folder = env_.LogFolder();
  LogNumbered("kept", 0, 10);
  std::filesystem::create_directory(folder / "trelmNewAllLog.txt");  // cannot be appended to
  std::string text = "stale";
  EXPECT_EQ(Main().GetLogData(text), 0);
  EXPECT_TRUE(text.empty());
  LogNumbered("kept", 10, 20);
  std::filesystem::remove(folder / "trelmNewAllLog.txt");
  std::ofstream(folder / "trelm.NewLog.1.Lq3xZa", std::ios::binary) << "2024-01-01 08:00:00: [Info]\tleft 00000 \r\n";
  EXPECT_EQ(Main().GetLogData(text), 0);
  Main().LogDelivered(text, true);
  const std::map<int, int> kept = NumberedCounts(text, "kept");
  for (int i = 0; i < 20; ++i) EXPECT_EQ(kept.count(i) ? kept.at(i) : 0, 1) << "line " << i;
  EXPECT_LT(text.find("kept 00009"), text.find("kept 00010")) << "the lines logged meanwhile follow";
  EXPECT_EQ(NumberedCounts(text, "left"), (std::map<int, int>{{0, 1}}));
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name.rfind("trelm.NewLog.", 0) != 0 || name == "trelm.NewLog.0" || name == "trelm.NewLog.1") << name;
  }
}

// The program ends between the service's acceptance of a log upload and the end of what
// follows it: right after the acceptance is recorded, with the merged log half written,
// or with it whole and the lines not yet cut. The next start finishes the work: the
// merged log holds the block once, and no line the service took is sent again.
TEST_F(AfterUploadTest, ALogUploadTheServiceTookIsFinishedAtTheNextStartAndNotSentAgain) {
  StartClient();
  const std::filesystem::path folder = env_.LogFolder();
  const std::filesystem::path merged = folder / "trelmNewAllLog.txt";
  const struct {
    const char* name;
    CLogGathering::Step endsAfter;
  } stops[] = {
      {"recorded", CLogGathering::Step::Recorded},
      {"merged log half written", CLogGathering::Step::HalfMerged},
      {"merged log written", CLogGathering::Step::Merged},
  };
  int from = 0;
  for (const auto& stop : stops) {
    SCOPED_TRACE(stop.name);
    LogNumbered("taken", from, from + 20);
    const std::string mergedBefore = ReadFile(merged);
    std::string text;
    ASSERT_EQ(Main().GetLogData(text), 0);
    ASSERT_EQ(NumberedCounts(text, "taken").size(), 20u);
    Main().m_logGathering.EndsAfter(stop.endsAfter);
    Main().LogDelivered(text, true);
    Main().m_logGathering.EndsAfter(CLogGathering::Step::None);
    // The next start, and one more: the work is done once.
    CLogGathering::Recover(folder);
    CLogGathering::Recover(folder);
    EXPECT_EQ(ReadFile(merged), mergedBefore + text + std::string(1, '\0')) << "the merged log holds the block once";
    std::string next;
    ASSERT_EQ(Main().GetLogData(next), 0);
    EXPECT_TRUE(NumberedCounts(next, "taken").empty()) << "lines the service took are sent again";
    Main().LogDelivered(next, false);
    from += 20;
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "trelmLogGathering.journal"));
}

// A journal as the gathering writes one: each field its length, ':', itself and a line's end.
std::string JournalOf(const std::vector<std::string>& fields, const char* end = "end\n") {
  std::string out = "trelm-log-journal 1\n";
  for (const std::string& f : fields) out += std::to_string(f.size()) + ":" + f + "\n";
  return out + end;
}

// The journal the next start finds was damaged, or names files that are not the
// gathering's (beside the folder, or the merged log of another): the start goes on, the
// log says the journal was refused, the journal is set aside whole, and nothing it says is
// done: every file in the folder and beside it stays as it was. One journal of the
// gathering's own with an identity past the signed range is finished, as its own are.
TEST_F(AfterUploadTest, AJournalDamagedOrNamingFilesNotTheGatheringsIsSetAsideAndNothingOfItDone) {
  namespace fs = std::filesystem;
  const fs::path root = env_.LogFolder() / "journals";
  const std::string block = "2024-01-01 08:00:00: [Info]\tblock\r\n";
  const std::string twentyFive(25, '7');
  struct Case {
    const char* name;
    std::function<std::string(const fs::path& folder, const fs::path& outside)> journal;
    bool taken;
  };
  // A delivery whose merged log is `merged`, with `waiting` of the size and identity given.
  const auto deliver = [&](const fs::path& merged, const std::string& waiting, const std::string& size,
                           const std::string& id) {
    // The merged log held its 13 bytes before.
    return JournalOf({"deliver", "", "", "0", merged.string(), "13", waiting, size, id, block});
  };
  const auto consolidate = [&](const std::string& target, const std::vector<std::string>& sources) {
    std::vector<std::string> fields{"consolidate", "trelmLogGathering.tmp", target, std::to_string(sources.size())};
    fields.insert(fields.end(), sources.begin(), sources.end());
    fields.insert(fields.end(), {"", "-1", "", "0", "0", ""});
    return JournalOf(fields);
  };
  const auto inode = [](const fs::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    return std::to_string(st.st_ino);
  };
  const Case cases[] = {
      {"a first length of 21 digits",
       [&](const fs::path&, const fs::path&) {
         return "trelm-log-journal 1\n123456789012345678901:deliver\n" + JournalOf({}).substr(20);
       },
       false},
      {"a size of 25 digits",
       [&](const fs::path& f, const fs::path&) { return deliver(f / "trelmNewAllLog.txt", "", twentyFive, "1"); },
       false},
      {"a negative identity",
       [&](const fs::path& f, const fs::path&) { return deliver(f / "trelmNewAllLog.txt", "", "0", "-5"); }, false},
      {"a count of sources of 25 digits",
       [&](const fs::path&, const fs::path&) {
         return JournalOf({"consolidate", "trelmLogGathering.tmp", "trelm.NewLog.w0000000002", twentyFive});
       },
       false},
      {"cut short before its end",
       [&](const fs::path& f, const fs::path&) {
         const std::string whole = deliver(f / "trelmNewAllLog.txt", "", "0", "1");
         return whole.substr(0, whole.size() - 6);
       },
       false},
      {"the merged log of another folder",
       [&](const fs::path&, const fs::path& o) { return deliver(o / "trelmNewAllLog.txt", "", "0", "1"); }, false},
      {"another file as the merged log",
       [&](const fs::path& f, const fs::path&) { return deliver(f / "keep.txt", "", "0", "1"); }, false},
      {"a waiting file beside the folder",
       [&](const fs::path& f, const fs::path& o) {
         return deliver(f / "trelmNewAllLog.txt", "../outside/trelm.NewLog.w0000000001",
                        std::to_string(fs::file_size(o / "trelm.NewLog.w0000000001")),
                        inode(o / "trelm.NewLog.w0000000001"));
       },
       false},
      {"sources beside the folder",
       [&](const fs::path&, const fs::path&) {
         return consolidate("trelm.NewLog.w0000000001", {"../outside/trelm.NewLog.w0000000001", "/etc/hostname"});
       },
       false},
      {"a target beside the folder",
       [&](const fs::path&, const fs::path&) { return consolidate("../outside/trelm.NewLog.w0000000001", {}); },
       false},
      {"a source that is not a log file",
       [&](const fs::path&, const fs::path&) { return consolidate("trelm.NewLog.w0000000001", {"keep.txt"}); },
       false},
      {"an identity past the signed range",
       [&](const fs::path& f, const fs::path&) {
         return deliver(f / "trelmNewAllLog.txt", "trelm.NewLog.w0000000001", "3", "18446744073709551615");
       },
       true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = root / std::to_string(n) / "Trelm_New", outside = root / std::to_string(n++) / "outside";
    fs::create_directories(folder);
    fs::create_directories(outside);
    const std::map<fs::path, std::string> files = {
        {folder / "trelm.NewLog.0", "ring\r\n"},
        {folder / "trelm.NewLog.w0000000001", "aside\r\n"},
        {folder / "trelmNewAllLog.txt", "merged before"},
        {folder / "keep.txt", "kept"},
        {folder / "trelmLogGathering.tmp", "gathered"},
        {outside / "trelmNewAllLog.txt", "another merged log"},
        {outside / "trelm.NewLog.w0000000001", "outside\r\n"},
    };
    for (const auto& [path, text] : files) std::ofstream(path, std::ios::binary) << text;
    const std::string journal = c.journal(folder, outside);
    std::ofstream(folder / "trelmLogGathering.journal", std::ios::binary) << journal;
    const std::string logBefore = env_.LogText();
    CLogGathering::Recover(folder);
    EXPECT_FALSE(fs::exists(folder / "trelmLogGathering.journal"));
    const bool refused = env_.LogText().find(plat::Utf8ToGbk("日志上传的记录无法识别"), logBefore.size()) != std::string::npos;
    EXPECT_EQ(refused, !c.taken) << "what the log says";
    EXPECT_EQ(ReadFile(folder / "trelmLogGathering.journal.broken"), c.taken ? "" : journal) << "set aside whole";
    for (const auto& [path, text] : files) {
      if (c.taken && path == folder / "trelmNewAllLog.txt") {
        EXPECT_EQ(ReadFile(path), text + block + std::string(1, '\0')) << "the block the service took, once";
        continue;
      }
      // A refused journal's temporary file is the gathering's, whose next run removes it.
      if (path.filename() == "trelmLogGathering.tmp") continue;
      EXPECT_EQ(ReadFile(path), text) << path;
    }
  }
}

// The folder holds files named as set aside with a counter no client of ours wrote (more
// digits than a number holds, the largest a number holds): the gathering takes them as an
// older client's, by their time, and says so; their lines go up once with the others.
TEST_F(AfterUploadTest, LogFilesWithCountersPastTheirRangeAreGatheredByTheirTime) {
  StartClient();
  const std::filesystem::path folder = env_.LogFolder();
  const std::string names[] = {"trelm.NewLog.w" + std::string(25, '9'), "trelm.NewLog.w9223372036854775807",
                               "TRELM.NEWLOG.W18446744073709551616"};
  for (std::size_t i = 0; i < std::size(names); ++i)
    std::ofstream(folder / names[i], std::ios::binary) << "2024-01-01 08:00:00: [Info]\tfar " << 10000 + i << " \r\n";
  LogNumbered("near", 0, 5);
  std::string text;
  ASSERT_EQ(Main().GetLogData(text), 0);
  Main().LogDelivered(text, true);
  const std::map<int, int> far = NumberedCounts(text, "far");
  for (std::size_t i = 0; i < std::size(names); ++i)
    EXPECT_EQ(far.count(10000 + static_cast<int>(i)) ? far.at(10000 + static_cast<int>(i)) : 0, 1) << names[i];
  EXPECT_EQ(NumberedCounts(text, "near").size(), 5u);
  // Said before the files were set aside: the line goes with them.
  EXPECT_NE((text + env_.LogText()).find(plat::Utf8ToGbk("日志文件名中的序号无法识别")), std::string::npos)
      << "the log does not say so";
  for (const std::string& name : names) EXPECT_FALSE(std::filesystem::exists(folder / name)) << name << " stayed";
}

// Twenty gatherings, each cut short (the program ends before the service answers, and
// starts again) or refused, on a ring of about 56 KB: the log's files never hold more than
// the ring and one ring's worth set aside, in three files at most; the oldest lines go
// first and their count is logged. What is kept are the newest lines, each once, in a
// row, and they all go with the next upload the service takes.
TEST_F(AfterUploadTest, CutShortOrRefusedGatheringsKeepTheLogWithinItsBound) {
  StartClient();
  const std::filesystem::path folder = env_.LogFolder();
  const std::string base = plat::Utf8ToGbk((folder / "trelm.NewLog").string());
  constexpr int kLimit = 28 * 1024;
  CtrelmLogger::Instance()->Configure(base.c_str(), kClientLogFileCount, kLimit);
  constexpr int kRounds = 20, kLines = 200;  // about 20 KB a round
  std::uintmax_t mostBytes = 0;
  std::size_t mostFiles = 0;
  for (int r = 0; r < kRounds; ++r) {
    LogNumbered("round", r * kLines, (r + 1) * kLines);
    std::string text;
    EXPECT_EQ(Main().GetLogData(text), 0);
    if (r % 2 == 0)
      CLogGathering::Recover(folder);  // cut short: the program ends, the next one starts
    else
      Main().LogDelivered(text, false);
    std::uintmax_t bytes = 0;
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
      if (entry.path().filename().string().rfind("trelm.NewLog.", 0) != 0) continue;
      bytes += entry.file_size();
      ++files;
    }
    mostBytes = std::max(mostBytes, bytes);
    mostFiles = std::max(mostFiles, files);
  }
  // The ring (each file may pass its limit by its last line) and one ring's worth aside.
  EXPECT_LE(mostBytes, 4u * kLimit + 2u * 200);
  EXPECT_LE(mostFiles, 3u);
  std::string text;
  ASSERT_EQ(Main().GetLogData(text), 0);
  Main().LogDelivered(text, true);
  CtrelmLogger::Instance()->Configure(base.c_str(), kClientLogFileCount, kClientLogSizeLimit);
  const std::map<int, int> kept = NumberedCounts(text, "round");
  ASSERT_FALSE(kept.empty());
  const int oldest = kept.begin()->first;
  EXPECT_GT(oldest, 0) << "nothing was dropped";
  // The count of the lines dropped is logged (the latest counts reach the service; older
  // ones may have gone the way of the lines they counted).
  const std::string dropped = plat::Utf8ToGbk("日志文件超过上限，丢弃了最早的");
  int counted = 0;
  for (std::size_t at = text.find(dropped); at != std::string::npos; at = text.find(dropped, at + 1))
    counted += std::atoi(text.c_str() + at + dropped.size());
  EXPECT_GT(counted, 0) << "no count of dropped lines";
  for (int i = oldest; i < kRounds * kLines; ++i)
    EXPECT_EQ(kept.count(i) ? kept.at(i) : 0, 1) << "line " << i << " of the newest";
}

// Lines logged while the log is gathered: a log call waits only for the log's files to be
// set aside, never for the gathering. The gathering is held at its end, writing the merged
// log (a pipe here, far smaller than the log, which the test drains once the lines are in),
// so the lines meet it mid-way however slowly the machine runs either thread.
TEST_F(AfterUploadTest, ALineLoggedWhileALargeLogIsGatheredIsWrittenAtOnce) {
  constexpr std::size_t kLineBytes = 98, kFileBytes = 1 << 20;
  constexpr int kLines = 20;
  StartClient();
  const std::string line(kLineBytes - 2, 'x');
  CtrelmLogger::Instance()->HoldWrites([&] {
    for (const char* name : {"trelm.NewLog.0", "trelm.NewLog.1"}) {
      std::ofstream out(env_.LogFolder() / name, std::ios::binary | std::ios::app);
      for (std::size_t i = 0; i < kFileBytes / kLineBytes; ++i) out << line << "\r\n";
    }
  });
  const std::filesystem::path merged = env_.LogFolder() / "trelmNewAllLog.txt";
  std::filesystem::remove(merged);
  ASSERT_EQ(::mkfifo(merged.c_str(), 0600), 0);
  // Held open here, so the gathering's open never waits for a reader.
  const int pipe = ::open(merged.c_str(), O_RDWR | O_NONBLOCK);
  ASSERT_GE(pipe, 0);
  std::atomic<bool> gathered{false};
  std::string text;
  std::thread gathering([&] {
    Main().GetLogData(text);
    Main().LogDelivered(text, true);
    gathered = true;
  });
  // Real time, generous: what comes promptly unless something is wrong.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // The first of the merged log: the files are set aside and read, and the rest of the
  // block waits for the pipe to be drained.
  pollfd first{pipe, POLLIN, 0};
  EXPECT_EQ(::poll(&first, 1, 120000), 1) << "the gathering never wrote the merged log";
  std::atomic<int> logged{0};
  std::thread logging([&] {
    for (int i = 0; i < kLines; ++i, ++logged) CtrelmLogger::Instance()->Log(3, "during %05d ", i);
  });
  while (logged < kLines && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(logged.load(), kLines) << "a log call waited for the gathering";
  EXPECT_FALSE(gathered.load()) << "the gathering was not held";
  std::string piped;
  char chunk[1 << 16];
  for (bool done = false; !done;) {
    done = gathered;  // what it wrote before it ended is in the pipe by now
    for (ssize_t n; (n = ::read(pipe, chunk, sizeof chunk)) > 0;) piped.append(chunk, static_cast<std::size_t>(n));
    if (!done) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ::close(pipe);
  logging.join();
  gathering.join();
  std::filesystem::remove(merged);
  EXPECT_EQ(piped, text + std::string(1, '\0')) << "the merged log is the block with its terminating zero";
  EXPECT_GT(text.size(), 2 * (kFileBytes - kLineBytes)) << "the large log was gathered";
  // Every line logged meanwhile goes up once: with this gathering, or with the next.
  std::string rolling;
  for (const char* name : {"trelm.NewLog.0", "trelm.NewLog.1"}) rolling += ReadFile(env_.LogFolder() / name);
  std::map<int, int> counts = NumberedCounts(text, "during");
  for (const auto& [i, n] : NumberedCounts(rolling, "during")) counts[i] += n;
  for (int i = 0; i < kLines; ++i) EXPECT_EQ(counts[i], 1) << "during " << i;
}

}  // namespace
}  // namespace roadtest
