// The prescription pages: the current prescription shown read-only, the next one with the
// update that reports it to the service and writes it to the pedometer in up to three
// tries, and the low-battery question of the main window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <thread>

#include "BtAdapterSim.h"
#include "ClientMessages.h"
#include "HealthAnswers.h"
#include "PortalPages.h"
#include "PrescriptionWrite.h"
#include "SerialPedometer.h"
#include "SettingsAnswers.h"
#include "SettingsTestSupport.h"
#include "TrelmApp.h"
#include "ZolviSportPrescriptionDisplayDlg.h"
#include "platform/ui/Presenter.h"
#include "platform/win/Clock.h"
#include "testkit/sim/rx442_hid/Rx442HidDouble.h"

namespace {

using namespace settingstest;
using P = CZolviSportPrescriptionDisplayDlg;

PrescriptionInfo Plan(int id, int tasks) {
  PrescriptionInfo p;
  p.recipenumber = id;
  p.taskCount = tasks;
  for (int i = 0; i < tasks && i < 8; ++i) {
    p.tasks[i].tasknumber = i + 1;
    p.tasks[i].executedtime = 30 + i;
    p.tasks[i].minstrength = 100;
    p.tasks[i].maxstrength = 120 + i;
    p.tasks[i].scopeStart = 6 + 2 * i;
    p.tasks[i].scopeEnd = 8 + 2 * i;
  }
  return p;
}

// Eight tasks whose every compared value tells this prescription from one of another id.
PrescriptionInfo Distinct(int id) {
  PrescriptionInfo p = Plan(id, 8);
  for (int i = 0; i < 8; ++i) {
    PreTaskInfo& t = p.tasks[i];
    t.executedtime = 20 + 3 * id + i;
    t.minstrength = 80 + id;
    t.maxstrength = 120 + id;
    t.scopeStart = (id + 2 * i) % 20;
    t.scopeEnd = t.scopeStart + 1 + id % 3;
  }
  return p;
}

std::wstring Cell(HWND list, int row, int column) {
  wchar_t text[64] = {};
  LVITEMW item{};
  item.iSubItem = column;
  item.pszText = text;
  item.cchTextMax = 64;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&item));
  return text;
}

// Where the text of a cell of the list stands in it, as the window shows it: how far its
// ink keeps from the cell's left edge and from its right one (where the list shows the
// cell: the last column may run on under the scroll bar); -1 each when it shows no text.
// `row` -1 is the header's cell.
struct Margins {
  int left = -1, right = -1;
};
Margins TextMargins(HWND window, HWND list, int row, int column) {
  RECT cell{};
  HWND in = list;
  if (row < 0) {
    in = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    SendMessageW(in, HDM_GETITEMRECT, static_cast<WPARAM>(column), reinterpret_cast<LPARAM>(&cell));
  } else {
    cell.top = column;
    cell.left = LVIR_LABEL;
    SendMessageW(list, LVM_GETSUBITEMRECT, static_cast<WPARAM>(row), reinterpret_cast<LPARAM>(&cell));
  }
  RECT client{};
  GetClientRect(in, &client);
  cell.right = std::min(cell.right, client.right);
  MapWindowPoints(in, window, reinterpret_cast<POINT*>(&cell), 2);
  cairo_surface_t* picture = plat::ui::ComposeWindow(window);
  cairo_surface_flush(picture);
  const auto* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  auto pixel = [&](int x, int y) {
    return reinterpret_cast<const std::uint32_t*>(data + static_cast<size_t>(y) * stride)[x] & 0xFFFFFFu;
  };
  // Ink is what stands clearly apart from the white the cells are filled with; the band
  // looked at keeps off the lines along a cell's top and foot.
  auto ink = [&](std::uint32_t p) {
    for (int shift = 0; shift < 24; shift += 8)
      if (0xFF - static_cast<int>((p >> shift) & 0xFF) > 48) return true;
    return false;
  };
  int first = -1, last = -1;
  for (int y = cell.top + 3; y < cell.bottom - 3; ++y)
    for (int x = cell.left; x < cell.right - 2; ++x)
      if (ink(pixel(x, y))) {
        if (first < 0 || x < first) first = x;
        last = std::max(last, x);
      }
  cairo_surface_destroy(picture);
  return first < 0 ? Margins{} : Margins{first - static_cast<int>(cell.left), static_cast<int>(cell.right) - 1 - last};
}

