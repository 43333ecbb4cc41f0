// The firmware update as a user meets it: the offer after an upload and the main window's
// update, and the settings window's firmware page run on its own, each against the
// boot-loader simulator and the fake service's download host.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <future>
#include <iterator>

#include "ClientMessages.h"
#include "FirmwareFixture.h"
#include "FirmwareImage.h"
#include "FirmwareUpdateState.h"
#include "PedometerFixture.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviFWUpdate.h"
#include "ZolviSetAllDlg.h"
#include "ZolviTabbedDialog.h"
#include "ZolviTip.h"
#include "ZolviTransparentDlg.h"
#include "platform/win/Clock.h"
#include "testkit/sim/common/DeviceActivity.h"
#include "testkit/fake_service/SigningKey.h"

namespace {

using namespace firmwaretest;
using namespace shelltest;
using fake::FirmwareFiles;
using fake::JsonCommands;
using fake::PortalPage;
using fake::PortalPages;

constexpr const wchar_t* kUpdateHint = L"按住切替键后再点击更新，待设备显示“boot”后松开";
constexpr const wchar_t* kRunningNotice = L"已有固件更新正在进行，请等它结束后再试";
// The version of the service's offer (PlugRx442, and the portal's default answer).
constexpr const char* kOfferedVersion = "V2.0.1";
// The new protocol's boot order.
constexpr int kBootOrder = 0x13;
namespace fs = std::filesystem;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class FirmwareUpdate : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.25); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  void SetUp() override {
    // The start-up's system check: the platform answers as the system the update needs.
    theApp.DetectWindowsVersion();
    ASSERT_STREQ(theApp.m_pszWindowsText, plat::Utf8ToGbk("系统版本为 Windows 10").c_str());
    UseOwnDeviceTable(env_.Home());
    device_ = std::make_unique<Rx442WithBootLoader>();
    ASSERT_TRUE(device_->Started());
    image_ = FirmwareFiles::SampleImage(5);
    // The publisher's key is set and the image is signed with it for the RX442 and the
    // version the service offers, as the service serves it.
    SetPublisherKey(key_.PublicPem());
    env_.Files().PutSigned("RX442.bin", image_, key_, "RX442", kOfferedVersion);
    url_ = FirmwareFiles::Url(env_.Service().Port(), "RX442.bin");
    // The client starts with no flash left unfinished.
    firmware::ClearFlashRecord();
  }
  void TearDown() override { CFactoryOperation::Release(); }

  void OfferFirmware(const std::string& url) {
    Json::Value answer = PortalPages::DefaultAnswer(PortalPage::Firmware);
    answer["data"][0]["url"] = url;
    env_.Portal().Script(PortalPage::Firmware, {JsonCommands::Plain(answer)});
  }
  std::filesystem::path DownloadFolder() const { return env_.Home() / "TrelmDownLoad"; }
  bool LogHas(const char* line) const { return env_.LogText().find(plat::Utf8ToGbk(line)) != std::string::npos; }

  static UINT StatusPicture(ClientWindows& client) {
    UINT picture = 0;
    client.OnUiThread([&] { picture = client.Main().CurrentStatusPicture(); });
    return picture;
  }
  static int Updating(ClientWindows& client) { return client.Main().m_bFirmwareUpdating; }
  // The check after an upload, as the steps start it: whether it asked the portal. Its
  // worker's end shows the offer, if any; the window answers meanwhile.
  static bool StartCheck(ClientWindows& client) {
    bool asked = false;
    client.OnUiThread([&] { asked = client.Main().CTrelm_NewDlg::CheckFirmwareUpdate(); });
    return asked;
  }
  // The check's end and what it showed are over.
  static bool CheckOver(ClientWindows& client) {
    return Eventually([&] {
      bool over = false;
      client.OnUiThread([&] {
        CTrelm_NewDlg& w = client.Main();
        over = !w.WorkerEndPending(Worker::FirmwareCheck) && w.m_afterUploadStep == CTrelm_NewDlg::AfterUploadStep::None &&
               !at::FindTopLevel(L"软件更新");
      });
      return over;
    });
  }
  static std::wstring ProgressText(ClientWindows& client) {
    return at::Text(at::FindControl(client.Main().m_pTransparentDlg->m_hWnd, 1161));
  }
  // The main window's own update, as the offer's button starts it.
  static void StartMainWindowUpdate(ClientWindows& client) {
    client.OnUiThread([&] { client.Main().OnBnClickedUpdateFirmWare(); });
  }
  // The main window's writer has ended (its search over, its last port closed).
  static bool MainWriterEnded(ClientWindows& client) {
    bool ended = false;
    client.OnUiThread([&] { ended = !CTrelm_NewDlg::IsRunning(client.Main().m_hThreadFirmwareUpdate); });
    return ended;
  }
  static bool UpdateRunning() { return g_bFirmwareUpdateRunning.Held(); }
  static ClientWindows* Plugged(ClientWindows& client, const std::wstring& path, const std::string& url) {
    ScriptedMainDlg& w = client.Main();
    w.realWorkers = {Worker::DownLoadFirmware, Worker::FirmwareUpdate};
    client.OnUiThread([&] { PlugRx442(w, path, url); });
    const std::string serial = SerialAt(w, path);
    EXPECT_FALSE(serial.empty());
    client.OnUiThread([&] { BindRoad(w, serial); });
    return &client;
  }

  Environment env_;
  testing_support::SigningKey key_;
  // Program time runs only while the pedometer and the boot loader have answered: the
  // window's watchdog (seven seconds from the boot order to the first block taken) is not
  // spent waiting for a simulator thread on a loaded machine.
  sim::PacedClock paced_;
  std::unique_ptr<Rx442WithBootLoader> device_;
  std::string image_;
  std::string url_;
};

