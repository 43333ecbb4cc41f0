// The steps after an upload act on the device the road read and on no other. The
// service holds its answer to the upload while the test changes the device: the
// pedometer is pulled out and another plugged in its place, or pulled out alone, or
// another pedometer takes its place on a cable that stays plugged in. The first one's
// upload stands; its steps end quietly, and the device there now receives nothing but
// its own road. A HID pedometer swapped for a serial one is read as serial, whenever the
// client sees the serial one come.
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AdapterPedometerDevice.h"
#include "FirmwareFlashRecord.h"
#include "FirmwareImage.h"
#include "PedometerFixture.h"
#include "TrelmApp.h"
#include "ZolviDialogBase.h"
#include "testkit/fake_service/FirmwareFiles.h"
#include "testkit/fake_service/SigningKey.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"
#include "platform/win/Folders.h"

namespace roadtest {
namespace {

constexpr wchar_t kUploaded[] = L"数据上传成功！";
constexpr wchar_t kBindQuestion[] = L"是否绑定当前账号？";

class BoundDevice : public AfterRoadTest {
 protected:
  void TearDown() override {
    if (client_ && windowsText_) client_->OnUiThread([&] { theApp.m_pszWindowsText = windowsText_; });
    AfterRoadTest::TearDown();
  }

  // The road of this route, its steps after the upload as the client's, the device's
  // clock at now and the service's half an hour ahead (set without a question). A HID
  // pedometer is plugged into `hidNode` when one is named.
  std::unique_ptr<PluggedDevice> StartRoad(const char* route, const std::string& hidNode = std::string(),
                                           std::function<void(ScriptedMainDlg&)> prepare = nullptr) {
    ScriptServiceClock(env_, 1800, "off", 60, 7200);
    std::unique_ptr<PluggedDevice> device = MakeRouteDevice(*this, route);
    device->SetClock(std::time(nullptr));
    if (!hidNode.empty()) device->PlugInto(hidNode);
    held_ = std::make_unique<HeldAnswer>(env_, "pcUploadData", fake::JsonCommands::Coded("pcUploadData", "0000"));
    StartClient(std::move(prepare));
    client_->OnUiThread([&] {
      Main().realAfterUpload = true;
      // The HID scan waits for no device to settle: the arrival is handled at once, with
      // the program clock held.
      windowsText_ = theApp.m_pszWindowsText;
      theApp.m_pszWindowsText = Windows7().c_str();
    });
    EXPECT_TRUE(device->Start());
    return device;
  }

  // `first` is pulled out and, once the client has seen it go, `second` plugged in: the
  // program clock, and with it the client's wait for a held answer, stands meanwhile.
  void Swap(PluggedDevice& first, PluggedDevice& second) {
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    first.Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
    ASSERT_TRUE(second.Start());
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 2)) << "the arrival never arrived";
  }

  static const std::string& Windows7() {
    static const std::string text = plat::Utf8ToGbk("系统版本为 Windows 7");
    return text;
  }

  // Answers the notices as they come (the newest first): the buttons named for their
  // texts, any other one is a failure and closed. Until `done` holds and none is open.
  void AnswerNoticesUntil(const std::function<bool()>& done, const std::map<std::wstring, int>& buttons) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRoadPatienceMs);
    std::set<HWND> seen;
    for (;;) {
      ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the roads did not come to rest; " << RoadStandsAt();
      const std::vector<HWND> open = OpenNoticesNow();
      if (open.empty()) {
        if (done()) return;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        continue;
      }
      HWND newest = open.back();
      at::WaitIdle(newest);
      HWND label = at::FindControl(newest, 1015);
      const std::wstring text = label ? at::Text(label) : std::wstring();
      if (text.empty()) continue;  // not filled in yet
      const auto button = buttons.find(text);
      if (button == buttons.end() && seen.insert(newest).second)
        ADD_FAILURE() << "unexpected notice: " << plat::WideToUtf8(text);
      HWND press = at::FindControl(newest, button == buttons.end() ? 1037 : button->second);
      if (press && IsWindowVisible(press))
        PostMessageW(press, BM_CLICK, 0, 0);
      else
        PostMessageW(newest, WM_CLOSE, 0, 0);
      at::WaitForWindowGone(newest, 20000);
    }
  }

  // The version check and log upload that end a road have run.
  bool Rested() {
    bool rested = false;
    client_->OnUiThread([&] {
      rested = client_->Recorded().Has("start:ThreadBackUploaded") &&
               !CTrelm_NewDlg::IsRunning(Main().WorkerHandle(Worker::BackUploaded));
    });
    return rested;
  }

  // Nothing the user was told of a failure, and no abnormal report.
  void ExpectNothingShownButTheUpload() {
    for (WPARAM code : {UM_SETTINGS_UNREADABLE, UM_SHOW_NOTICE, UM_ONBTNOFFBLUETOOTH, UM_DATA_GET_FAILED,
                        UM_FUTURE_RECORDS, UM_CLOCK_CORRECTED})
      EXPECT_FALSE(HasCode(code)) << "code " << code;
    EXPECT_TRUE(env_.Portal().Requests(fake::PortalPage::Abnormal).empty()) << "an abnormal report";
    EXPECT_EQ(Uploads(env_).size(), 1u);
    EXPECT_GE(LogCount(env_, "上传后的设备操作结束"), 1) << "the end of the steps is not logged";
  }

  std::unique_ptr<HeldAnswer> held_;  // the upload's answer
  const char* windowsText_ = nullptr;
};