class PrescriptionPage : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { plat::SetTimeScale(kTimeScale); }
  void SetUp() override {
    SkipFadeIn(client_);
    fake::ScriptSettingsSuccess(env_.Service());
  }
  void Prescriptions(const PrescriptionInfo& current, const PrescriptionInfo& next, int serverSwitch = 1) {
    client_.OnUiThread([&, current, next, serverSwitch] {
      GixAllData& gix = client_.Main().m_GixAllData;
      gix.m_CurrentPrescription = current;
      gix.m_NextPrescription = next;
      gix.m_BindQueryInfo.clientrecipeStatus = serverSwitch;
      gix.m_BindQueryInfo.userid = 77;
    });
  }
  PrescriptionInfo MainPrescription(bool next) {
    PrescriptionInfo p;
    client_.OnUiThread([&] {
      p = next ? client_.Main().m_GixAllData.m_NextPrescription : client_.Main().m_GixAllData.m_CurrentPrescription;
    });
    return p;
  }
  // What the serial pedometer holds, read back through the library.
  PrescriptionInfo OnSerialDevice() {
    PrescriptionInfo read;
    client_.OnUiThreadWaiting(
        [&] { client_.Main().m_pComOperation->GetPrescription(static_cast<int>(serial_.kCom), &read); });
    return read;
  }
  size_t Syncs() { return fake::SentPayloads(env_.Service(), "RecipeSync").size(); }
  // The pedometer's prescription written or read through the library, by the route the
  // main window knows the device on.
  bool OnDevice(const std::function<bool(CTrelm_NewDlg&, IComOperation&, int port)>& order) {
    bool done = false;
    client_.OnUiThreadWaiting([&] {
      CTrelm_NewDlg& main = client_.Main();
      const auto device = main.m_pComOperation.Hold();
      done = device && order(main, *device, theApp.g_iGixPortNum);
    });
    return done;
  }
  PrescriptionInfo HeldByDevice() {
    PrescriptionInfo held;
    const bool read = OnDevice([&](CTrelm_NewDlg& main, IComOperation& op, int port) {
      if (main.m_IsBlueBoothDevice) return op.GetPrescriptionBlue(port, &held, main.m_iBlueToothDeviceIndex) == 1;
      if (main.m_bIsZolviHidDevice) return op.GixHidUsbGetPrescription(main.m_HidDevicePath, &held);
      return op.GetPrescription(port, &held);
    });
    EXPECT_TRUE(read) << "the device's prescription could not be read";
    return held;
  }
  bool Install(const PrescriptionInfo& p) {
    return OnDevice([&](CTrelm_NewDlg& main, IComOperation& op, int port) {
      if (main.m_IsBlueBoothDevice) return op.SetPrescriptionBlue(port, p, main.m_iBlueToothDeviceIndex) == 1;
      if (main.m_bIsZolviHidDevice) return op.GixHidUsbSetPrescription(main.m_HidDevicePath, p);
      return op.SetPrescription(port, p);
    });
  }

  // The routes a page's write goes by: the serial port, HID, and behind the adapter to
  // an RX868 and an RX442 (last: those run on the plain scaled clock, see kTimeScale).
  enum class Route { Serial, Hid, AdapterRx868, AdapterRx442 };
  // The pedometer of one route, as the device road leaves it.
  struct RoutePedometer {
    Route route;
    SerialPedometerDevice serial;
    HidPedometerDevice hid;
    BtPedometerDevice bt;
    // The device that answers the route's orders holds its reply.
    sim::ReplyHold& Held() {
      if (route == Route::Serial) return serial.device->Held();
      if (route == Route::Hid) return hid.device->Held();
      return bt.adapter->Held();
    }
  };
  // Runs `body` on every route, with its pedometer plugged in and holding `before`, and
  // the main window's current and next prescriptions `before` and `next`.
  void OnEveryRoute(const PrescriptionInfo& before, const PrescriptionInfo& next,
                    const std::function<void(RoutePedometer&)>& body) {
    static constexpr struct {
      Route route;
      const char* name;
    } kRoutes[] = {{Route::Serial, "serial"},
                   {Route::Hid, "HID"},
                   {Route::AdapterRx868, "adapter, RX868"},
                   {Route::AdapterRx442, "adapter, RX442"}};
    for (const auto& r : kRoutes) {
      SCOPED_TRACE(r.name);
      RoutePedometer pedometer{r.route, {}, {}, {}};
      switch (r.route) {
        case Route::Serial: pedometer.serial.Start(client_, "RX468", "0bd404", 2); break;
        case Route::Hid: pedometer.hid.Start(client_, 2); break;
        case Route::AdapterRx868:
          paced_.reset();
          pedometer.bt.Start(client_, 2);
          break;
        case Route::AdapterRx442:
          paced_.reset();
          pedometer.bt.Start(client_, 2, GIX_RX442);
          break;
      }
      ASSERT_TRUE(Install(before));
      Prescriptions(before, next);
      env_.Service().ClearRequests();
      body(pedometer);
    }
  }

  std::optional<sim::PacedClock> paced_{std::in_place};  // see kTimeScale
  Environment env_;
  ClientWindows client_;
  SerialPedometerDevice serial_;
};