TEST_F(FirmwareUpdate, AnAcceptedOfferWritesTheSignedImage) {
  OfferFirmware(url_);
  device_->ArmBootLoader();
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), "");

  // After an upload: the check, then the offer.
  ASSERT_TRUE(StartCheck(client));
  HWND offer = at::WaitForWindow(L"软件更新", 20000);
  ASSERT_NE(offer, nullptr);
  at::WaitIdle(offer);
  EXPECT_EQ(at::Text(at::FindControl(offer, 1341)), L"检测到当前设备有可更新版本(版本号：V2.0.1)");
  EXPECT_EQ(at::Text(at::FindControl(offer, 1276)), kUpdateHint);
  EXPECT_EQ(at::Text(at::FindControl(offer, 1342)), L"立即更新");
  EXPECT_TRUE(SaveOpaquePng(offer, "client_firmware_offer.png"));
  at::Click(at::FindControl(offer, 1342));

  ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 423u; }));
  sim::BootLoaderSim& loader = device_->BootLoader();
  EXPECT_EQ(loader.Blocks(), AllSentBlocks());
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(loader.Image(), image_));
  EXPECT_EQ(loader.Checks(), 104);
  EXPECT_EQ(loader.CheckMismatches(), 0);
  EXPECT_EQ(ProgressText(client), L"100%");
  EXPECT_EQ(Updating(client), 0);
  // The version check named the device; the image and its signature were fetched.
  const auto asked = env_.Portal().Requests(PortalPage::Firmware);
  ASSERT_EQ(asked.size(), 1u);
  EXPECT_NE(asked[0].path.find("/deviceType/RX442/deviceVersion/01.00.02.0b"), std::string::npos);
  EXPECT_EQ(env_.Files().Requests(), (std::vector<std::string>{"RX442.bin", "RX442.bin.sig"}));
  // The checked download became the image; nothing else stays.
  EXPECT_EQ(ReadAll(DownloadFolder() / "RX442.bin"), image_);
  EXPECT_EQ(std::distance(fs::directory_iterator(DownloadFolder()), fs::directory_iterator()), 1);
  for (const char* line : {"OnBnClickedUpdateFirmWare", "ThreadDownLoadFirmware", "ThreadFirmwareUpdate", "正常结束消息"})
    EXPECT_TRUE(LogHas(line)) << line;
  at::WaitIdle(client.MainHwnd());
  EXPECT_TRUE(SaveOpaquePng(client.MainHwnd(), "client_firmware_written.png"));
  EXPECT_TRUE(client.Exit());
}

struct CheckCase {
  const char* name;
  const char* model;
  bool offered;              // the portal names an image
  bool serviceFails;         // the portal answers with an error page
  const char* windowsText;   // null: the platform's own answer
  bool offerShown;
  const char* logLine;
  bool withoutKey = false;   // no publisher key is set: the service is not even asked
};

TEST_F(FirmwareUpdate, TheCheckOffersOnlyWhatCanBeDone) {
  ClientWindows client;
  ScriptedMainDlg& w = client.Main();
  static const std::string windows7 = plat::Utf8ToGbk("系统版本为 Windows 7");
  const CheckCase cases[] = {
      {"another model", "RX868", true, false, nullptr, false, nullptr},
      {"service failure", "RX442", true, true, nullptr, false, "检查固件版本SoftVersionChecked() Failed！"},
      {"no newer firmware", "RX442", false, false, nullptr, false, "检查固件版本SoftVersionChecked() 返回url为空！"},
      {"older system", "RX442", true, false, windows7.c_str(), true, "暂不更新固件"},
      {"closed offer", "RX442", true, false, nullptr, true, "暂不更新固件"},
      {"no publisher key", "RX442", true, false, nullptr, false,
       "未设置固件发布者公钥（FirmwarePublisherKey），不提供固件更新", true},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    OfferFirmware(c.offered ? url_ : "");
    if (c.serviceFails) env_.Portal().Script(PortalPage::Firmware, {JsonCommands::ErrorPage()});
    const size_t asked = env_.Portal().Requests(PortalPage::Firmware).size();
    const size_t logBefore = env_.LogText().size();
    if (c.withoutKey) RemovePublisherKey();
    const char* platformText = theApp.m_pszWindowsText;
    client.OnUiThread([&] {
      PlugRx442(w, device_->InterfacePath(), "");
      std::strcpy(w.m_MachineInfo.model, c.model);
      if (c.windowsText) theApp.m_pszWindowsText = c.windowsText;
    });
    const bool asksPortal = std::strcmp(c.model, "RX442") == 0 && !c.withoutKey;
    EXPECT_EQ(StartCheck(client), asksPortal);
    if (c.offerShown) {
      HWND offer = at::WaitForWindow(L"软件更新", 20000);
      ASSERT_NE(offer, nullptr);
      at::WaitIdle(offer);
      if (c.windowsText) {
        // Nothing can be started here: the offer says where it can.
        EXPECT_EQ(at::Text(at::FindControl(offer, 1276)), L"请在win10 系统下更新固件版本");
        EXPECT_EQ(at::Text(at::FindControl(offer, 1342)), L"知道了");
        at::Click(at::FindControl(offer, 1342));
      } else {
        at::Click(at::FindControl(offer, CZolviDialogBase::kCloseButtonId));
      }
    }
    ASSERT_TRUE(CheckOver(client));
    client.OnUiThread([&] { theApp.m_pszWindowsText = platformText; });
    EXPECT_EQ(env_.Portal().Requests(PortalPage::Firmware).size(), asked + (asksPortal ? 1 : 0));
    if (c.logLine) {
      // Said once.
      const std::string log = env_.LogText().substr(logBefore);
      const std::string line = plat::Utf8ToGbk(c.logLine);
      EXPECT_NE(log.find(line), std::string::npos);
      EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos);
    }
    EXPECT_EQ(Updating(client), 0);
    EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  }
  EXPECT_TRUE(client.Exit());
}