// Test names stay short: the HID double's socket lies below a folder named after the test.
class Replaced : public BoundDevice, public ::testing::WithParamInterface<const char*> {};

// The pedometer is pulled out while the service keeps its upload waiting, and another of
// its kind plugged in; then the service answers. The second pedometer gets nothing of the
// first one's walking settings, prescription or clock: its own road asks whether to bind
// it, the user declines, and it has received no write at all.
TEST_P(Replaced, OtherPedometerGetsNothing) {
  const char* route = GetParam();
  const std::unique_ptr<PluggedDevice> first = StartRoad(route);
  const std::unique_ptr<PluggedDevice> second = RouteNamed(route).plug(env_);
  second->SetIdentity(77);
  second->SetClock(std::time(nullptr));
  const std::optional<HeldWalking> secondBefore = second->Walking();
  // The second one is new to the service.
  env_.Json().Append("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001")});
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();

  ASSERT_NO_FATAL_FAILURE(Swap(*first, *second));
  bool found = false;
  client_->OnUiThread([&] { found = Main().DevicePresent(); });
  ASSERT_TRUE(found) << "the second pedometer was not found";
  held_->Release();

  AnswerNoticesUntil([&] { return HasCode(UM_NOT_BOUND); }, {{kUploaded, 1037}, {kBindQuestion, 1036}});
  Settle();

  EXPECT_EQ(second->WritesReceived(), std::vector<int>{}) << "the second pedometer was written to";
  const std::optional<HeldWalking> secondAfter = second->Walking();
  ASSERT_TRUE(secondBefore && secondAfter);
  EXPECT_EQ(static_cast<const WalkingSettings&>(*secondAfter), static_cast<const WalkingSettings&>(*secondBefore));
  ExpectNothingShownButTheUpload();
  EXPECT_EQ(env_.Json().Requests("BindQuery").size(), 2u);
  EXPECT_EQ(State(), CTRL_NO_USER) << "the second pedometer's road";
}

// The pedometer is pulled out while the service keeps its upload waiting, and nothing
// takes its place: its upload stands, its steps end quietly, the client rests with no
// device.
TEST_P(Replaced, PulledDuringUpload) {
  const std::unique_ptr<PluggedDevice> first = StartRoad(GetParam());
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();
  {
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    first->Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
    held_->Release();
  }

  AnswerNoticesUntil([&] { return Rested(); }, {{kUploaded, 1037}});
  Settle();

  ExpectNothingShownButTheUpload();
  EXPECT_EQ(State(), CTRL_IDLE) << "ready with no device";
  EXPECT_EQ(Main().CurrentStatusPicture(), 134u);
}

INSTANTIATE_TEST_SUITE_P(Route, Replaced, ::testing::Values("SerialRx484", "HidNew"),
                         [](const auto& info) { return std::string(info.param); });

