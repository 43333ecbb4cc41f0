// The menu's dialogs on the main window's state: the device information of the connected
// device, the proxy settings with their checks and what they store, and the kind names
// the user centre gives bound devices.
#include <gtest/gtest.h>

#include <future>

#include "BindKindName.h"
#include "ServiceSettings.h"
#include "ShellTestSupport.h"
#include "TrelmApp.h"
#include "ZolviDeviceInfoDlg.h"
#include "ZolviProxySet.h"
#include "platform/win/Clock.h"

namespace {

using namespace shelltest;

// The time scale is set for the suite as a whole, not per test, and it is set back to 1.0 at the
// end so that suites run later in the same process don't inherit 0.1.
class MenuDialogs : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(0.1); }
  static void TearDownTestSuite() { plat::SetTimeScale(1.0); }

  // Runs a Run* step of the main window on its thread; `drive` gets the dialog by title.
  static INT_PTR RunDialog(ClientWindows& client, const std::function<INT_PTR(CTrelm_NewDlg&)>& run,
                           const std::wstring& title, const std::function<void(HWND)>& drive) {
    // The run step returns only when its dialog has ended, so it is started from a second thread
    // and this one stays free to find the dialog and drive it. The captures by reference hold
    // because get() waits for the task before the locals go.
    auto result = std::async(std::launch::async, [&] {
      // None of the results the tests expect (0, 1 and 2), so a step that never ran can't pass for
      // one that finished.
      INT_PTR r = -5;
      client.OnUiThread([&] { r = run(client.Main()); });
      return r;
    });
    // The dialog is found by its title alone, so an earlier one with the same title must have
    // ended before the next call.
    HWND dialog = at::WaitForWindow(title, 20000);
    EXPECT_NE(dialog, nullptr);
    if (dialog) {
      at::WaitIdle(dialog);
      drive(dialog);
    }
    // The 60 seconds only record a failure. get() has no limit of its own, so drive must leave the
    // dialog ended or ending.
    EXPECT_EQ(result.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    return result.get();
  }

  // As a member of the fixture it is built before the ClientWindows in a test's body and outlives
  // it.
  Environment env_;
};

// One device and what the dialog makes of it: kind, model and serial go into the main window's
// record, the Shown fields are the texts expected. labelX and editX count from the left of the
// dialog's client area.
struct DeviceCase {
  const char* name;
  const char* kind;
  const char* model;
  std::string serial;
  const wchar_t* kindShown;
  std::wstring serialShown;
  int labelX, editX, serialWidth;
};