struct RefusedCase {
  const char* name;
  std::string image;      // empty: the download host has none
  std::string signature;  // empty: the download host has none
  const char* logLine;
  bool noAppData = false;  // the application-data folder cannot be made
  bool keyRemoved = false;  // the key went after the offer
};

TEST_F(FirmwareUpdate, AnImageThatFailsItsChecksNeverReachesTheDevice) {
  // A publisher's signature of an image for a model and a version.
  auto signedFor = [](const testing_support::SigningKey& key, const std::string& image,
                      const std::string& model = "RX442", const std::string& version = kOfferedVersion) {
    return key.Sign(testing_support::FirmwareStatement(model, version, image));
  };
  const std::string good = image_;
  const std::string signature = signedFor(key_, good);
  const std::string shorter = good.substr(0, good.size() - 1), longer = good + '\x01';
  const std::string older = FirmwareFiles::SampleImage(4);
  testing_support::SigningKey otherKey;
  const RefusedCase cases[] = {
      {"short", shorter, signedFor(key_, shorter), "固件文件大小不符"},
      {"oversized", longer, signedFor(key_, longer), "固件文件大小不符"},
      {"badly signed", good, signedFor(key_, good + "x"), "固件签名校验失败"},
      {"signed by another key", good, signedFor(otherKey, good), "固件签名校验失败"},
      {"signature missing", good, "", "固件签名校验失败"},
      // What was signed before: the image alone, for no model and no version.
      {"signed over the image alone", good, key_.Sign(good), "固件签名校验失败"},
      // An image published earlier, replayed on the way with its own signature.
      {"an older version's image", older, signedFor(key_, older, "RX442", "V2.0.0"), "固件签名校验失败"},
      {"another model's image", good, signedFor(key_, good, "RX443"), "固件签名校验失败"},
      {"key gone after the offer", good, signature, "固件签名校验失败", false, true},
      {"not on the host", "", signature, "下载固件失败"},
      // Then the image has no place to go: nothing is fetched or written elsewhere.
      {"no application data", good, signature, "没有找到Application Data文件夹或相关文件夹创建失败", true},
  };
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  for (const RefusedCase& c : cases) {
    SCOPED_TRACE(c.name);
    env_.Files().Remove("RX442.bin");
    env_.Files().Remove("RX442.bin.sig");
    if (!c.image.empty()) env_.Files().Put("RX442.bin", c.image);
    if (!c.signature.empty()) env_.Files().Put("RX442.bin.sig", c.signature);
    if (c.keyRemoved) RemovePublisherKey();
    client.Recorded().Clear();
    client.OnUiThread([&] { client.Main().m_iStatusPicture = 0; });
    const std::filesystem::path blocker = env_.Home() / "not-a-folder";
    if (c.noAppData) {
      std::ofstream(blocker) << "x";
      ::setenv("XDG_DATA_HOME", (blocker / "data").c_str(), 1);
    }
    const size_t fetched = env_.Files().Requests().size();
    StartMainWindowUpdate(client);
    EXPECT_TRUE(Eventually([&] { return StatusPicture(client) == 424u && Updating(client) == 0; }));
    EXPECT_TRUE(LogHas(c.logLine));
    EXPECT_TRUE(LogHas("下载固件失败"));
    EXPECT_FALSE(client.Recorded().Has("start:ThreadFirmwareUpdate"));
    EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
    // Neither the image nor the download it was to come from, nor its signature, stays.
    EXPECT_TRUE(!fs::exists(DownloadFolder()) || fs::is_empty(DownloadFolder()));
    if (c.noAppData) {
      ::setenv("XDG_DATA_HOME", env_.Home().c_str(), 1);
      EXPECT_EQ(env_.Files().Requests().size(), fetched);
    }
    if (c.keyRemoved) SetPublisherKey(key_.PublicPem());
  }
  EXPECT_TRUE(client.Exit());
}

TEST_F(FirmwareUpdate, ASilentBootLoaderIsGivenUpAndTheNextTryWorks) {
  device_->ArmBootLoader({sim::BootFault::Silence, 385});
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  StartMainWindowUpdate(client);
  // The watchdog (timer 8) gives up on a device that never answers.
  ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 424u && Updating(client) == 0; }));
  EXPECT_TRUE(LogHas("数据同步错误"));
  EXPECT_EQ(device_->BootLoader().Blocks().size(), 0u);

  // The boot loader stays up on its port, which was there before the next try's boot
  // order; it answers this time.
  EXPECT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
  ASSERT_TRUE(RecordedFlash());
  EXPECT_EQ(RecordedFlash()->port, BootLoaderPortIdentity());
  StartMainWindowUpdate(client);
  ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 423u; }));
  EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
  EXPECT_EQ(device_->BootLoader().Opens(), 2);
  EXPECT_EQ(Updating(client), 0);
  EXPECT_FALSE(RecordedFlash()) << "written: nothing is left to finish";
  EXPECT_TRUE(client.Exit());
}

