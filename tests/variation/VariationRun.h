#pragma once
// A seed's run: the real client's device road (its main window with its real workers and
// its steps after the upload), the fake service and the simulated devices, driven through
// the seed's plan as a user and the world would, then checked.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "BrowserRecorder.h"
#include "Devices.h"
#include "Invariants.h"
#include "NoticeWatch.h"
#include "Plan.h"
#include "RoadFixture.h"
#include "Shadow.h"
#include "ServiceWorld.h"
#include "Timeline.h"
#include "platform/win/WallClock.h"

namespace variation {

class VariationRun : public roadtest::RoadTest {
 public:
  VariationRun();
  ~VariationRun() override;

 protected:
  void SetUp() override;
  void TearDown() override;
  // A late answer of the UI thread is one more event of the run, checked with the others.
  void UiAnsweredLate(const std::string& what) override;

  // Plays the plan, then what a user does for the devices whose records the service
  // does not have yet, then checks; a breach fails the test with the plan and how to
  // replay it.
  void Play(const Plan& plan);
  // The same, giving the breaches instead of failing with them (printed all the same).
  std::vector<std::string> PlayAndCheck(const Plan& plan);

 private:
  struct Slot {
    std::unique_ptr<VariedDevice> device;
    Visit visit;
    Port port;
    bool plugged = false;
    bool present = false;   // its port or adapter is in the device table now
    bool pulled = false;    // by the world, this visit
    bool selfPull = false;  // the world's pull goes through its simulator's own fault
    bool retry = false;     // plugged in again by the user: the world varies nothing more
    bool pagePressed = false;  // the update pressed on the page shown for this road
    bool updatePressed = false;
    std::uint64_t pressedAtMs = 0;
    int partsSeen = 0;      // prescription parts taken since the update was pressed
    bool pageClosed = false;
    int ordersSeen = 0;     // orders its tap has seen
    bool answeredNo = false;  // the user has answered a question of its road no
    int uploadOrder = -1;   // orders it had taken when the service took its first upload
    int trayBackOrder = -1;  // the order at which the user brings the window back from the tray
    bool reLoginQueued = false;  // its log-in again has been made due
  };

  void Plug(int index);
  // The user's plug: the client is let see the device come before its road is judged.
  void PlugAndSee(int index);
  // The world takes it away: recorded, and the next device plugged the same moment where
  // the plan says so. Returns the device changes the client is to see of it.
  int PullByWorld(int index);
  // Records a device's going: `how` (kTakenOff, or the world's pull, whose text says
  // whether it went in the middle of a write).
  void AddPulled(VariedDevice& device, bool byWorld);
  void UserTakesOff(int index);
  void Fired(int index, Planned kind, const std::string& what);
  // What the device holds now (as it takes its order `order`; -1: at the run's end), kept
  // where it changed since the last look; from any thread.
  void Sample(int index, long long order, bool byWorld = false);
  void OnOrder(int index, int order, int command, const std::vector<std::uint8_t>& data);
  void OnServiceCall(int identity, PullAt call);
  // Answers what the client shows until its road has come to rest.
  void WaitForRest(const char* what);
  bool AnswerNotices();
  bool AnswerUserChoice();
  // What the user does for whatever stands open: a notice, the settings page, the scale's
  // choice of user; true where there was one.
  bool AnswerOthers();
  bool OthersOpen();
  bool DriveSettingsPage();
  void Disconnect(int index);
  bool Quiet();
  // The user clicks the tray icon: the main window comes back.
  void BackFromTray();
  void Mark(const std::string& what);
  // The run itself could not go on as planned (from any thread).
  void Broke(const std::string& what);
  void FinalLogUpload();
  // The client with its road real, and what watches it.
  void StartRoadClient(bool loggedIn = true);
  // The user logs in through the QR login dialog, again where a failed portal call left
  // nobody logged in (LoginPhase.cpp).
  void LogInByQrCode();
  // The same for a login failing so, which fires `kind` for `device`.
  void LogInThroughDialog(const LoginFailure& login, int device, Planned kind);
  // The user logs in again through the dialog in a visit's road where the plan says so and
  // the client lets it; true where the user did.
  bool LogInAgainIfDue();
  // Makes due the logs-in again of roads that rested before their drawn order; true where any.
  bool QueueLateReLogins();
  // The user opens the QR login dialog and ends the client while it stands; it starts
  // again with nobody logged in, and the user logs in (LoginPhase.cpp).
  void QuitInLoginDialog();
  // The user clicks the login link, the client's own dialog to answer it: the dialog, or
  // null (the run broke) where none showed.
  HWND OpenLoginDialog();
  bool LogOutToLogInAgain();
  bool AnswerAboveLogin();
  // Ends the client through its tray menu and records the program time it waited for;
  // `asked` runs once the exit is posted, the program clock held.
  void EndClient(const std::function<void()>& asked = nullptr);
  // The user ended it in the middle of a road: it ends and starts again.
  void RestartClient(bool loggedIn = true, const std::function<void()>& asked = nullptr);
  bool HasAcceptedUpload(int identity) const;
  // The user clicks the visit's page button at its order, the portal failing its address;
  // once the road rests, what opened for it, and the button clicked again (PortalPhase.cpp).
  void ClickPage(int index);
  void PageAgain(int index);
  // The first address the browser got from the `from`-th on that is `button`'s page.
  std::string OpenedFor(std::size_t from, int button);
  // Where each visit's device is plugged in.
  std::vector<Port> Ports(const Plan& plan);