// The serial's row has two layouts. At 25 characters the label and the edit move 60 to the left
// and the edit grows by 60, so its right edge stays at 360 (173 + 187, or 113 + 247). The last
// three rows pin the cut at the at-sign to the model ZE400.
TEST_F(MenuDialogs, DeviceInformationShowsTheConnectedDevice) {
  const std::string serial24(24, '7'), serial25(25, '8');
  const DeviceCase cases[] = {
      {"24-character serial", "PEDO", "RX442", serial24, L"计步器", std::wstring(24, L'7'), 113, 173, 187},
      {"25-character serial", "SPHY", "QM26X", serial25, L"血压计", std::wstring(25, L'8'), 53, 113, 247},
      {"glucose meter", "GLUC", "LN100", "G1", L"血糖仪", L"G1", 113, 173, 187},
      {"scale", "WEIGHT", "HN300", "W1", L"体重秤", L"W1", 113, 173, 187},
      {"the adapter's model", "VK50", "VK50", "A1", L"", L"A1", 113, 173, 187},
      {"ZE400 cut at its at-sign", "PEDO", "ZE400", "abc@defg", L"计步器", L"defg", 113, 173, 187},
      {"ZE400 without an at-sign", "PEDO", "ZE400", "abcdefg", L"计步器", L"abcdefg", 113, 173, 187},
      {"at-sign of another model", "PEDO", "RX450", "abc@defg", L"计步器", L"abc@defg", 113, 173, 187},
  };
  ClientWindows client;
  for (const DeviceCase& c : cases) {
    SCOPED_TRACE(c.name);
    client.OnUiThread([&] {
      MachineInfo& info = client.Main().m_MachineInfo;
      // Fields this row doesn't set must carry nothing over from the row before.
      info = MachineInfo{};
      std::strcpy(info.deviceKind, c.kind);
      std::strcpy(info.model, c.model);
      std::strcpy(info.serialNumber, c.serial.c_str());
    });
    // The qualified call bypasses virtual dispatch: the step of CTrelm_NewDlg itself runs, even if
    // the client's object belongs to a derived class that overrides it.
    const INT_PTR result = RunDialog(client, [](CTrelm_NewDlg& w) { return w.CTrelm_NewDlg::RunDeviceInfo(); }, L"设备信息",
                                     [&](HWND dialog) {
      using D = CZolviDeviceInfoDlg;
      EXPECT_EQ(at::Text(at::FindControl(dialog, D::IDC_KIND)), c.kindShown);
      EXPECT_EQ(at::Text(at::FindControl(dialog, D::IDC_MODEL)), plat::Utf8ToWide(c.model));
      EXPECT_EQ(at::Text(at::FindControl(dialog, D::IDC_SERIAL)), c.serialShown);
      RECT label{}, edit{};
      GetWindowRect(at::FindControl(dialog, D::IDC_SERIAL_LABEL), &label);
      GetWindowRect(at::FindControl(dialog, D::IDC_SERIAL), &edit);
      // GetWindowRect answers in screen coordinates, so the client origin is taken off before
      // positions are compared. The width needs no such step.
      const POINT origin = [&] {
        POINT p{0, 0};
        ClientToScreen(dialog, &p);
        return p;
      }();
      EXPECT_EQ(label.left - origin.x, c.labelX);
      EXPECT_EQ(edit.left - origin.x, c.editX);
      EXPECT_EQ(edit.right - edit.left, c.serialWidth);
      EXPECT_EQ(edit.top - origin.y, 145);
      // Only one row has 25 characters, so the picture is written once and shows the wide layout.
      if (c.serial.size() == 25) {
        EXPECT_TRUE(SaveOpaquePng(dialog, "client_device_info.png"));
      }
      // Enter and Escape leave it open; the close button ends it.
      at::Key(dialog, VK_RETURN);
      at::Key(dialog, VK_ESCAPE);
      // Both keys must have been handled before the check, or the dialog could still be there only
      // because it had not got to them yet.
      at::WaitIdle(dialog);
      EXPECT_TRUE(IsWindow(dialog));
      at::Click(at::FindControl(dialog, D::IDC_CLOSE));
    });
    EXPECT_EQ(result, 0);
  }
  EXPECT_TRUE(client.Exit());
}

// One save through the dialog: the row, the texts typed, the control state; what it
// answers with (a notice's text, or nothing when it saved).
struct ProxyCase {
  const char* name;
  // Position in the type list: 0 is no proxy, 1 the type that is stored as 1.
  int row;
  const wchar_t* address;
  const wchar_t* port;
  CTRL_STATE state;
  const wchar_t* refusal;  // null: saved
};