// The pedometer pulled in the middle of the write, at its first block, midway and at its
// last: the update is shown failed and never written; plugged again it answers as the
// boot loader it was left, and the next try writes the image whole.
TEST_F(FirmwareUpdate, APullMidWriteIsShownFailedAndTheNextPlugTakesTheWholeImage) {
  for (int block : {385, 1200, 2048}) {
    SCOPED_TRACE(block);
    device_->ArmBootLoader({sim::BootFault::Gone, block});
    ClientWindows client;
    Plugged(client, device_->InterfacePath(), url_);
    StartMainWindowUpdate(client);
    ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 424u && Updating(client) == 0; }));
    sim::BootLoaderSim& loader = device_->BootLoader();
    EXPECT_FALSE(loader.Appeared());
    EXPECT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
    const auto shown = [&](WPARAM code) {
      const std::vector<CodeEvent> codes = client.Main().Codes();
      return std::count_if(codes.begin(), codes.end(), [&](const CodeEvent& c) { return c.code == code; });
    };
    EXPECT_EQ(shown(1795), 0);
    EXPECT_EQ(shown(1796), 1);
    EXPECT_NE(ProgressText(client), L"100%");
    std::vector<int> taken;
    for (int b = 385; b < block; ++b) taken.push_back(b);
    EXPECT_EQ(loader.Blocks(), taken);

    ASSERT_TRUE(loader.Replug());
    StartMainWindowUpdate(client);
    ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 423u; }));
    const std::vector<int> again = AllSentBlocks();
    taken.insert(taken.end(), again.begin(), again.end());
    EXPECT_EQ(loader.Blocks(), taken);
    EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(loader.Image(), image_));
    EXPECT_EQ(shown(1795), 1);
    EXPECT_EQ(Updating(client), 0);
    EXPECT_TRUE(client.Exit());
  }
}

// The pedometer goes just after its identity was read for the boot order: the boot order
// does not go out, the update is shown failed, and no port is searched, not even the one
// where the last try of this pedometer left its boot loader, which that try's record names.
TEST_F(FirmwareUpdate, ABootOrderThatFailsIsShownFailedAndSearchesNoPort) {
  MutePort known(5);
  ASSERT_TRUE(known.started);
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  firmware::FlashRecord earlier;
  earlier.model = "RX442";
  earlier.version = kOfferedVersion;
  earlier.serial = SerialAt(client.Main(), device_->InterfacePath());
  earlier.signature = key_.Sign(testing_support::FirmwareStatement("RX442", kOfferedVersion, image_));
  earlier.image.assign(image_.begin(), image_.end());
  earlier.port = MutePort::Identity(5);
  ASSERT_TRUE(firmware::SaveFlashRecord(earlier));
  // The machine information's second exchange is answered, and then the pedometer is gone.
  device_->Hid().InjectFaultOn(0x02, sim::Rx442Fault::GoneAfterAnswer);
  StartMainWindowUpdate(client);
  ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 424u && Updating(client) == 0; }));
  EXPECT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
  const std::vector<CodeEvent> codes = client.Main().Codes();
  const auto shown = [&](WPARAM code) {
    return std::count_if(codes.begin(), codes.end(), [&](const CodeEvent& c) { return c.code == code; });
  };
  EXPECT_EQ(shown(UM_FIRMWARE_FAILED), 1);
  EXPECT_EQ(shown(UM_FIRMWARE_DONE), 0);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  EXPECT_EQ(known.port.Opens(), 0) << "a port was searched after a boot order that did not go out";
  EXPECT_TRUE(LogHas("升级指令发送失败，未查找升级串口"));
  ASSERT_TRUE(RecordedFlash());
  EXPECT_EQ(RecordedFlash()->port, MutePort::Identity(5)) << "the earlier try's record was lost";
  EXPECT_TRUE(client.Exit());
}

// The user chooses the tray's exit in the middle of the flash: the client ends once the
// image is whole on the pedometer, and its log says so.
TEST_F(FirmwareUpdate, TheTraysExitWaitsForTheFlash) {
  device_->ArmBootLoader();
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  // The boot loader holds on to a block in the middle until the exit is under way.
  device_->BootLoader().Held().Arm(1000);
  StartMainWindowUpdate(client);
  ASSERT_TRUE(device_->BootLoader().Held().WaitHeld(120000));
  std::future<bool> exited = std::async(std::launch::async, [&] { return client.Exit(); });
  EXPECT_TRUE(Eventually([&] { return LogHas("固件写入进行中，写完后再退出"); }));
  device_->BootLoader().Held().Release();
  EXPECT_TRUE(exited.get());
  EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(device_->BootLoader().Image(), image_));
  EXPECT_FALSE(RecordedFlash()) << "written: nothing is left to finish";
  // In this order: the exit waits, the writer sees the end asked and goes on to the
  // image's end, and then the exit goes on.
  const std::string log = env_.LogText();
  std::size_t at = 0;
  for (const char* line : {"固件写入进行中，写完后再退出", "收到结束请求，固件写入继续进行",
                           "结束请求之后固件写入已结束：正常结束消息", "固件写入线程已结束，继续退出",
                           "退出时工作线程均已结束"}) {
    at = log.find(plat::Utf8ToGbk(line), at);
    EXPECT_NE(at, std::string::npos) << line;
    if (at == std::string::npos) break;
  }
}