TEST_F(PrescriptionPage, TablesOfTheTasks) {
  struct Case {
    int set, mode, tasks;
    int durationWidth;
  } cases[] = {{3, 0, 4, 116}, {3, 1, 4, 96}, {3, 0, 6, 96}, {3, 1, 3, 116}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " tasks " << c.tasks);
    Prescriptions(Plan(4, c.tasks), Plan(5, c.tasks));
    SettingsSession session(client_, c.set, c.mode);
    // Mode 0 shows the current prescription on the tab after the pedometer's.
    if (c.mode == 0) session.SelectTab(1);
    HWND page = session.Page(c.mode == 0 ? 1 : 0);
    HWND list = GetDlgItem(page, P::IDC_LIST);
    ASSERT_TRUE(IsWindowVisible(list));
    EXPECT_EQ(SendMessageW(list, LVM_GETITEMCOUNT, 0, 0), c.tasks);
    const int widths[] = {46, 88, c.durationWidth, 128};
    for (int col = 0; col < 4; ++col) EXPECT_EQ(SendMessageW(list, LVM_GETCOLUMNWIDTH, col, 0), widths[col]) << col;
    EXPECT_EQ(Cell(list, 0, 0), L"1");
    EXPECT_EQ(Cell(list, 0, 1), L"6:00-8:00");
    EXPECT_EQ(Cell(list, 0, 2), L"30分钟");
    EXPECT_EQ(Cell(list, 0, 3), L"100步/分-120步/分");
    EXPECT_EQ(Shown(page, P::IDC_UPDATE), c.mode == 1);
    // Each text, the headings' too, stands as far from its cell's right edge as from its
    // left (centred, the widest too), none against an edge.
    for (int row : {-1, 0})
      for (int col = 0; col < 4; ++col) {
        SCOPED_TRACE(testing::Message() << (row < 0 ? "heading" : "row") << " of column " << col);
        const Margins m = TextMargins(session.Window(), list, row, col);
        EXPECT_GE(m.left, 2);
        EXPECT_NEAR(m.right, m.left, 1);
      }
  }
}

