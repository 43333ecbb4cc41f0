// The bind on the road: an unbound serial pedometer, the user agrees to bind it to the
// logged-in account, and the service answers the bind with one of its questions or
// refusals. For each answer: the notices the user sees and how they are answered, the
// bind flags the client sends, and whether the records were uploaded. Then a pedometer
// that the service names as another account's.
#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "AfterRoadSupport.h"
#include "PedometerUploadCheck.h"
#include "platform/win/CodePage.h"

namespace roadtest {
namespace {

const sim::SimModel& Rx488() { return *sim::FindSimModel("RX488", "0bd101"); }

// The service's bind answer: its code and message.
struct ServiceAnswer {
  const char* code;
  const wchar_t* message;
};

// A notice the user sees, and the button pressed on it (1037 yes / OK, 1036 no).
struct Seen {
  const wchar_t* text;
  int button;
};

const wchar_t kOtherDevice[] = L"该账号已绑定其他计步器，是否连接旧计步器？";
const wchar_t kHasData[] = L"该账号已有数据，是否合并？";

struct BindRow {
  const char* name;
  std::vector<ServiceAnswer> answers;  // to each bind call, in order
  std::vector<Seen> notices;           // after the bind question was answered yes
  std::vector<std::string> flags;      // the bind flag of each bind call
  bool bound;                          // bound, then read and uploaded
};

void PrintTo(const BindRow& row, std::ostream* os) { *os << row.name; }

fake::Answer Answered(const ServiceAnswer& a) {
  return SoapXml(std::string("<r><resultCode>") + a.code + "</resultCode><respMsg>" +
                 fake::JsonCommands::Base64(plat::Utf8ToGbk(plat::WideToUtf8(a.message))) + "</respMsg></r>");
}

class BindAnswer : public RoadTest, public ::testing::WithParamInterface<BindRow> {};

TEST_P(BindAnswer, ShowsItsQuestionsAndUploadsOnlyWhenBound) {
  const BindRow& row = GetParam();
  // Unbound; once bound, the next bind query names the logged-in user.
  env_.Json().Script("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001"),
                                   fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  std::vector<fake::Answer> answers;
  for (const ServiceAnswer& a : row.answers) answers.push_back(Answered(a));
  env_.Service().Script("strBindDing_service", answers);
  StartClient();
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Answer(L"是否绑定当前账号？", 1037, 120000)) << "the bind question";
  for (const Seen& notice : row.notices)
    ASSERT_TRUE(Answer(notice.text, notice.button)) << plat::WideToUtf8(notice.text);

  if (row.bound) {
    ExpectOneSuccessNotice();
  } else {
    ASSERT_TRUE(Main().WaitForCode(UM_NOT_BOUND, 1, 60000));
  }
  Settle();

  const auto binds = fake::SentPayloads(env_.Service(), "strBindDing_service");
  std::vector<std::string> flags;
  for (const auto& bind : binds) flags.push_back(bind.Get("bindFlag"));
  EXPECT_EQ(flags, row.flags);
  const auto uploads = Uploads(env_);
  EXPECT_EQ(env_.Json().Requests("BindQuery").size(), row.bound ? 2u : 1u);
  EXPECT_EQ(OpenNotices(), 0);
  if (row.bound) {
    ASSERT_EQ(uploads.size(), 1u);
    ExpectPedometerUpload(uploads[0], SimDays(*device), KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400), "RX488");
    EXPECT_EQ(State(), CTRL_READY);
  } else {
    EXPECT_TRUE(uploads.empty());
    EXPECT_EQ(State(), CTRL_NO_USER);
    EXPECT_EQ(Main().CurrentStatusPicture(), 201u);
  }
}

const BindRow kBindRows[] = {
    // 3010: the account has another pedometer. The user goes for the old one.
    {"OtherDevice_ConnectTheOldOne", {{"3010", kOtherDevice}}, {{kOtherDevice, 1037}, {L"请连接旧计步器", 1037}}, {""},
     false},
    // ... or binds this one without uploading the old one's data.
    {"OtherDevice_NoUpload", {{"3010", kOtherDevice}, {"0000", L"绑定成功"}}, {{kOtherDevice, 1036}}, {"", "no_upload"},
     true},
    // The "no_upload" bind meets the account's data: the data question follows.
    {"OtherDevice_NoUploadThenOverlap",
     {{"3010", kOtherDevice}, {"3011", kHasData}, {"0000", L"绑定成功"}},
     {{kOtherDevice, 1036}, {kHasData, 1037}},
     {"", "no_upload", "overlap"},
     true},
    // The "no_upload" bind refused: the service is taken as busy.
    {"OtherDevice_NoUploadRefused",
     {{"3010", kOtherDevice}, {"3012", L"绑定失败"}},
     {{kOtherDevice, 1036}, {L"服务器繁忙，请稍后重试。", 1037}},
     {"", "no_upload"},
     false},
    // 3011: the account has data; the user merges it, or keeps it apart.
    {"AccountData_Overlap", {{"3011", kHasData}, {"0000", L"绑定成功"}}, {{kHasData, 1037}}, {"", "overlap"}, true},
    {"AccountData_NoOverlap", {{"3011", kHasData}, {"0000", L"绑定成功"}}, {{kHasData, 1036}}, {"", "no_overlap"},
     true},
    // Any other code: the service's own message.
    {"Refused", {{"3004", L"该设备已被其他账号绑定"}}, {{L"该设备已被其他账号绑定", 1037}}, {""}, false},
};