// The image file changes after its check, before the boot loader's port has appeared:
// what reaches the boot loader is still the image that was checked.
TEST_F(FirmwareUpdate, TheBytesCheckedAreTheBytesWritten) {
  struct FileChange {
    const char* name;
    std::function<void(const fs::path&)> change;
  };
  const FileChange changes[] = {
      {"cut to its first half", [](const fs::path& file) { fs::resize_file(file, kImageBytes / 2); }},
      {"another image in its place",
       [](const fs::path& file) { std::ofstream(file, std::ios::binary | std::ios::trunc) << FirmwareFiles::SampleImage(9); }},
      {"removed", [](const fs::path& file) { fs::remove(file); }},
  };
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  for (const FileChange& c : changes) {
    SCOPED_TRACE(c.name);
    auto changed = std::make_shared<std::atomic<bool>>(false);
    device_->ArmBootLoader({}, [changed] { return changed->load(); });
    client.OnUiThread([&] { client.Main().m_iStatusPicture = 0; });
    {
      // The pedometer holds on to the boot order, and the program clock with it: the
      // watchdog waits while the file changes.
      device_->Hid().Held().Arm(kBootOrder);
      StartMainWindowUpdate(client);
      ASSERT_TRUE(device_->Hid().Held().WaitHeld(60000));
      ASSERT_EQ(ReadAll(DownloadFolder() / "RX442.bin"), image_);
      c.change(DownloadFolder() / "RX442.bin");
      *changed = true;
      device_->Hid().Held().Release();
    }
    ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 423u || StatusPicture(client) == 424u; }));
    EXPECT_EQ(StatusPicture(client), 423u);
    EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
    EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(device_->BootLoader().Image(), image_));
    ASSERT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
  }
  EXPECT_TRUE(client.Exit());
}

// The settings window's firmware page in a window of its own, as the settings window
// holds it: a child at the page rectangle of its tab control.
class PageHost {
 public:
  PageHost(ClientWindows& client) : client_(client) {
    client_.OnUiThread([&] {
      static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.lpfnWndProc = DefWindowProcW;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        wc.lpszClassName = L"TrelmFirmwarePageHost";
        return RegisterClassExW(&wc) != 0;
      }();
      (void)registered;
      host_.CreateEx(0, L"TrelmFirmwarePageHost", L"设置", WS_POPUP | WS_VISIBLE, CRect(0, 0, 550, 320), nullptr, 0);
      page_ = new CZolviFWUpdate(&host_, &client_.Main());
      page_->Create(CZolviFWUpdate::IDD, &host_);
      page_->MoveWindow(133, 73, 412, 242);
      page_->ShowWindow(SW_SHOW);
    });
    at::WaitIdle(host_.m_hWnd);
  }
  ~PageHost() { Close(); }
  // What the settings window does when it closes: by its close button, or by its title
  // (the exit's close of the popups), which skips the button's steps; the page goes once
  // its threads' ends have arrived.
  // What the close asks of the page, on the UI thread.
  void AskToClose(bool byCloseButton) {
    if (!page_) return;
    if (byCloseButton)
      page_->StopUpdate();
    else
      page_->RequestStop();
  }
  void Close(bool byCloseButton = true) {
    client_.OnUiThread([&] { AskToClose(byCloseButton); });
    EXPECT_TRUE(Eventually([&] {
      bool running = false;
      client_.OnUiThread([&] { running = page_ && page_->ThreadsRunning(); });
      return !running;
    })) << "the page's threads did not end";
    client_.OnUiThread([&] {
      if (page_) {
        page_->DestroyWindow();
        delete page_;
        page_ = nullptr;
      }
      if (host_.m_hWnd) host_.DestroyWindow();
    });
  }
  HWND Window() const { return host_.m_hWnd; }
  HWND Control(int id) const { return at::FindControl(host_.m_hWnd, id); }
  std::wstring Text(int id) const { return at::Text(Control(id)); }
  bool Shown(int id) const { return IsWindowVisible(Control(id)) != FALSE; }
  int Progress() const { return static_cast<int>(SendMessageW(Control(CZolviFWUpdate::IDC_PROGRESS), PBM_GETPOS, 0, 0)); }

 private:
  ClientWindows& client_;
  CWnd host_;
  CZolviFWUpdate* page_ = nullptr;
};

TEST_F(FirmwareUpdate, ThePageShowsTheVersionsAndOffersTheUpdate) {
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), "");
  {
    PageHost page(client);
    EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_CURRENT), L"软件版本：01.00.02.0b");
    EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_NEWEST), L"最新版本：01.00.02.0b");
    EXPECT_FALSE(page.Shown(CZolviFWUpdate::IDC_HINT));
    EXPECT_FALSE(page.Shown(CZolviFWUpdate::IDC_UPDATE));
    EXPECT_FALSE(page.Shown(CZolviFWUpdate::IDC_PROGRESS));
  }
  client.OnUiThread([&] { PlugRx442(client.Main(), device_->InterfacePath(), url_); });
  PageHost page(client);
  EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_NEWEST), L"最新版本：V2.0.1");
  EXPECT_TRUE(page.Shown(CZolviFWUpdate::IDC_HINT));
  EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_HINT), kUpdateHint);
  EXPECT_TRUE(page.Shown(CZolviFWUpdate::IDC_UPDATE));
  EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_UPDATE), L"立即更新");
  EXPECT_TRUE(SaveOpaquePng(page.Window(), "client_firmware_page.png"));
  page.Close();
  EXPECT_TRUE(client.Exit());
}