TEST_F(PrescriptionPage, EightTasksScrollAndBothPagesShow) {
  Prescriptions(Plan(4, 8), Plan(5, 8));
  client_.OnUiThread([&] { std::strcpy(client_.Main().m_MachineInfo.model, "RX468"); });
  SettingsSession session(client_, 3, 0);
  ASSERT_EQ(session.TabLabels(), (std::vector<std::wstring>{L"计步器设置", L"当前处方", L"新处方"}));
  session.SelectTab(1);
  HWND list = GetDlgItem(session.Page(1), P::IDC_LIST);
  EXPECT_TRUE(GetWindowLongPtrW(list, GWL_STYLE) & WS_VSCROLL) << "more tasks than fit";
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_current_prescription.png")));
  session.SelectTab(2);
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_new_prescription.png")));
}

TEST_F(PrescriptionPage, NoPrescriptionToShow) {
  struct Case {
    const char* name;
    int mode, serverSwitch, id;
    bool button;
  } cases[] = {
      {"current, the server's switch off", 0, 0, 4, false},
      {"current, none held", 0, 1, 10, false},
      {"next, the server's switch off", 1, 0, 5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescriptions(Plan(c.id, 3), Plan(c.id, 3), c.serverSwitch);
    SettingsSession session(client_, 3, c.mode);
    HWND page = session.Page(c.mode == 0 ? 1 : 0);
    EXPECT_FALSE(Shown(page, P::IDC_LIST));
    EXPECT_EQ(TextOf(page, P::IDC_NONE), L"您当前没有运动处方，请先进行健康评估。");
    EXPECT_EQ(Shown(page, P::IDC_UPDATE), c.button);
  }
}

TEST_F(PrescriptionPage, UpdateReportsAndWritesTheNextPrescription) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  SettingsSession session(client_, 3, 1);
  HWND page = session.Page(0);
  ASSERT_TRUE(at::SavePng(session.Window(), PngPath("trelm_settings_prescription_update.png")));
  ClickButton(page, P::IDC_UPDATE);
  ClickButton(page, P::IDC_UPDATE);  // a second click starts nothing
  ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(Syncs(), 1u);
  EXPECT_EQ(fake::SentPayloads(env_.Service(), "RecipeSync")[0].Get("recipenumber"), "5");
  const PrescriptionInfo held = OnSerialDevice();
  EXPECT_EQ(held.taskCount, 3);
  EXPECT_EQ(held.tasks[2].scopeStart, 10);
  EXPECT_EQ(MainPrescription(false).recipenumber, 5) << "the next one is the current one now";
  EXPECT_EQ(MainPrescription(true).recipenumber, 10);
}

// The service hears of the prescription once the pedometer holds it; when it refuses the
// report or does not answer, the user is told, an abnormal report is filed, and the next
// prescription stays for another try (the road's recovery gives the device the service's
// prescription back).
TEST_F(PrescriptionPage, ServiceRefusalsAfterTheWriteKeepTheNextPrescription) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  struct Case {
    const char* name;
    fake::Answer answer;
    const wchar_t* notice;
  } cases[] = {
      {"refused", fake::SettingsResult("2001", "拒绝"), L"处方更新失败"},
      {"no answer", fake::Answer{fake::AnswerKind::Html500}, L"网络连接异常，请稍后重试"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Prescriptions(Plan(4, 2), Plan(5, 3));
    env_.Service().Script("RecipeSync", {c.answer});
    env_.Service().ClearRequests();
    const size_t reports = env_.Portal().Requests(fake::PortalPage::Abnormal).size();
    serial_.device->ClearLog();
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(c.notice));
    EXPECT_EQ(env_.Portal().Requests(fake::PortalPage::Abnormal).size(), reports + 1) << "an abnormal report";
    const std::vector<int> commands = serial_.device->Commands();
    EXPECT_EQ(std::count(commands.begin(), commands.end(), 0x3E), 1) << "written once, before the report";
    EXPECT_EQ(Syncs(), 1u);
    EXPECT_EQ(MainPrescription(true).recipenumber, 5);
    EXPECT_EQ(MainPrescription(false).recipenumber, 4);
    EXPECT_TRUE(IsWindow(session.Window()));
  }
}