  // A pull during a firmware update, where the plan draws one (FirmwareRun.cpp): the
  // service's offer and the boot loader set up, the user's answer to the offer, what the
  // client showed, and the device plugged again and updated after its road.
  struct FirmwareRun;
  void SetUpFirmware(const Plan& plan);
  bool FirmwareCheckIsReal();
  void FirmwareOrder(int index, int command);
  bool AnswerFirmwareOffer();
  void WatchFirmware();
  bool FirmwareBusy();
  void FirmwareAfterRoad(int index);
  void FirmwareAfterPull(FirmwareRun& f);
  void FirmwareTakenOff(int index);
  // A failed firmware check (FirmwareRun.cpp): each RX442 check answered as drawn, and the
  // device whose check failed checked again where the plan offers it newer firmware.
  bool FirmwareCheckAnswered(FirmwareRun& f);
  void FirmwareCheckAgain(int index);
  // The world pulls the device offered the update and plugs the next one in at once
  // (`when` says at what), and waits for the client to see both; from any thread.
  void SwapFirmwareDevice(const std::string& when);
  // The drawn end of a flash, at its block: the user's exit, or a kill (FlashEnd).
  void EndTheFlash(FirmwareRun& f);
  // Whether the boot loader holds the offered image whole since the update began; recorded
  // once it does.
  bool FlashWhole(FirmwareRun& f);
  // Once the client has ended: what the device held of a flash the user's exit came in.
  void FirmwareAtClientEnd();
  // While no client runs: what a kill left is put in place (the record, the boot loader).
  void FirmwareWhileEnded();

  Plan plan_;
  bool played_ = false;
  Timeline timeline_;
  std::string hidPlaces_;  // a short folder of the HID nodes
  std::unique_ptr<ServiceWorld> world_;
  std::unique_ptr<shelltest::ClockHoldAtDialogs> transients_;
  std::unique_ptr<NoticeWatch> notices_;
  std::mutex slotsLock_;  // the slots' flags, read by the taps and the service's hook; runBroke_
  std::vector<Slot> slots_;
  std::vector<std::string> marks_;
  std::vector<int> prescriptionNotices_;
  int lastPressed_ = 0;             // the device whose page update the user pressed last
  int current_ = -1;                // the visit whose road is played (under slotsLock_)
  int talkedTo_ = -1;               // the device given the client's last order (under slotsLock_)
  std::atomic<bool> quitting_{false};  // the user ended the client; the run starts it again
  std::atomic<bool> inTray_{false};    // the user closed the main window to the tray
  std::atomic<int> scriptedLogins_{0};  // logins a road asked for, which the script answered
  HWND lastSeenNotice_ = nullptr;   // the newest notice at the last look
  std::vector<std::string> runBroke_;  // under slotsLock_
  // The PC's date and zone, as the plan sets them, put back once the run is over.
  std::optional<plat::WallClockRestore> pcClock_;
  // What the client opens in the browser; the page clicks made, by visit, with the
  // openings before each (under slotsLock_).
  std::optional<shelltest::BrowserRecorder> browser_;
  std::map<int, std::size_t> pageClicks_;
  std::vector<int> reLoginDue_;  // visits whose login again is due (under slotsLock_)
  std::unique_ptr<FirmwareRun> firmware_;
  std::mutex heldLock_;
  std::vector<Held> held_;          // what the devices held as it changed (under heldLock_)
  std::map<int, Held> lastHeld_;    // by device (under heldLock_)
};

}  // namespace variation