TEST_F(FirmwareUpdate, ThePageWritesTheImageAndTellsItsProgress) {
  device_->ArmBootLoader();
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  PageHost page(client);
  at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
  // The whole image through the boot loader: slow under the sanitizers on a loaded machine.
  ASSERT_TRUE(Eventually([&] { return page.Text(CZolviFWUpdate::IDC_UPDATE) == L"更新完成"; }, 300));
  EXPECT_EQ(page.Progress(), 100);
  EXPECT_TRUE(page.Shown(CZolviFWUpdate::IDC_PROGRESS));
  EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
  EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(device_->BootLoader().Image(), image_));
  EXPECT_TRUE(Eventually([] { return !UpdateRunning(); }));
  EXPECT_EQ(Updating(client), 0);
  EXPECT_TRUE(LogHas("WM_USER_COMMANDTHREAD"));
  at::WaitIdle(page.Window());
  EXPECT_TRUE(SaveOpaquePng(page.Window(), "client_firmware_page_written.png"));

  // Done: the button starts nothing more.
  at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
  at::WaitIdle(page.Window());
  EXPECT_EQ(env_.Files().Requests(), (std::vector<std::string>{"RX442.bin", "RX442.bin.sig"}));
  EXPECT_EQ(device_->Hid().BootReadyCount(), 1);
  page.Close();
  EXPECT_TRUE(client.Exit());
}

TEST_F(FirmwareUpdate, AFailedUpdateOnThePageCanBeTriedAgain) {
  device_->ArmBootLoader({sim::BootFault::BadStatus, 385});
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  PageHost page(client);

  // No image to download: no boot order, and the button offers another try.
  env_.Files().Remove("RX442.bin");
  at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
  NoticeView missing = WaitForNotice(L"更新失败！");
  ASSERT_NE(missing.hwnd, nullptr);
  EXPECT_TRUE(LogHas("下载固件失败"));
  at::Click(at::FindControl(missing.hwnd, 1037));
  EXPECT_EQ(at::WaitForWindowGone(missing.hwnd, 20000), nullptr);
  EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_UPDATE), L"再试一次");
  EXPECT_TRUE(Eventually([] { return !UpdateRunning(); }));  // once the notice has returned
  EXPECT_EQ(Updating(client), 0);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0);
  env_.Files().Put("RX442.bin", image_);

  {
    // The watchdog runs from the boot order on: the pedometer holds on to the boot order,
    // and the program clock with it, while the test looks at the running update, or the
    // watchdog could end it first.
    device_->Hid().Held().Arm(kBootOrder);
    at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
    EXPECT_TRUE(device_->Hid().Held().WaitHeld(60000));
    // While it runs the button starts nothing.
    EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_UPDATE), L"更新中...");
    at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
    at::WaitIdle(page.Window());
    EXPECT_EQ(env_.Files().Requests().size(), 5u);  // three tries at the missing image, then it and its signature
    device_->Hid().Held().Release();
  }
  EXPECT_TRUE(Eventually([&] { return device_->Hid().BootReadyCount() == 1; }));

  // The refused first block leaves the watchdog (timer 9) to end it.
  NoticeView notice = WaitForNotice(L"更新失败！");
  ASSERT_NE(notice.hwnd, nullptr);
  EXPECT_TRUE(LogHas("64字节校验错误"));
  EXPECT_TRUE(LogHas("CZolviFWUpdate::OnTimer"));
  at::Click(at::FindControl(notice.hwnd, 1037));
  EXPECT_EQ(at::WaitForWindowGone(notice.hwnd, 20000), nullptr);
  EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_UPDATE), L"再试一次");
  EXPECT_TRUE(Eventually([] { return !UpdateRunning(); }));  // once the notice has returned
  // The device may still be in its boot loader: the main window keeps ignoring device
  // changes while the settings window is open.
  EXPECT_EQ(Updating(client), 1);

  // The boot loader stays up on its port, which was there before the retry's boot order:
  // the retry finds it there.
  at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
  // The whole image through the boot loader: slow under the sanitizers on a loaded machine.
  ASSERT_TRUE(Eventually([&] { return page.Text(CZolviFWUpdate::IDC_UPDATE) == L"更新完成"; }, 300));
  EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
  EXPECT_EQ(device_->BootLoader().Opens(), 2);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 2);
  page.Close();
  EXPECT_TRUE(client.Exit());
}