// The report goes on when the page closes, but not when the client ends: the exit cuts the
// call short, as a refused report, and the next road tells the service what the device
// holds.
TEST_F(PrescriptionPage, TheClientsEndCutsAReportTheServiceHolds) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  env_.Service().Script("RecipeSync", {fake::Answer{fake::AnswerKind::Stall}});
  env_.Service().ClearRequests();
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (Syncs() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(Syncs(), 1u) << "no report";
  EXPECT_EQ(OnSerialDevice().recipenumber, 5) << "reported before the device held it";
  bool ended = false;
  {
    const plat::ClockHold hold;
    ended = client_.Exit();
  }
  ASSERT_TRUE(ended) << "the exit waited for the held report";
  const std::string log = env_.LogText();
  EXPECT_NE(log.find(plat::Utf8ToGbk("SyncRecipe() Failed --- 处方更新")), std::string::npos);
  EXPECT_NE(log.find(plat::Utf8ToGbk("退出时工作线程均已结束")), std::string::npos);
  EXPECT_EQ(log.find(plat::Utf8ToGbk("处方设置成功 --- 处方更新")), std::string::npos);
}

TEST_F(PrescriptionPage, ThreeTriesToWrite) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  // Two writes go unanswered; the third takes.
  Prescriptions(Plan(4, 2), Plan(5, 3));
  serial_.device->SetFault({sim::Fault::Silence, 0x3E, 0, 2});
  {
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
    ASSERT_TRUE(session.WaitClosed());
  }
  // A pedometer that refuses every write.
  Prescriptions(Plan(4, 2), Plan(6, 3));
  serial_.device->With([](sim::PedometerState& s) { s.acceptPrescription = false; });
  serial_.device->ClearLog();
  SettingsSession session(client_, 3, 1);
  env_.Service().ClearRequests();
  ClickButton(session.Page(0), P::IDC_UPDATE);
  ASSERT_TRUE(AnswerNotice(L"处方更新失败"));
  int writes = 0;
  for (int command : serial_.device->Commands()) writes += command == 0x3E;
  EXPECT_EQ(writes, 3);
  EXPECT_EQ(Syncs(), 0u) << "the service is told nothing of a prescription the device refused";
  EXPECT_EQ(MainPrescription(true).recipenumber, 6) << "kept for the next try";
}

// The answer to the update's write is lost on its way back while the pedometer took the
// prescription whole, on every route (the last of the write's frames unanswered). The page
// reads it back instead of taking the silence for a refusal: it writes once, tells the
// service once, and shows the success.
TEST_F(PrescriptionPage, AWriteWhoseAnswerIsLostIsReadBackOnEveryRoute) {
  // The frames of a write the device has received, and how many make one whole write.
  auto writeFrames = [](RoutePedometer& p) -> std::pair<int, int> {
    int frames = 0;
    switch (p.route) {
      case Route::Serial:
        for (int command : p.serial.device->Commands()) frames += command == 0x3E;
        return {frames, 1};
      case Route::Hid:
        for (const auto& frame : p.hid.device->Requests()) frames += frame.size() > 1 && frame[1] == 0x16;
        return {frames, 4};
      case Route::AdapterRx868:
        for (const auto& f : p.bt.adapter->AnsweredFrames()) frames += f.order == 0x3E;
        return {frames, 4};
      case Route::AdapterRx442:
        for (const auto& f : p.bt.adapter->AnsweredFrames()) frames += f.order >= 0x5A && f.order <= 0x5D;
        return {frames, 4};
    }
    return {frames, 0};
  };
  const PrescriptionInfo before = Distinct(4), next = Distinct(5);
  OnEveryRoute(before, next, [&](RoutePedometer& p) {
    const int earlier = writeFrames(p).first;
    // The answer to the write's last frame is lost.
    switch (p.route) {
      case Route::Serial: p.serial.device->SetFault({sim::Fault::Silence, 0x3E, 0, 1}); break;
      case Route::Hid: p.hid.device->InjectFault(sim::Rx442Fault::AnswerLost, 3); break;
      // The fourth piece, which alone is answered.
      case Route::AdapterRx868: p.bt.adapter->InjectFaultOn(0x3E, sim::BtFault::Silence, 3); break;
      case Route::AdapterRx442: p.bt.adapter->InjectFaultOn(0x5D, sim::BtFault::Silence); break;
    }
    {
      SettingsSession session(client_, 3, 1);
      ClickButton(session.Page(0), P::IDC_UPDATE);
      ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
      ASSERT_TRUE(session.WaitClosed());
    }
    EXPECT_TRUE(HoldsPrescription(HeldByDevice(), next)) << "the device holds the new prescription";
    const auto [frames, whole] = writeFrames(p);
    EXPECT_EQ(frames - earlier, whole) << "written once";
    const auto reports = fake::SentPayloads(env_.Service(), "RecipeSync");
    ASSERT_EQ(reports.size(), 1u) << "the service is told once, of what the device holds";
    EXPECT_EQ(reports[0].Get("recipenumber"), "5");
    EXPECT_EQ(MainPrescription(false).recipenumber, 5);
    EXPECT_EQ(MainPrescription(true).recipenumber, 10);
  });
}