INSTANTIATE_TEST_SUITE_P(Row, BindAnswer, ::testing::ValuesIn(kBindRows),
                         [](const auto& info) { return std::string(info.param.name); });

// The settings button of a pedometer nobody is bound to: the login, then the bind
// question. The bind goes from a worker: while the service holds its answer the window
// answers, with the program clock standing (the test asks it, and the fixture's watchdog
// all along), and once the answer comes the records are read and uploaded.
TEST_F(RoadTest, BindAfterTheSettingsLoginLeavesTheWindowAnswering) {
  env_.Json().Script("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001"),
                                   fake::JsonCommands::Encoded(PedometerBindAnswer(Rx488(), true))});
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  env_.Service().Respond("strBindDing_service", [released](const fake::RecordedRequest&) {
    released.wait_for(std::chrono::minutes(3));
    return Answered({"0000", L"绑定成功"});
  });
  StartClient();
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);
  ASSERT_TRUE(Answer(L"是否绑定当前账号？", 1036, 120000)) << "declined on the road";
  ASSERT_TRUE(Main().WaitForCode(UM_NOT_BOUND, 1, 60000));
  Settle();

  client_->OnUiThread([&] {
    Main().loginResult = 0;
    Main().logIn = [](ScriptedMainDlg& w) { LogInto(w); };
  });
  client_->PostToUiThread([&] { Main().CTrelm_NewDlg::OnBnClickedButtonSetting(); });
  ASSERT_TRUE(Answer(L"是否绑定当前账号？")) << "the bind question after the login";
  ASSERT_TRUE(Eventually([&] { return fake::SentPayloads(env_.Service(), "strBindDing_service").size() == 1; }))
      << "the bind";
  {
    plat::ClockHold hold;
    for (int i = 0; i < 3; ++i) client_->OnUiThread([] {});
    EXPECT_TRUE(Main().WorkerEndPending(Worker::BindDevice)) << "the bind waits for the service's answer";
    EXPECT_EQ(State(), CTRL_REGISTERING);
  }
  release.set_value();
  ExpectOneSuccessNotice();
  Settle();
  ASSERT_EQ(Uploads(env_).size(), 1u);
  EXPECT_EQ(State(), CTRL_READY);
}

// The service names another user as the pedometer's owner: the login dialog opens with
// its hint that the device is another account's. Cancelled, nothing is uploaded and the
// user is logged out; the owner logging in (by the phone) gets the records uploaded
// under the owner's login.
class AnotherAccount : public RoadTest, public ::testing::WithParamInterface<bool> {};

TEST_P(AnotherAccount, AsksForTheOwnersLogin) {
  const bool ownerLogsIn = GetParam();
  constexpr int kOwner = 5151;
  Json::Value owned = PedometerBindAnswer(Rx488(), true);
  owned["data"][0]["userid"] = kOwner;
  env_.Json().Script("BindQuery", {fake::JsonCommands::Encoded(owned)});
  if (ownerLogsIn) {
    env_.Portal().Script(fake::PortalPage::QrPoll,
                         {fake::JsonCommands::Plain(fake::PortalPages::LoggedInAnswer(
                             "tok-owner&" + std::to_string(kOwner) + "&李四", "13900000001"))});
  }
  StartClient();
  client_->OnUiThread([&] { Main().useRealLoginDialog = true; });
  const std::unique_ptr<sim::SerialPedometer> device = MakeSerialPedometer();
  Plug(*device);

  HWND login = at::WaitForWindow(L"登录", 120000);
  ASSERT_NE(login, nullptr) << "the login dialog";
  at::WaitIdle(login);
  HWND hint = at::FindControl(login, 1292);
  ASSERT_NE(hint, nullptr);
  EXPECT_TRUE(IsWindowVisible(hint)) << "the hint that the device is another account's";
  if (!ownerLogsIn) at::Click(at::FindControl(login, 1036));
  ASSERT_EQ(at::WaitForWindowGone(login, 60000), nullptr);

  if (ownerLogsIn) {
    ExpectOneSuccessNotice();
    Settle();
    const auto uploads = Uploads(env_);
    ASSERT_EQ(uploads.size(), 1u);
    ExpectPedometerUpload(uploads[0], SimDays(*device), KeptFrom(std::time(nullptr) - kDaysSinceUpload * 86400), "RX488",
                          "tok-owner");
    EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 2u) << "asked again once the owner logged in";
    client_->OnUiThread([&] { EXPECT_EQ(Main().m_LoginInfo.userId, kOwner); });
    EXPECT_EQ(State(), CTRL_READY);
  } else {
    ASSERT_TRUE(Main().WaitForCode(UM_LOGIN_FAILED, 1, 60000));
    Settle();
    EXPECT_TRUE(Uploads(env_).empty());
    EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 1u);
    client_->OnUiThread([&] { EXPECT_EQ(std::wstring(Main().UserNameText()), L"当前无用户") << "logged out"; });
    EXPECT_EQ(State(), CTRL_IDLE);
    EXPECT_EQ(Main().CurrentStatusPicture(), 294u);
  }
  EXPECT_EQ(OpenNotices(), 0);
}

INSTANTIATE_TEST_SUITE_P(Owner, AnotherAccount, ::testing::Values(false, true),
                         [](const auto& info) { return std::string(info.param ? "LogsIn" : "DoesNot"); });

}  // namespace
}  // namespace roadtest