// The pedometer is pulled out while the service keeps its bind query's answer waiting,
// and another plugged in its place; then the service answers. The first one's road ends
// there: the second one's records go up once, by its own road.
TEST_F(BoundDevice, PulledAtItsBindQueryAndReplaced) {
  ScriptServiceClock(env_, 1800, "off", 60, 7200);
  const DeviceRoute& route = RouteNamed("SerialRx484");
  UseRouteClock(route);
  const std::unique_ptr<PluggedDevice> first = route.plug(env_);
  const std::unique_ptr<PluggedDevice> second = route.plug(env_);
  second->SetIdentity(77);
  HeldAnswer bind(env_, "BindQuery",
                  fake::JsonCommands::Encoded(PedometerBindAnswer(*sim::FindSimModel("RX484", ""), true, false)));
  StartClient();
  client_->OnUiThread([&] { Main().realAfterUpload = true; });
  ASSERT_TRUE(first->Start());
  ASSERT_TRUE(bind.WaitArrived()) << "the bind query never reached the service; " << RoadStandsAt();
  ASSERT_NO_FATAL_FAILURE(Swap(*first, *second));
  bind.Release();

  AnswerNoticesUntil([&] { return !Uploads(env_).empty() && Rested(); }, {{kUploaded, 1037}});
  Settle();

  EXPECT_EQ(Uploads(env_).size(), 1u) << "the second pedometer's records went up twice";
  EXPECT_GE(LogCount(env_, "设备已更换或拔出"), 1) << "the first one's road went on";
}

// Another pedometer takes the first one's place on a serial cable that stays plugged in:
// no device change tells of it. The steps find out before their first write and end;
// the pedometer there now is left as it was.
TEST_F(BoundDevice, SwappedOnTheCable) {
  const std::unique_ptr<PluggedDevice> device = StartRoad("SerialRx484");
  ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();
  device->SetIdentity(77);
  const std::size_t writesBefore = device->WritesReceived().size();
  const std::optional<HeldWalking> before = device->Walking();
  const std::int64_t clockBefore = device->Clock();
  held_->Release();

  AnswerNoticesUntil([&] { return Rested(); }, {{kUploaded, 1037}});
  Settle();

  EXPECT_EQ(device->WritesReceived().size(), writesBefore) << "the other pedometer was written to";
  const std::optional<HeldWalking> after = device->Walking();
  ASSERT_TRUE(before && after);
  EXPECT_EQ(static_cast<const WalkingSettings&>(*after), static_cast<const WalkingSettings&>(*before));
  EXPECT_EQ(after->prescription, before->prescription);
  EXPECT_EQ(device->Clock(), clockBefore);
  ExpectNothingShownButTheUpload();
  EXPECT_GE(LogCount(env_, "设备已更换"), 1);
}

// ---- a pedometer of another route in the place of the one the road read

// When the second pedometer comes, measured from the first one's pull.
enum class SecondComes { BeforeThePull, WithThePull, AfterTheRemoval };

struct RouteSwap {
  const char* first;       // the route of the pedometer whose road has ended
  const char* second;      // the route of the one plugged in its place
  const char* secondType;  // the model its upload names
  bool secondHid;
  SecondComes when;
};

void PrintTo(const RouteSwap& swap, std::ostream* os) { *os << swap.first << " to " << swap.second; }

std::string SwapName(const ::testing::TestParamInfo<RouteSwap>& info) {
  static const char* const kWhen[] = {"Before", "With", "After"};
  return std::string(info.param.secondHid ? "ToHid" : "ToSerial") + kWhen[static_cast<int>(info.param.when)];
}

class SwappedRoute : public BoundDevice, public ::testing::WithParamInterface<RouteSwap> {};