TEST_F(PrescriptionPage, BluetoothPedometerAndALostLink) {
  paced_.reset();  // see kTimeScale: behind the adapter
  BtPedometerDevice bt;
  bt.Start(client_, 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  {
    SettingsSession session(client_, 3, 1);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
    ASSERT_TRUE(session.WaitClosed());
    EXPECT_EQ(MainPrescription(false).recipenumber, 5);
  }
  // The link goes: the window closes without a notice and the main window drops the link.
  Prescriptions(Plan(5, 3), Plan(6, 3));
  SettingsSession session(client_, 3, 1);
  bt.adapter->InjectFault(sim::BtFault::LinkLost);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  EXPECT_TRUE(WaitForLinkDropped(client_));
  EXPECT_EQ(WaitForNotice(L"处方更新失败", 300).hwnd, nullptr);
  // The main window's own notice of the lost device stands over both; once it is
  // answered the settings window has gone.
  ASSERT_TRUE(AnswerNotice(kLinkDroppedNotice));
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(MainPrescription(true).recipenumber, 6) << "kept for the next try";
}

TEST_F(PrescriptionPage, HidPedometerIsWrittenByItsOrder) {
  HidPedometerDevice hid;
  hid.Start(client_, 2);
  Prescriptions(Plan(4, 2), Plan(5, 4));
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  ASSERT_TRUE(AnswerNotice(L"处方更新成功"));
  ASSERT_TRUE(session.WaitClosed());
  PrescriptionInfo held;
  client_.OnUiThreadWaiting([&] {
    CTrelm_NewDlg& main = client_.Main();
    EXPECT_TRUE(main.m_pComOperation->GixHidUsbGetPrescription(main.m_HidDevicePath, &held));
  });
  EXPECT_EQ(held.taskCount, 4);
  EXPECT_EQ(held.tasks[3].scopeEnd, 14);
}

TEST_F(PrescriptionPage, LowBatteryQuestion) {
  client_.Main().useRealDialogs = true;
  for (int button : {1105, 1106, 1134}) {
    SCOPED_TRACE(button);
    auto answer = client_.SendCode(UM_LOW_BATTERY);
    HWND box = at::WaitForWindow(L"提示", kPatience);
    ASSERT_NE(box, nullptr);
    at::WaitIdle(box);
    EXPECT_EQ(at::Text(GetDlgItem(box, 1055)), L"设备电量偏低！");
    if (button == 1105) { ASSERT_TRUE(at::SavePng(box, PngPath("trelm_low_battery.png"))); }
    at::Click(GetDlgItem(box, button));
    EXPECT_EQ(answer.get(), button == 1105 ? IDOK : IDCANCEL);
  }
}

// The page closes once the first order of the write has reached the pedometer, on every
// route. The window leaves the screen at once and the UI thread waits for nothing, but the
// write is never cut: its remaining orders go (the device's answer is held, and the program
// clock with it, until the test has looked), the device ends up holding the new
// prescription whole, the service is told of exactly that one, and the main window's
// record says the same.
TEST_F(PrescriptionPage, ClosingAfterTheFirstOrderLeavesTheWriteWhole) {
  const PrescriptionInfo before = Distinct(4), next = Distinct(5);
  OnEveryRoute(before, next, [&](RoutePedometer& p) {
    // The command of the group's first order, held at the device: the serial write's
    // session opened, part 0 of 4 (HID, and the RX442 behind the adapter), the RX868's
    // first piece.
    const int firstOrder = p.route == Route::Serial            ? 0x20
                           : p.route == Route::Hid             ? 0x16
                           : p.route == Route::AdapterRx868    ? 0x3E
                                                               : 0x5A;
    SettingsSession session(client_, 3, 1);
    sim::ReplyHold& held = p.Held();
    held.Arm(firstOrder);
    ClickButton(session.Page(0), P::IDC_UPDATE);
    ASSERT_TRUE(held.WaitHeld(kPatience)) << "the write never began";

    CloseWhileHeld(client_, session, held, P::g_bPrescriptionUpdateBusy);

    const PrescriptionInfo onDevice = HeldByDevice();
    EXPECT_TRUE(CTrelm_NewDlg::SamePrescription(onDevice, next) || CTrelm_NewDlg::SamePrescription(onDevice, before))
        << "the device holds part of a write";
    EXPECT_TRUE(CTrelm_NewDlg::SamePrescription(onDevice, next)) << "the write did not run to its end";
    const auto reports = fake::SentPayloads(env_.Service(), "RecipeSync");
    ASSERT_EQ(reports.size(), 1u) << "the service is told once, of what the device holds";
    EXPECT_EQ(reports[0].Get("recipenumber"), "5");
    EXPECT_EQ(MainPrescription(false).recipenumber, 5) << "the main window keeps what the device holds";
    EXPECT_EQ(MainPrescription(true).recipenumber, 10);
    EXPECT_EQ(WaitForNotice(300).hwnd, nullptr) << "a closed page shows nothing";
  });
}

// A close while the service takes its time with the report of a prescription the device
// already holds: the window goes, the report is still taken to its end, and the device,
// the service and the main window agree on the new prescription.
TEST_F(PrescriptionPage, ClosingDuringTheReportLetsItFinish) {
  serial_.Start(client_, "RX468", "0bd404", 2);
  Prescriptions(Plan(4, 2), Plan(5, 3));
  fake::Answer slow = fake::SettingsResult("0", "成功");
  slow.delay = std::chrono::milliseconds(3000);
  env_.Service().Script("RecipeSync", {slow});
  SettingsSession session(client_, 3, 1);
  ClickButton(session.Page(0), P::IDC_UPDATE);
  Eventually([&] { return Syncs() != 0; });
  ASSERT_EQ(Syncs(), 1u);
  EXPECT_EQ(P::g_bPrescriptionUpdateBusy.load(), 1);
  PostMessageW(session.Window(), WM_CLOSE, 0, 0);
  ASSERT_TRUE(session.WaitClosed());
  EXPECT_EQ(P::g_bPrescriptionUpdateBusy.load(), 0) << "the worker ended before the page went";
  EXPECT_EQ(OnSerialDevice().taskCount, 3);
  EXPECT_EQ(fake::SentPayloads(env_.Service(), "RecipeSync")[0].Get("recipenumber"), "5");
  EXPECT_EQ(MainPrescription(false).recipenumber, 5);
  EXPECT_EQ(WaitForNotice(300).hwnd, nullptr);
}

}  // namespace
