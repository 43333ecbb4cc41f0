/*
 * Takes a client through a whole device read: builds a simulated pedometer and the service's bind
 * answer, starts and ends the client, presses the buttons of its notices and waits for the road to
 * come to rest. A test scripts its answers, calls StartClient, plugs a device in, takes the
 * success notice and calls Settle before it reads what the service received. StartClient sets
 * client_ and TearDown clears it, so the helpers that go through client_ need a started client.
 * Worker state is read on the UI thread, while windows are found by listing those of this process.
 */
#include "RoadFixture.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "TrelmApp.h"
#include "ZolviTransparentDlg.h"
#include "platform/dev/SerialPorts.h"
#include "platform/win/Clock.h"
#include "platform/win/CodePage.h"

namespace roadtest {

std::tm LocalTime(std::time_t at) {
  std::tm t{};
  localtime_r(&at, &t);
  return t;
}

// The result must fit 64 bytes with its terminator, since strftime leaves the buffer undefined
// otherwise; "%Y%m%d%H%M%S" needs 15.
std::string Format(std::time_t at, const char* format) {
  const std::tm t = LocalTime(at);
  char text[64];
  std::strftime(text, sizeof text, format, &t);
  return text;
}

// Counts up from 7 to the first number without a path: with 7 and 8 held it gives 9. Nothing is
// reserved, so the number should be used at once, as Plug does.
unsigned FreeComNumber() {
  unsigned com = 7;
  while (!plat::dev::ComPortPath(com).empty()) ++com;
  return com;
}

std::unique_ptr<sim::SerialPedometer> MakeSerialPedometer(const char* model, const char* firmware) {
  const sim::SimModel* found = sim::FindSimModel(model, firmware);
  EXPECT_NE(found, nullptr);
  auto device = std::make_unique<sim::SerialPedometer>(*found, firmware);
  const std::tm now = LocalTime(std::time(nullptr));
  device->With([&](sim::PedometerState& s) {
    // tm_year counts from 1900 and tm_mon from 0: in March 2025 they are 125 and 2, which become
    // 25 and 3.
    const int clock[6] = {now.tm_year % 100, now.tm_mon + 1, now.tm_mday, now.tm_hour, now.tm_min, now.tm_sec};
    std::copy(std::begin(clock), std::end(clock), s.clock);
    // The rings fill up to their last slot, so that is where the device stands.
    s.dayAddress = static_cast<int>(s.days.size()) - 1;
    s.hourAddress = static_cast<int>(s.hours.size()) - 1;
  });
  device->FillRings(0);
  return device;
}

void Plug(sim::SerialPedometer& device) { EXPECT_TRUE(device.Start(FreeComNumber())); }

// Overrides fields of the first data item in the default answer. Both times come from one reading
// of the clock, so the upload date lies exactly 3 * 86400 = 259200 seconds before the server time.
Json::Value BindAnswer(int lastDayId, int lastHourId, bool prescriptions) {
  const std::time_t now = std::time(nullptr);
  Json::Value answer = fake::JsonCommands::DefaultAnswer("BindQuery");
  Json::Value& item = answer["data"][0];
  item["userid"] = kUserId;
  item["lastuploadTime"] = Format(now - kDaysSinceUpload * 86400, "%Y%m%d");
  item["servertime"] = Format(now, "%Y%m%d%H%M%S");
  item["lastdayid"] = lastDayId;
  item["lasthourid"] = lastHourId;
  item["clientrecipeStatus"] = prescriptions ? "1" : "0";
  return answer;
}

Json::Value PedometerBindAnswer(const sim::SimModel& model, bool withIds, bool prescriptions) {
  // The last slot, ring size minus 1, stands for now, and the ids step back from it by the days
  // since the upload. A day ring of 30 slots gives 30 - 1 - 3 = 26; the hour ring goes back 24 * 3
  // = 72 slots.
  return BindAnswer(withIds ? model.dayRing - 1 - kDaysSinceUpload : -1,
                    withIds ? model.hourRing - 1 - 24 * kDaysSinceUpload : -1, prescriptions);
}

std::vector<fake::JsonRequest> Uploads(Environment& env) { return env.Json().Requests("pcUploadData"); }

// A multiset leaves the order of the entries out of a comparison but still counts a reading sent
// twice.
std::multiset<std::string> SentReadings(Environment& env, const std::string& operation, const std::string& list,
                                        const std::vector<std::string>& fields) {
  const auto payloads = fake::SentPayloads(env.Service(), operation);
  // Not fatal: without a payload the caller gets an empty set, and with several the first is read.
  EXPECT_EQ(payloads.size(), 1u) << operation;
  std::multiset<std::string> sent;
  if (payloads.empty()) return sent;
  EXPECT_EQ(payloads[0].Get("accessToken"), "health-token-1");
  for (const auto& entry : payloads[0].List(list)) {
    std::string line;
    // A field the entry lacks stays distinct from an empty one: a value 5 and then an absent field
    // give "5|<missing>|".
    for (const std::string& f : fields) line += (entry.count(f) ? entry.at(f) : "<missing>") + "|";
    sent.insert(line);
  }
  return sent;
}

// A pedometer road at a quarter of real time.
void RoadTest::SetUpTestSuite() { plat::SetTimeScale(0.25); }
// The scale outlives the suite, so suites that run later in this process need real time back.
void RoadTest::TearDownTestSuite() { plat::SetTimeScale(1.0); }

void RoadTest::SetUp() {
  PaceDevices();
  fake::ScriptHealthSuccess(env_.Service());
  // The application object outlives a test's client, as it would not a real one; the
  // last test's device may have gone after its client stopped listening.
  theApp.g_GixPort = L"";
  theApp.g_iGixPortNum = 0;
  theApp.m_bScanBlueTooth = 1;
  // Settle takes 0 here, together with a chosen device index, as a link under way; a 1 left by an
  // earlier test would hide that.
  theApp.m_bBlueToothConnected = 0;
}

void RoadTest::TearDown() {
  // Null when the test never started a client.
  if (client_) {
    EXPECT_TRUE(client_->Exit());
  }
  client_.reset();
  // A failed road keeps the client's log (GBK) beside the tests' pictures.
  if (HasFailure()) {
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string file = name;
    // A parameterized test has a slash in its name, which would be read as a directory:
    // "ChangeNothing/X" becomes "ChangeNothing_X".
    std::replace(file.begin(), file.end(), '/', '_');
    std::ofstream(PngPath(file + ".trelm.log"), std::ios::binary) << env_.LogText();
  }
}

void RoadTest::StartClient(bool loggedIn, std::function<void(ScriptedMainDlg&)> prepare) {
  if (prepare) {
    // Uses LogInto and not LogIn, because client_ is still unset while the constructor runs.
    client_ = std::make_unique<ClientWindows>(true, [loggedIn, prepare](ScriptedMainDlg& w) {
      if (loggedIn) LogInto(w);
      prepare(w);
    });
    return;
  }
  client_ = std::make_unique<ClientWindows>(true);
  if (loggedIn) LogIn();
}

std::string RoadTest::LastLogLine() const {
  std::string log = env_.LogText();
  while (!log.empty() && (log.back() == '\n' || log.back() == '\r' || log.back() == '\0')) log.pop_back();
  // The explicit length 2 keeps the NUL in the search set. A log "a\nb\r\n" is trimmed to "a\nb"
  // and gives "b"; one without a separator is returned whole.
  const std::size_t from = log.find_last_of(std::string("\n\0", 2));
  return plat::GbkToUtf8(from == std::string::npos ? log : log.substr(from + 1));
}

void RoadTest::LogIn() {
  client_->OnUiThread([&] { LogInto(Main()); });
}

void RoadTest::LogInto(ScriptedMainDlg& w) {
  std::strcpy(w.m_LoginInfo.accessToken, "tok-road");
  std::strcpy(w.m_LoginInfo.userName, "\xD5\xC5\xC8\xFD");  // 张三 in GBK
  std::strcpy(w.m_LoginInfo.mobile, "13900000000");
  // The same id that BindAnswer names as the device's owner.
  w.m_LoginInfo.userId = kUserId;
  w.m_LoginInfo.loggedIn = 1;
}

std::vector<WPARAM> RoadTest::CodeTrace() const {
  std::vector<WPARAM> codes;
  for (const CodeEvent& e : client_->Main().Codes()) codes.push_back(e.code);
  return codes;
}

// Walks the same events as CodeTrace, so equal positions belong together as long as no event
// arrives between the two calls.
std::vector<int> RoadTest::StateTrace() const {
  std::vector<int> states;
  for (const CodeEvent& e : client_->Main().Codes()) states.push_back(e.state);
  return states;
}

bool RoadTest::Answer(const std::wstring& text, int button, int timeoutMs) {
  const NoticeView notice = WaitForNotice(text, timeoutMs);
  if (!notice.hwnd) return false;
  at::Click(at::FindControl(notice.hwnd, button));
  // False also when the notice was found but is still open 20 seconds after the click.
  return at::WaitForWindowGone(notice.hwnd, 20000) == nullptr;
}

int RoadTest::OpenNotices() const {
  int count = 0;
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        // EnumWindows lists the top-level windows of other programs too, hence the process check;
        // notices are told apart by their caption.
        if (pid == GetCurrentProcessId() && IsWindowVisible(h) && at::Text(h) == L"提示") ++*reinterpret_cast<int*>(lp);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&count));
  return count;
}