// A pedometer's road has ended; it is pulled out and one of the other route plugged in,
// whether the client sees the second one before, with or after the first one's removal.
// The second is identified by its own route and has its own road: read and uploaded,
// nobody asked to check the cable. One that came while the first was still known is
// found when the first goes.
TEST_P(SwappedRoute, TheSecondHasItsOwnRoad) {
  const RouteSwap& swap = GetParam();
  const std::unique_ptr<PluggedDevice> first = StartRoad(swap.first);
  held_->Release();
  AnswerNoticesUntil([&] { return Rested(); }, {{kUploaded, 1037}});
  Settle();
  ASSERT_EQ(Uploads(env_).size(), 1u);

  UseRouteClock(RouteNamed(swap.second));
  const std::unique_ptr<PluggedDevice> second = RouteNamed(swap.second).plug(env_);
  second->SetIdentity(77);
  second->SetClock(std::time(nullptr));
  {
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    switch (swap.when) {
      case SecondComes::BeforeThePull:
        // Its arrival changes nothing while the first pedometer is still there.
        ASSERT_TRUE(second->Start());
        ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the arrival never arrived";
        first->Unplug();
        break;
      case SecondComes::WithThePull:
        first->Unplug();
        ASSERT_TRUE(second->Start());
        break;
      case SecondComes::AfterTheRemoval:
        first->Unplug();
        ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
        ASSERT_TRUE(second->Start());
        break;
    }
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 2)) << "the device changes never arrived";
  }

  AnswerNoticesUntil([&] { return Uploads(env_).size() >= 2 && Rested(); }, {{kUploaded, 1037}});
  Settle();

  EXPECT_FALSE(HasCode(UM_IDENTIFY_ERROR)) << "the second pedometer was taken for the first";
  const std::vector<fake::JsonRequest> uploads = Uploads(env_);
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[1].json["deviceType"].asString(), swap.secondType);
  bool hid = !swap.secondHid;
  client_->OnUiThread([&] { hid = Main().m_bIsZolviHidDevice.load() != 0; });
  EXPECT_EQ(hid, swap.secondHid);
}

constexpr RouteSwap kSwaps[] = {
    {"HidNew", "SerialRx484", "RX484", false, SecondComes::BeforeThePull},
    {"HidNew", "SerialRx484", "RX484", false, SecondComes::WithThePull},
    {"HidNew", "SerialRx484", "RX484", false, SecondComes::AfterTheRemoval},
    {"SerialRx484", "HidNew", "RX442", true, SecondComes::BeforeThePull},
    {"SerialRx484", "HidNew", "RX442", true, SecondComes::WithThePull},
    {"SerialRx484", "HidNew", "RX442", true, SecondComes::AfterTheRemoval},
};
INSTANTIATE_TEST_SUITE_P(Swap, SwappedRoute, ::testing::ValuesIn(kSwaps), SwapName);

// ---- the success notice of a pedometer pulled out as its road ends

// Each success notice as it opens on the UI thread: how many uploads had finished then
// (one: it tells of the first pedometer's), how many device changes the window had
// handled, and how many other success notices stood. One recorder at a time.
class SuccessNotices {
 public:
  struct Opened {
    int finished, changes, others;
  };

  explicit SuccessNotices(ClientWindows& client) : main_(client.Main()) {
    std::lock_guard guard(Lock());
    hook_ = SetWindowsHookExW(WH_CALLWNDPROCRET, Hook, nullptr, GetWindowThreadProcessId(client.MainHwnd(), nullptr));
    Current() = this;
  }
  ~SuccessNotices() {
    std::lock_guard guard(Lock());
    UnhookWindowsHookEx(hook_);
    Current() = nullptr;
  }
  SuccessNotices(const SuccessNotices&) = delete;
  SuccessNotices& operator=(const SuccessNotices&) = delete;

  std::vector<Opened> All() const {
    std::lock_guard guard(Lock());
    return opened_;
  }

 private:
  static std::mutex& Lock() {
    static std::mutex lock;
    return lock;
  }
  static SuccessNotices*& Current() {
    static SuccessNotices* current = nullptr;
    return current;
  }
  static bool ShowsSuccess(HWND h) {
    HWND label = at::FindControl(h, 1015);
    return at::Text(h) == L"提示" && label && at::Text(label) == kUploaded;
  }

  // On the UI thread, after each message a window there has handled.
  static LRESULT Hook(int code, WPARAM wp, LPARAM lp) {
    const auto* ret = reinterpret_cast<const CWPRETSTRUCT*>(lp);
    std::lock_guard guard(Lock());
    SuccessNotices* self = Current();
    if (!self) return 0;
    if (ret->message == WM_INITDIALOG && ShowsSuccess(ret->hwnd)) {
      Opened opened{0, self->main_.DeviceChangesHandled(), 0};
      for (const CodeEvent& e : self->main_.Codes()) opened.finished += e.code == UM_UPLOAD_FINISHED;
      for (HWND other : OpenNoticesNow()) opened.others += other != ret->hwnd && ShowsSuccess(other);
      self->opened_.push_back(opened);
    }
    return CallNextHookEx(self->hook_, code, wp, lp);
  }