// The order shows in rows that break two rules at once: with nothing typed the address notice
// comes before the port's, and port 65536 during a reading gets the port notice, not the busy one.
// The saving row must stay last, since after each refusal the store is expected to hold no type.
TEST_F(MenuDialogs, ProxyChecksRunInTheirOrderAndASaveIsStored) {
  // The rows sit on the edges: a part may be 254 but not 255, a port 65535 but not 65536.
  // 999999999999999 doesn't fit in 32 bits and must still be refused as too large, not wrap round
  // to a small port.
  const ProxyCase cases[] = {
      {"nothing typed", 1, L"", L"", CTRL_IDLE, L"请输入代理服务器地址"},
      {"no address", 1, L"", L"8080", CTRL_IDLE, L"请输入代理服务器地址"},
      {"no port", 1, L"10.1.2.3", L"", CTRL_IDLE, L"请输入代理服务器端口"},
      {"a part of 255", 1, L"10.1.255.3", L"8080", CTRL_IDLE, L"请输入正确格式的IP地址"},
      {"first part 0", 1, L"0.1.2.3", L"8080", CTRL_IDLE, L"请输入正确格式的IP地址"},
      {"last part 0", 1, L"10.1.2.0", L"8080", CTRL_IDLE, L"请输入正确格式的IP地址"},
      {"three parts", 1, L"10.1.2", L"8080", CTRL_IDLE, L"请输入正确格式的IP地址"},
      {"a name", 1, L"proxy.example", L"8080", CTRL_IDLE, L"请输入正确格式的IP地址"},
      {"port 65536", 1, L"10.1.2.3", L"65536", CTRL_IDLE, L"端口号不能大于65536"},
      {"a long port", 1, L"10.1.2.3", L"999999999999999", CTRL_IDLE, L"端口号不能大于65536"},
      {"port 65536 while reading", 1, L"10.1.2.3", L"65536", CTRL_DATA_UPLOADING, L"端口号不能大于65536"},
      {"a device being read", 1, L"10.1.2.3", L"65535", CTRL_DATA_UPLOADING, L"服务器繁忙，请稍后重试。"},
      {"port 65535", 1, L"1.254.254.254", L"65535", CTRL_READY, nullptr},
  };
  // The application's copies of the proxy settings outlive a test's client, as they would
  // not a real one's: the dialog opens as at a first start, with nothing saved.
  theApp.m_dwProxyType = 0;
  theApp.m_szProxyHost[0] = '\0';
  theApp.m_szProxyPort[0] = '\0';
  ClientWindows client;
  for (const ProxyCase& c : cases) {
    SCOPED_TRACE(c.name);
    client.OnUiThread([&] { client.Main().m_ZolviControl.m_eState = c.state; });
    std::wstring notice;
    const INT_PTR result = RunDialog(client, [](CTrelm_NewDlg& w) { return w.CTrelm_NewDlg::RunProxySettings(); },
                                     L"代理设置", [&](HWND dialog) {
      using P = ZolviProxySet;
      HWND list = at::FindControl(dialog, P::IDC_TYPE);
      // With nothing saved the list opens on row 0, so one Down reaches row 1. The enabled address
      // field shows that the choice has taken effect.
      if (c.row == 1) at::Key(list, VK_DOWN);
      at::WaitIdle(dialog);
      EXPECT_TRUE(IsWindowEnabled(at::FindControl(dialog, P::IDC_ADDRESS)));
      at::Type(at::FindControl(dialog, P::IDC_ADDRESS), c.address);
      at::Type(at::FindControl(dialog, P::IDC_PORT), c.port);
      at::Click(at::FindControl(dialog, P::IDC_OK));
      // An accepted save of this type shows no notice and ends the dialog by itself, so there is
      // nothing to wait for.
      if (!c.refusal) return;
      NoticeView v = WaitForNotice(20000);
      notice = v.text;
      at::Click(at::FindControl(v.hwnd, 1037));
      EXPECT_EQ(at::WaitForWindowGone(v.hwnd, 20000), nullptr);
      // Refused: the dialog stays with what was typed.
      EXPECT_EQ(at::Text(at::FindControl(dialog, P::IDC_ADDRESS)), c.address);
      at::Click(at::FindControl(dialog, P::IDC_CANCEL));
    });
    if (c.refusal) {
      EXPECT_EQ(notice, c.refusal);
      // The dialog's results are 2 for Cancel, 1 for a save and 0 for the close button.
      EXPECT_EQ(result, 2);
      EXPECT_FALSE(svc::ReadStoredProxy().hasType);
    } else {
      EXPECT_EQ(result, 1);
    }
  }
  // The last row saved: the store and the application's copies hold it.
  const svc::StoredProxy stored = svc::ReadStoredProxy();
  EXPECT_EQ(stored.type, 1u);
  EXPECT_EQ(stored.host, L"1.254.254.254");
  EXPECT_EQ(stored.port, L"65535");
  EXPECT_EQ(theApp.m_dwProxyType, 1u);
  EXPECT_STREQ(theApp.m_szProxyHost, "1.254.254.254");
  EXPECT_STREQ(theApp.m_szProxyPort, "65535");
  const svc::ProxyValues values = svc::ReadProxyValues();  // what the service proxies use
  EXPECT_STREQ(values.host, "1.254.254.254");
  EXPECT_EQ(values.port, 65535);
  // The log holds GBK text, so the UTF-8 literals are converted first; their own bytes would not
  // match.
  for (const char* line : {"保存代理类型成功", "保存代理地址成功", "保存代理端口成功"})
    EXPECT_NE(env_.LogText().find(plat::Utf8ToGbk(line)), std::string::npos) << line;

  // Back to no proxy, while a device is being read: no checks, and the user is told the
  // proxy is off. The dialog opens with what was saved.
  client.OnUiThread([&] { client.Main().m_ZolviControl.m_eState = CTRL_DATA_UPLOADING; });
  std::wstring notice;
  const INT_PTR result = RunDialog(client, [](CTrelm_NewDlg& w) { return w.CTrelm_NewDlg::RunProxySettings(); },
                                   L"代理设置", [&](HWND dialog) {
    using P = ZolviProxySet;
    EXPECT_EQ(at::Text(at::FindControl(dialog, P::IDC_ADDRESS)), L"1.254.254.254");
    EXPECT_EQ(at::Text(at::FindControl(dialog, P::IDC_PORT)), L"65535");
    EXPECT_TRUE(SaveOpaquePng(dialog, "client_proxy_settings.png"));
    // The dialog opened on the saved row 1, so one Up reaches no proxy, and both fields are
    // disabled with it.
    at::Key(at::FindControl(dialog, P::IDC_TYPE), VK_UP);
    at::WaitIdle(dialog);
    EXPECT_FALSE(IsWindowEnabled(at::FindControl(dialog, P::IDC_ADDRESS)));
    EXPECT_FALSE(IsWindowEnabled(at::FindControl(dialog, P::IDC_PORT)));
    at::Click(at::FindControl(dialog, P::IDC_OK));
    // This accepted save does show a notice. It has to be answered here, because RunDialog waits
    // for the step to end.
    NoticeView v = WaitForNotice(20000);
    notice = v.text;
    at::Click(at::FindControl(v.hwnd, 1037));
  });
  EXPECT_EQ(result, 1);
  EXPECT_EQ(notice, L"代理服务已断开");
  EXPECT_EQ(svc::ReadStoredProxy().type, 0u);
  EXPECT_EQ(theApp.m_dwProxyType, 0u);
  EXPECT_FALSE(svc::ReadProxyValues().hasHost);
  // The close button leaves everything as it was.
  EXPECT_EQ(RunDialog(client, [](CTrelm_NewDlg& w) { return w.CTrelm_NewDlg::RunProxySettings(); }, L"代理设置",
                      [](HWND dialog) { at::Click(at::FindControl(dialog, CZolviDialogBase::kCloseButtonId)); }),
            0);
  EXPECT_TRUE(client.Exit());
}

// SetBindKindName works in place: it reads devicename and overwrites pcname only for a model it
// knows, so "pc-1" in the expected column means the name was left alone. The match minds the case,
// as "rx442" shows, and one letter or none is not enough.
TEST(BindKindName, NamesTheKindByTheModelsFirstLetters) {
  const std::pair<const char*, const char*> cases[] = {
      {"RX442", "计步器"}, {"QM26X", "血压计"}, {"LN100", "血糖仪"}, {"HN300", "体重秤"},
      {"ZE400", "pc-1"}, {"R", "pc-1"}, {"", "pc-1"}, {"rx442", "pc-1"},
  };
  for (const auto& [model, name] : cases) {
    SCOPED_TRACE(model);
    MachineBindInfo info;
    std::strcpy(info.pcname, "pc-1");
    std::strcpy(info.devicename, model);
    SetBindKindName(info);
    const std::string expected = plat::Utf8ToGbk(name);
    EXPECT_EQ(std::string(info.pcname), expected);
    if (expected != "pc-1") {
      // Each kind name is three Chinese characters of two bytes in GBK; left in UTF-8 it would
      // take nine bytes.
      EXPECT_EQ(expected.size(), 6u);
    }
  }
}

}  // namespace