bool RoadTest::AnswerDialog(int id, const std::wstring& text, int button, int timeoutMs) {
  struct Search {
    int id;
    const std::wstring* text;
    HWND found;
  };
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Made anew on each pass, so a handle from an earlier scan is never used.
    Search search{id, &text, nullptr};
    EnumWindows(
        [](HWND h, LPARAM lp) -> BOOL {
          auto* s = reinterpret_cast<Search*>(lp);
          DWORD pid = 0;
          GetWindowThreadProcessId(h, &pid);
          if (pid != GetCurrentProcessId() || !IsWindowVisible(h)) return TRUE;
          HWND control = at::FindControl(h, s->id);
          if (control && (s->text->empty() || at::Text(control) == *s->text)) s->found = h;
          // FALSE ends the enumeration at the first match.
          return s->found ? FALSE : TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    if (search.found) {
      at::WaitIdle(search.found);
      ClockHoldAtDialogs::Seen(search.found);
      at::Click(at::FindControl(search.found, button));
      return at::WaitForWindowGone(search.found, 20000) == nullptr;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return false;
}

void RoadTest::ExpectOneSuccessNotice() {
  const NoticeView notice = WaitForNotice(L"数据上传成功！", kRoadPatienceMs);
  // Leaves this helper only; the calling test goes on, and its Settle then sees the fatal failure
  // and reports without waiting.
  ASSERT_NE(notice.hwnd, nullptr) << "no success notice; " << RoadStandsAt();
  // Counted before the click, while the success notice is itself the one expected.
  EXPECT_EQ(OpenNotices(), 1);
  at::Click(at::FindControl(notice.hwnd, 1037));
  EXPECT_EQ(at::WaitForWindowGone(notice.hwnd, 20000), nullptr);
}

namespace {

// Both Settle and RoadStandsAt go by this list: a road worker left out of it would be neither
// waited for nor reported.
constexpr Worker kRoadWorkers[] = {Worker::OperationBegin, Worker::PreDataUpload, Worker::DataUploading,
                                   Worker::DataReadingProgress, Worker::NetMonitor, Worker::DropBlueTooth};

// A window's caption and the texts of its controls, as "caption: text | text".
std::string WindowTexts(HWND window) {
  std::vector<std::wstring> texts;
  EnumChildWindows(
      window,
      [](HWND h, LPARAM lp) -> BOOL {
        const std::wstring text = at::Text(h);
        if (IsWindowVisible(h) && !text.empty()) reinterpret_cast<std::vector<std::wstring>*>(lp)->push_back(text);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&texts));
  std::string line = plat::WideToUtf8(at::Text(window)) + ":";
  for (const std::wstring& t : texts) line += " " + plat::WideToUtf8(t) + " |";
  return line;
}

}  // namespace

std::string RoadTest::RoadStandsAt() const {
  ScriptedMainDlg& w = client_->Main();
  std::string running, waiting, windows;
  std::vector<HWND> own;
  client_->OnUiThread([&] {
    for (Worker k : kRoadWorkers) {
      if (CTrelm_NewDlg::IsRunning(w.WorkerHandle(k))) running += std::string(" ") + WorkerName(k);
      if (w.m_roadStarts.Waiting(k)) waiting += std::string(" ") + WorkerName(k);
    }
    // Entries may be null, which is harmless: no enumerated window has a null handle.
    own = {w.m_hWnd, w.m_pShadow ? w.m_pShadow->m_hWnd : nullptr,
           w.m_pTransparentDlg ? w.m_pTransparentDlg->m_hWnd : nullptr};
  });
  struct Search {
    const std::vector<HWND>* own;
    std::vector<HWND> found;
  } search{&own, {}};
  EnumWindows(
      [](HWND h, LPARAM lp) -> BOOL {
        auto* s = reinterpret_cast<Search*>(lp);
        DWORD pid = 0;
        GetWindowThreadProcessId(h, &pid);
        if (pid == GetCurrentProcessId() && IsWindowVisible(h) &&
            std::find(s->own->begin(), s->own->end(), h) == s->own->end())
          s->found.push_back(h);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&search));
  for (HWND h : search.found) windows += " [" + WindowTexts(h) + "]";
  std::string codes;
  for (WPARAM c : CodeTrace()) codes += " " + std::to_string(c);
  // Reads like "road workers running: none; codes: 5 6; windows open: none"; the part on waiting
  // starts appears only if there are some.
  return "road workers running:" + (running.empty() ? std::string(" none") : running) +
         (waiting.empty() ? std::string() : "; starts waiting:" + waiting) + "; codes:" + codes +
         "; windows open:" + (windows.empty() ? std::string(" none") : windows);
}

void RoadTest::Settle() {
  if (HasFatalFailure()) {
    ADD_FAILURE() << "not settled after the failure above; " << RoadStandsAt();
    return;
  }
  ScriptedMainDlg& w = Main();
  const bool settled = Eventually(
      [&] {
        bool busy = false;
        // The checks share one call on the UI thread, so nothing else that thread does can fall
        // between them.
        client_->OnUiThread([&] {
          for (Worker k : kRoadWorkers) busy = busy || CTrelm_NewDlg::IsRunning(w.WorkerHandle(k));
          // A road start waiting for an end still to arrive.
          busy = busy || !w.m_roadStarts.Idle();
          // A device the Bluetooth scan has chosen and is linking: its road is still to come.
          busy = busy || (w.m_iBlueToothDeviceIndex.load() >= 0 && theApp.m_bBlueToothConnected.load() == 0);
        });
        return !busy;
      },
      kRoadPatienceMs / 1000);
  EXPECT_TRUE(settled) << "the road's workers still run; " << RoadStandsAt();
  // Workers may have posted messages just before they ended; the window handles those before the
  // test looks at its state.
  at::WaitIdle(client_->MainHwnd());
}

}  // namespace roadtest