  ScriptedMainDlg& main_;
  HHOOK hook_ = nullptr;
  std::vector<Opened> opened_;  // under Lock()
};

// When the first pedometer is pulled out, the second plugged in at once.
enum class Pull {
  AtItsUpload,     // its upload has reached the service, which keeps the answer waiting
  DuringItsSteps,  // the steps after its upload wait for the service's walking settings
  AfterItsNotice,  // its success notice stands, unanswered
};

struct PullRow {
  const char* name;  // short: the HID double's socket lies below a folder named after it
  const char* route;
  Pull pull;
  bool firstTold;  // the first pedometer's success is shown
};

void PrintTo(const PullRow& row, std::ostream* os) { *os << row.name; }

class Pulled : public BoundDevice, public ::testing::WithParamInterface<PullRow> {};

// The user learns of the first pedometer's upload as the first one's: its notice opens
// before the second pedometer is found, or not at all (logged) once the second one's
// road has begun. Never two success notices at once. The program clock stands still from
// the pull until the second pedometer is found.
TEST_P(Pulled, FirstOnesNotice) {
  const PullRow& row = GetParam();
  const std::unique_ptr<PluggedDevice> first = StartRoad(row.route);
  SuccessNotices notices(*client_);
  const std::unique_ptr<PluggedDevice> second = RouteNamed(row.route).plug(env_);
  second->SetIdentity(77);
  second->SetClock(std::time(nullptr));
  std::unique_ptr<HeldAnswer> periods;
  switch (row.pull) {
    case Pull::AtItsUpload:
      ASSERT_TRUE(held_->WaitArrived()) << "the upload never reached the service; " << RoadStandsAt();
      break;
    case Pull::DuringItsSteps:
      periods = std::make_unique<HeldAnswer>(env_, "PedDataSync", fake::JsonCommands::Plain(ServicePeriodsAnswer()));
      held_->Release();
      ASSERT_TRUE(periods->WaitArrived()) << "the steps never asked for the settings; " << RoadStandsAt();
      break;
    case Pull::AfterItsNotice:
      held_->Release();
      ASSERT_NE(WaitForNotice(kUploaded, kRoadPatienceMs).hwnd, nullptr) << "no success notice; " << RoadStandsAt();
      break;
  }
  int before = 0;
  {
    plat::ClockHold hold;
    before = Main().DeviceChangesHandled();
    first->Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
    ASSERT_TRUE(second->Start());
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 2)) << "the arrival never arrived";
  }
  held_->Release();
  if (periods) periods->Release();

  // The second road ends in its success notice, the only one standing: the user closes it.
  ASSERT_TRUE(Main().WaitForCode(UM_UPLOAD_SUCCESS_NOTICE, 2, kRoadPatienceMs)) << RoadStandsAt();
  HWND last = nullptr;
  ASSERT_TRUE(testing_support::Eventually([&] {
    for (HWND h : OpenNoticesNow())
      if (at::Text(at::FindControl(h, 1015)) == kUploaded) last = h;
    return last != nullptr;
  })) << "no success notice for the second pedometer; " << RoadStandsAt();
  at::WaitIdle(last);
  EXPECT_EQ(OpenNoticesNow(), std::vector<HWND>{last});
  at::Click(at::FindControl(last, 1037));
  EXPECT_EQ(at::WaitForWindowGone(last, 20000), nullptr);
  AnswerNoticesUntil(
      [&] {
        const std::vector<std::string> calls = client_->Recorded().All();
        return std::count(calls.begin(), calls.end(), "start:ThreadBackUploaded") == 2 && Rested();
      },
      {});
  Settle();

  EXPECT_EQ(Uploads(env_).size(), 2u);
  int firstTold = 0, secondTold = 0;
  for (const SuccessNotices::Opened& opened : notices.All()) {
    EXPECT_EQ(opened.others, 0) << "two success notices at once";
    if (opened.finished >= 2) {
      ++secondTold;
      continue;
    }
    ++firstTold;
    EXPECT_LT(opened.changes, before + 2) << "the first pedometer's success shown once the second was found";
  }
  EXPECT_EQ(firstTold, row.firstTold ? 1 : 0);
  EXPECT_EQ(secondTold, 1);
  EXPECT_EQ(LogCount(env_, "上一设备的数据上传成功不再提示"), row.firstTold ? 0 : 1);
}