// One update at a time in the whole client: a start in one window while the other's
// update runs (its image still on its way) is refused with a notice and touches nothing of
// the running update, which goes on to write its image once.
TEST_F(FirmwareUpdate, OneUpdateAtATimeInTheWholeClient) {
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  PageHost page(client);
  auto startMain = [&] { return std::async(std::launch::async, [&] { StartMainWindowUpdate(client); }); };
  for (const bool mainFirst : {true, false}) {
    SCOPED_TRACE(mainFirst ? "the page started while the main window's update runs"
                           : "the main window's update started while the page's runs");
    device_->ArmBootLoader();
    client.OnUiThread([&] { client.Main().m_iStatusPicture = 0; });
    env_.Files().Hold("RX442.bin");
    const std::size_t fetched = env_.Files().Requests().size();
    const int orders = device_->Hid().BootReadyCount();
    std::future<void> mainUpdate, refusedMain;
    if (mainFirst)
      mainUpdate = startMain();
    else
      at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
    ASSERT_TRUE(Eventually([&] { return env_.Files().Requests().size() == fetched + 1; }));

    if (mainFirst)
      at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
    else
      refusedMain = startMain();
    NoticeView refused = WaitForNotice(kRunningNotice, 20000);
    ASSERT_NE(refused.hwnd, nullptr);
    at::WaitIdle(refused.hwnd);
    EXPECT_TRUE(SaveOpaquePng(refused.hwnd, mainFirst ? "client_firmware_refused_on_page.png"
                                                      : "client_firmware_refused_on_main_window.png"));
    at::Click(at::FindControl(refused.hwnd, CZolviTip::IDC_OK_BUTTON));
    EXPECT_EQ(at::WaitForWindowGone(refused.hwnd, 20000), nullptr);
    if (refusedMain.valid()) {
      EXPECT_EQ(refusedMain.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    } else {
      // The click was handled: its notice came and went.
      EXPECT_EQ(page.Text(CZolviFWUpdate::IDC_UPDATE), L"立即更新");
    }
    EXPECT_EQ(env_.Files().Requests().size(), fetched + 1) << "a second download started";
    EXPECT_EQ(Updating(client), 1);

    env_.Files().Release();
    if (mainFirst) {
      ASSERT_EQ(mainUpdate.wait_for(std::chrono::seconds(60)), std::future_status::ready);
      EXPECT_TRUE(Eventually([&] { return StatusPicture(client) == 423u; }));
    } else {
      // The whole image through the boot loader: slow under the sanitizers on a loaded machine.
      EXPECT_TRUE(Eventually([&] { return page.Text(CZolviFWUpdate::IDC_UPDATE) == L"更新完成"; }, 300));
    }
    EXPECT_EQ(device_->Hid().BootReadyCount(), orders + 1);
    EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
    EXPECT_EQ(device_->BootLoader().Opens(), 1);
    EXPECT_TRUE(Eventually([] { return !UpdateRunning(); }));
    EXPECT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
  }
  page.Close();
  EXPECT_TRUE(client.Exit());
}

// The boot loader a failed try left running is found by whichever window tries next: the
// main window after the settings page, then a settings window opened afresh.
TEST_F(FirmwareUpdate, WhereTheBootLoaderWasFoundIsKnownToEveryWindow) {
  device_->ArmBootLoader({sim::BootFault::BadStatus, 385});
  ClientWindows client;
  Plugged(client, device_->InterfacePath(), url_);
  sim::BootLoaderSim& loader = device_->BootLoader();
  {
    PageHost first(client);
    at::Click(first.Control(CZolviFWUpdate::IDC_UPDATE));
    NoticeView failed = WaitForNotice(L"更新失败！");
    ASSERT_NE(failed.hwnd, nullptr);
    at::Click(at::FindControl(failed.hwnd, CZolviTip::IDC_OK_BUTTON));
    EXPECT_EQ(at::WaitForWindowGone(failed.hwnd, 20000), nullptr);
    ASSERT_TRUE(Eventually([] { return !UpdateRunning(); }));
    first.Close();
  }
  ASSERT_EQ(loader.Opens(), 1);

  // The main window's try: its first block refused again, so the watchdog ends it.
  loader.SetFault({sim::BootFault::BadStatus, 385});
  StartMainWindowUpdate(client);
  ASSERT_TRUE(Eventually([&] { return StatusPicture(client) == 424u && Updating(client) == 0; }));
  ASSERT_TRUE(Eventually([&] { return MainWriterEnded(client); }));
  EXPECT_EQ(loader.Opens(), 2) << "the main window did not look where the page had found the boot loader";

  PageHost second(client);
  at::Click(second.Control(CZolviFWUpdate::IDC_UPDATE));
  // The whole image through the boot loader: slow under the sanitizers on a loaded machine.
  ASSERT_TRUE(Eventually(
      [&] {
        const std::wstring text = second.Text(CZolviFWUpdate::IDC_UPDATE);
        return text == L"更新完成" || text == L"再试一次";
      },
      300));
  if (second.Text(CZolviFWUpdate::IDC_UPDATE) != L"更新完成") {
    ADD_FAILURE() << "the settings window opened afresh did not write the image";
    if (NoticeView failed = WaitForNotice(L"更新失败！", 20000); failed.hwnd)
      at::Click(at::FindControl(failed.hwnd, CZolviTip::IDC_OK_BUTTON));
  }
  EXPECT_EQ(loader.Blocks(), AllSentBlocks());
  EXPECT_EQ(loader.Opens(), 3);
  EXPECT_EQ(device_->Hid().BootReadyCount(), 3);
  second.Close();
  EXPECT_TRUE(client.Exit());
}

// The settings window closed, by its close button or by its title, in the middle of the
// flash: a pedometer cut off in its boot loader runs no firmware, so the flash goes on to
// its end, and the page goes once its writer has ended.
TEST_F(FirmwareUpdate, ClosingTheSettingsWindowMidwayLeavesTheFlashWhole) {
  for (const bool byCloseButton : {true, false}) {
    SCOPED_TRACE(byCloseButton ? "by its close button" : "by its title");
    device_->ArmBootLoader();
    ClientWindows client;
    Plugged(client, device_->InterfacePath(), url_);
    PageHost page(client);
    // The boot loader holds on to a block in the middle until the page has been asked to go.
    device_->BootLoader().Held().Arm(1000);
    at::Click(page.Control(CZolviFWUpdate::IDC_UPDATE));
    ASSERT_TRUE(device_->BootLoader().Held().WaitHeld(60000));
    client.OnUiThread([&] { page.AskToClose(byCloseButton); });
    device_->BootLoader().Held().Release();
    page.Close(byCloseButton);  // waits for the writer
    EXPECT_FALSE(UpdateRunning());
    EXPECT_EQ(Updating(client), 0);
    EXPECT_EQ(device_->BootLoader().Blocks(), AllSentBlocks());
    EXPECT_TRUE(Rx442WithBootLoader::SentPartEquals(device_->BootLoader().Image(), image_));
    EXPECT_TRUE(LogHas("收到结束请求，固件写入继续进行"));
    EXPECT_FALSE(RecordedFlash()) << "written: nothing is left to finish";
    EXPECT_TRUE(client.Exit());
  }
}

// The settings window's "软件更新" tab of a connected RX442, as the settings button opens it.
class SettingsFirmwareTab {
 public:
  explicit SettingsFirmwareTab(ClientWindows& client) : session_(client, 3, 0) {
    const auto labels = session_.TabLabels();
    const auto at = std::find(labels.begin(), labels.end(), L"软件更新");
    EXPECT_NE(at, labels.end());
    index_ = static_cast<int>(at - labels.begin());
    session_.SelectTab(index_);
  }
  settingstest::SettingsSession& Session() { return session_; }
  HWND Page() { return session_.Page(index_); }
  HWND Control(int id) { return GetDlgItem(Page(), id); }

 private:
  settingstest::SettingsSession session_;
  int index_ = 0;
};

// The settings window closed with its close button while the image is still on its way:
// the window leaves the screen at once, the download ends, and the update ends there,
// before the boot order, even when the image then arrives: the pedometer is left as it
// was, and the main window minds its devices again.
TEST_F(FirmwareUpdate, ClosingDuringTheDownloadSendsNothing) {
  device_->ArmBootLoader();
  ClientWindows client;
  settingstest::SkipFadeIn(client);
  Plugged(client, device_->InterfacePath(), url_);
  env_.Files().Hold("RX442.bin");
  SettingsFirmwareTab tab(client);
  HWND window = tab.Session().Window();
  at::Click(tab.Control(CZolviFWUpdate::IDC_UPDATE));
  ASSERT_TRUE(Eventually([&] { return !env_.Files().Requests().empty(); })) << "the download did not start";
  EXPECT_EQ(Updating(client), 1);

  at::Click(at::FindControl(window, CZolviTabbedDialog::kCloseId));
  const bool hidden = Eventually([&] { return !IsWindowVisible(window); }, 20);
  // The image arrives now, after the close.
  env_.Files().Release();
  EXPECT_TRUE(hidden) << "the window stayed on the screen while the image came";
  ASSERT_TRUE(tab.Session().WaitClosed(settingstest::kPatience * 4));
  EXPECT_EQ(device_->Hid().BootReadyCount(), 0) << "the boot order reached the pedometer";
  EXPECT_FALSE(device_->BootLoader().Appeared());
  EXPECT_EQ(Updating(client), 0);
  EXPECT_FALSE(UpdateRunning());
  EXPECT_FALSE(LogHas("WM_USER_COMMANDTHREAD"));
  EXPECT_TRUE(IsWindowEnabled(client.MainHwnd()));
  EXPECT_TRUE(client.Exit());
}

// Without the publisher's key the tab says updates are off and offers no button, even
// for an offer the version check had made.
TEST_F(FirmwareUpdate, WithoutThePublisherKeyTheTabSaysUpdatesAreOff) {
  RemovePublisherKey();
  ClientWindows client;
  settingstest::SkipFadeIn(client);
  Plugged(client, device_->InterfacePath(), url_);
  {
    SettingsFirmwareTab tab(client);
    EXPECT_TRUE(IsWindowVisible(tab.Control(CZolviFWUpdate::IDC_HINT)));
    EXPECT_EQ(at::Text(tab.Control(CZolviFWUpdate::IDC_HINT)), L"固件更新已关闭：未设置固件发布者公钥");
    EXPECT_FALSE(IsWindowVisible(tab.Control(CZolviFWUpdate::IDC_UPDATE)));
    EXPECT_TRUE(SaveOpaquePng(tab.Session().Window(), "client_firmware_updates_off.png"));
  }
  // With the key the same offer has its button.
  SetPublisherKey(key_.PublicPem());
  {
    SettingsFirmwareTab tab(client);
    EXPECT_EQ(at::Text(tab.Control(CZolviFWUpdate::IDC_HINT)), kUpdateHint);
    EXPECT_TRUE(IsWindowVisible(tab.Control(CZolviFWUpdate::IDC_UPDATE)));
  }
  EXPECT_TRUE(client.Exit());
}

}  // namespace