const PullRow kPullRows[] = {
    {"SerialUpload", "SerialRx484", Pull::AtItsUpload, false},
    {"SerialSteps", "SerialRx484", Pull::DuringItsSteps, false},
    {"SerialNotice", "SerialRx484", Pull::AfterItsNotice, true},
    {"HidUpload", "HidNew", Pull::AtItsUpload, false},
    {"HidSteps", "HidNew", Pull::DuringItsSteps, false},
    {"HidNotice", "HidNew", Pull::AfterItsNotice, true},
};

INSTANTIATE_TEST_SUITE_P(At, Pulled, ::testing::ValuesIn(kPullRows),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the firmware offer after the upload: only for the pedometer whose check it was

constexpr char kOfferedVersion[] = "V2.0.1";
constexpr wchar_t kOfferTitle[] = L"软件更新";

class BoundFirmware : public BoundDevice {
 protected:
  void SetUp() override {
    BoundDevice::SetUp();
    // The publisher's key is set and the image signed with it, on the download host.
    const std::wstring pem = plat::Utf8ToWide(key_.PublicPem());
    pedometer_test::SetMachineValue(firmware::kPublisherKeyValue, &pem, 0);
    env_.Files().PutSigned("RX442.bin", fake::FirmwareFiles::SampleImage(5), key_, "RX442", kOfferedVersion);
    firmware::ClearFlashRecord();
  }

  // The portal's answer to the firmware check: newer firmware, then none.
  fake::JsonAnswer Offer() {
    Json::Value answer = fake::PortalPages::DefaultAnswer(fake::PortalPage::Firmware);
    answer["data"][0]["url"] = fake::FirmwareFiles::Url(env_.Service().Port(), "RX442.bin");
    return fake::JsonCommands::Plain(answer);
  }
  fake::JsonAnswer NoNewer() {
    Json::Value answer = fake::PortalPages::DefaultAnswer(fake::PortalPage::Firmware);
    answer["data"][0]["url"] = "";
    return fake::JsonCommands::Plain(answer);
  }

  // Two RX442s of the new protocol for the same HID node, the second another device.
  std::string Node() const { return (env_.Home() / "n").string(); }
  std::unique_ptr<PluggedDevice> Second() {
    std::unique_ptr<PluggedDevice> second = RouteNamed("HidNew").plug(env_);
    second->SetIdentity(77);
    second->SetClock(std::time(nullptr));
    second->PlugInto(Node());
    // New to the service: its own road asks whether to bind it.
    env_.Json().Append("BindQuery", {fake::JsonCommands::Coded("BindQuery", "2001")});
    return second;
  }
  // The road's steps after the upload ask the portal for firmware, and an update accepted
  // runs, as the client's own.
  void CheckFirmwareAsTheClient() {
    client_->OnUiThread([&] {
      Main().realFirmwareCheck = [] { return true; };
      Main().realWorkers = {Worker::DownLoadFirmware, Worker::FirmwareUpdate};
    });
  }
  // The offer as the user meets it: with its update button (the system the update needs).
  void OfferWithItsButton() {
    static const std::string windows10 = plat::Utf8ToGbk("系统版本为 Windows 10");
    client_->OnUiThread([&] { theApp.m_pszWindowsText = windows10.c_str(); });
  }
  static bool Offered() { return at::FindTopLevel(kOfferTitle) != nullptr; }
  int BootOrders(PluggedDevice& device) { return device.Flashable()->Hid().BootReadyCount(); }

  testing_support::SigningKey key_;
};

// The portal answers the check after the upload slowly; meanwhile the pedometer is pulled,
// and another RX442 plugged into its node or nothing. The check's answer offers newer
// firmware: for a device that has gone, so nobody is offered anything and no boot order
// goes out; the other pedometer has its own road.
class NoOffer : public BoundFirmware, public ::testing::WithParamInterface<bool> {};

TEST_P(NoOffer, AfterAPull) {
  const bool another = GetParam();
  fake::JsonAnswer offer = Offer();
  HeldAnswer check(offer);
  env_.Portal().Script(fake::PortalPage::Firmware, {offer});
  const std::unique_ptr<PluggedDevice> first = StartRoad("HidNew", Node());
  const std::unique_ptr<PluggedDevice> second = another ? Second() : nullptr;
  CheckFirmwareAsTheClient();
  held_->Release();
  ASSERT_TRUE(check.WaitArrived()) << "the firmware check never reached the portal; " << RoadStandsAt();
  if (second) {
    ASSERT_NO_FATAL_FAILURE(Swap(*first, *second));
  } else {
    plat::ClockHold hold;
    const int before = Main().DeviceChangesHandled();
    first->Unplug();
    ASSERT_TRUE(Main().WaitForDeviceChanges(before + 1)) << "the removal never arrived";
  }
  OfferWithItsButton();
  check.Release();

  AnswerNoticesUntil([&] { return Offered() || (Rested() && (!second || HasCode(UM_NOT_BOUND))); },
                     {{kUploaded, 1037}, {kBindQuestion, 1036}});
  EXPECT_FALSE(Offered()) << "an offer for a pedometer that has gone";
  if (HWND shown = at::FindTopLevel(kOfferTitle)) at::Click(at::FindControl(shown, CZolviDialogBase::kCloseButtonId));
  Settle();
  EXPECT_EQ(BootOrders(*first), 0);
  if (second) {
    EXPECT_EQ(BootOrders(*second), 0) << "the other pedometer took a boot order";
  }
  EXPECT_EQ(LogCount(env_, "检查固件版本期间设备已拔出，不提供固件更新"), 1);
}

INSTANTIATE_TEST_SUITE_P(Firmware, NoOffer, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "OtherAtItsNode" : "NothingThere"); });

// The offer is accepted, and while the image comes the pedometer is pulled and another
// RX442 plugged into its node: the boot order would reach the other one, so none goes out,
// and the update is shown failed.
TEST_F(BoundFirmware, NoBootOrderToAnotherAtItsNode) {
  env_.Portal().Script(fake::PortalPage::Firmware, {Offer(), NoNewer()});
  const std::unique_ptr<PluggedDevice> first = StartRoad("HidNew", Node());
  const std::unique_ptr<PluggedDevice> second = Second();
  CheckFirmwareAsTheClient();
  OfferWithItsButton();
  env_.Files().Hold("RX442.bin");
  held_->Release();
  // The success notice stands over the offer.
  ASSERT_TRUE(Answer(kUploaded)) << RoadStandsAt();
  HWND offer = at::WaitForWindow(kOfferTitle, kRoadPatienceMs);
  ASSERT_NE(offer, nullptr);
  at::WaitIdle(offer);
  at::Click(at::FindControl(offer, 1342));
  ASSERT_TRUE(testing_support::Eventually([&] { return !env_.Files().Requests().empty(); }, 180))
      << "the image was never asked for";
  ASSERT_NO_FATAL_FAILURE(Swap(*first, *second));
  env_.Files().Release();

  ASSERT_TRUE(Main().WaitForCode(UM_FIRMWARE_FAILED, 1, kRoadPatienceMs)) << RoadStandsAt();
  EXPECT_EQ(Main().CurrentStatusPicture(), 424u);
  EXPECT_FALSE(HasCode(UM_FIRMWARE_DONE));
  EXPECT_EQ(BootOrders(*first), 0);
  EXPECT_EQ(BootOrders(*second), 0) << "the other pedometer took the boot order";
  EXPECT_GE(LogCount(env_, "设备已更换或拔出，未发送升级指令"), 1);
  EXPECT_FALSE(firmware::FlashRecordPresent());
  // The other pedometer, which came while the update ran, has its own road once it ended.
  AnswerNoticesUntil([&] { return HasCode(UM_NOT_BOUND); }, {{kBindQuestion, 1036}});
  Settle();
  EXPECT_EQ(BootOrders(*second), 0);
}

// The pedometer takes the boot order and leaves HID for its boot loader: the road's device
// has gone, as the device check before the boot order knew it would, and the flash goes
// on. Its image whole, the pedometer comes back into the node it left, a device the
// client identifies anew.
TEST_F(BoundFirmware, TheFlashGoesOnAsThePedometerLeavesHid) {
  env_.Portal().Script(fake::PortalPage::Firmware, {Offer(), NoNewer()});
  const std::unique_ptr<PluggedDevice> device = StartRoad("HidNew", Node());
  device->Flashable()->ArmBootLoader();
  CheckFirmwareAsTheClient();
  OfferWithItsButton();
  held_->Release();
  // The success notice stands over the offer.
  ASSERT_TRUE(Answer(kUploaded)) << RoadStandsAt();
  HWND offer = at::WaitForWindow(kOfferTitle, kRoadPatienceMs);
  ASSERT_NE(offer, nullptr);
  at::WaitIdle(offer);
  const std::size_t identifiedBefore = env_.Json().Requests("BindQuery").size();
  at::Click(at::FindControl(offer, 1342));

  ASSERT_TRUE(testing_support::Eventually([&] { return HasCode(UM_FIRMWARE_DONE) || HasCode(UM_FIRMWARE_FAILED); }, 180))
      << RoadStandsAt();
  EXPECT_TRUE(HasCode(UM_FIRMWARE_DONE)) << "the flash was shown failed";
  EXPECT_EQ(device->Flashable()->BootLoader().WholeImages(), 1);
  EXPECT_GE(LogCount(env_, "RX442——设置——软件升级——GixRemove"), 1) << "the pedometer never left HID";
  // Its own road: identified, its records asked for again.
  AnswerNoticesUntil([&] { return env_.Json().Requests("BindQuery").size() > identifiedBefore && Rested(); },
                     {{kUploaded, 1037}});
  Settle();
  EXPECT_GT(env_.Json().Requests("BindQuery").size(), identifiedBefore) << "the pedometer back on HID was not identified";
  EXPECT_FALSE(firmware::FlashRecordPresent());
}

// A flash whose boot loader never showed (the pedometer came back on its own firmware)
// left its record. The start looks for the boot loader and, finding none, leaves the
// record and writes nothing; the road that reads the pedometer whole clears it. The record
// of another pedometer stays for that one.
class LeftRecord : public BoundFirmware, public ::testing::WithParamInterface<bool> {};

TEST_P(LeftRecord, ClearedOnlyByItsOwnDevicesRoad) {
  const bool itsOwn = GetParam();
  const std::string image = fake::FirmwareFiles::SampleImage(5);
  firmware::FlashRecord record;
  record.model = "RX442";
  record.version = kOfferedVersion;
  // The pedometer's serial number as its road reads it (its first bytes 1 to 12), or another's.
  record.serial = itsOwn ? "001002003004005006007008009010011012" : "001002003004005006007008009010011077";
  record.image.assign(image.begin(), image.end());
  record.signature = key_.Sign(testing_support::FirmwareStatement("RX442", kOfferedVersion, image));
  record.port = "table:USB Serial Port:COM9";
  ASSERT_TRUE(firmware::SaveFlashRecord(record));

  const std::unique_ptr<PluggedDevice> device =
      StartRoad("HidNew", Node(), [](ScriptedMainDlg& w) { w.realWorkers = {Worker::FirmwareFinish}; });
  held_->Release();
  ASSERT_TRUE(Answer(kUploaded)) << RoadStandsAt();
  ASSERT_TRUE(testing_support::Eventually([&] { return Rested(); }, 180)) << RoadStandsAt();
  Settle();
  bool looked = false;
  client_->OnUiThread([&] { looked = client_->Recorded().Has("start:ThreadFirmwareFinish"); });
  EXPECT_TRUE(looked) << "the start did not look for the boot loader";
  EXPECT_EQ(BootOrders(*device), 0);
  EXPECT_EQ(device->Flashable()->BootLoader().Opens(), 0);
  EXPECT_EQ(firmware::FlashRecordPresent(), !itsOwn);
  EXPECT_EQ(LogCount(env_, "设备已正常读取，清除其未完成的固件更新记录"), itsOwn ? 1 : 0);
  EXPECT_FALSE(std::filesystem::exists(plat::NativePath(firmware::RefusedFlashRecordPath())));
  EXPECT_EQ(LogCount(env_, "继续未完成的固件更新"), 0) << "a flash was begun with no boot loader there";
}

INSTANTIATE_TEST_SUITE_P(Firmware, LeftRecord, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "ItsOwn" : "Anothers"); });

}  // namespace
}  // namespace roadtest
