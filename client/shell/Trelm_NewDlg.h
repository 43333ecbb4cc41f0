#pragma once
// The main window, and the shared state of the whole client: the worker threads that
// identify, read, upload and synchronise a device get this object and report back by
// message 1275 (ClientMessages.h). What a worker and the UI thread both touch is an
// atomic flag, a value copied under a lock, or a data block handed over by the order of
// the messages. Only the UI thread touches a window or a UI object: a worker asks for a
// change of what the window shows (OnUiThread), and the UI thread makes it.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "AbnormalReport.h"
#include "AdvertInfo.h"
#include "BCMenu.h"
#include "ClientUtil.h"
#include "CustomMenu.h"
#include "DataBlocks.h"
#include "DeviceObject.h"
#include "FirmwareImage.h"
#include "GdipButton.h"
#include "HidDevicePath.h"
#include "IBloodComOperation.h"
#include "IComOperation.h"
#include "IGloComOperation.h"
#include "IWeightComOperation.h"
#include "LogGathering.h"
#include "PictureEx.h"
#include "PublicRecords.h"
#include "RoadBinding.h"
#include "RoadStarts.h"
#include "Workers.h"
#include "ZolviBloodCtrl.h"
#include "ZolviControl.h"
#include "ZolviGloCtrl.h"
#include "ZolviPublicCtrl.h"
#include "ZolviWeightCtrl.h"
#include "platform/dev/hid/SetupApi.h"
#include "platform/gdi/AtlImage.h"
#include "platform/net/TransferAbort.h"
#include "platform/ui/Afx.h"
#include "platform/win/Lock.h"

class CShadow;
class CZolviTransparentDlg;
class CTopButtonDlg;

class CTrelm_NewDlg : public CDialog {
 public:
  enum { IDD = 102 };
  explicit CTrelm_NewDlg(CShadow* parent);
  ~CTrelm_NewDlg() override;

  BOOL OnInitDialog() override;
  // Once the window shows whole: the start's work its first picture does not wait for
  // (the advert update, the companion program), which OnInitDialog left for then.
  void AfterShown();
  BOOL PreTranslateMessage(MSG* msg) override;
  void DoDataExchange(CDataExchange* dx) override;

  // --- Message 1275 --------------------------------------------------------------
  afx_msg LRESULT OnMyMSG(WPARAM code, LPARAM lp);

  // --- What the window shows ----------------------------------------------------------
  // Any thread may ask; the UI thread shows it, in the order asked (OnUiThread).
  // Status picture N (a GIF resource), shown only while a device is present.
  void ShowStatusPicture(UINT id);
  // The GIF shown now (0 before the first).
  UINT CurrentStatusPicture() const { return m_iStatusPicture; }
  void HideProgress();
  void ShowProgress();
  void SetProgressText(const CString& text);
  void ShowProgressPercent(int percent);  // "N%"
  // The disconnect popup.
  void ShowDisconnectButton(bool show);
  // Status picture 134 and no disconnect popup.
  void NoDeviceLook();
  // Runs `step` on the UI thread: at once there, else by a posted WM_UI_STEPS. Steps
  // run in the order asked; a step asked for after the window has gone never runs.
  void OnUiThread(std::function<void()> step);
  bool IsUiThread() const { return GetCurrentThreadId() == m_uiThread; }

  // --- Shared steps --------------------------------------------------------------
  void ToIdle(bool withLog = true);
  // A worker's report: a failed read (1283) or identification (1285) is posted, so the
  // worker, and any road start waiting for its end, does not wait for the notice the UI
  // thread shows; other codes are sent.
  void ReportFromWorker(WPARAM code, LPARAM lp = 0);
  // Lets the adapter's link go after a failed step (`name` is the step's code, for the
  // log); the orders go from a worker, and a drop already under way is left to end it.
  void DropLink(const char* name, bool testDevice = true);
  void BringNoticeForward();
  // A notice (CZolviTip) run modally over the main window; its DoModal result.
  INT_PTR ShowNotice(const CString& text, int picture, int buttons, const CString& title = CString());
  INT_PTR ShowNoticeString(UINT stringId, int picture, int buttons, UINT titleId = 0);
  bool DevicePresent() const;
  // Starts the version check and log upload (UI thread). One runs at a time: a start
  // while one runs follows it once its end arrives.
  void StartLogUpload(bool fromUploadFinished, LRESULT* failure);
  // Whether a log upload runs or waits to follow the running one (UI thread).
  bool LogUploadBusy() const { return m_bLogUploadRunning || m_bLogUploadAgain; }
  LRESULT UploadFinished();
  LRESULT DeviceIdentified();
  LRESULT BluetoothDrop(LPARAM lp);
  // The outcome of a drop, once its worker has sent the adapter's orders (UI thread).
  void BluetoothDropped(bool dropped);
  // What follows a drop: the road ends, the user is told the link is gone.
  LRESULT AfterBluetoothDrop();
  // Restores or shows the shadow and the main window and brings both forward.
  void BringClientForward();
  // Brings the main window forward now and once more a moment later, when a window that
  // took the front meanwhile has settled (a timer: the UI thread does not sleep for it).
  void ComeToFront();
  // The scale's four users into the scale block; false (code sent) when they don't come.
  // Device talk on the calling thread (the worker of the steps after an upload).
  bool ReadScaleUsers();

  // --- The device road: detection, identification, binding, reading, upload ------
  // Device-type number of an identity: 0 pedometer, 3/4 blood pressure, 5 glucose,
  // 6 scale, 7 unknown.
  static int DeviceTypeFromMachineInfo(const MachineInfo& info);
  // The serial ports whose friendly name names the ZE400 cable ("COMn").
  void ListPresentPorts(std::vector<CString>& ports);
  // `name` is what the broadcast names: "COMn" for a port, the interface path for a HID
  // device (empty when it names nothing).
  void OnDeviceArrival(const std::wstring& name = std::wstring());
  void OnDeviceRemoval(const std::wstring& name = std::wstring());
  // A firmware update has ended (UI thread): the known device, if it went meanwhile (into
  // its boot loader, or pulled), is forgotten, and what is plugged in now is identified
  // as a device that came, which the update's run did not look at.
  void AfterFirmwareUpdate();
  bool m_bDeviceWentInUpdate = false;
  // Whether the device a road is for is still plugged in: its port among the present
  // ports, its HID path among the present HID devices (any thread).
  bool DeviceStillPresent(const RoadDevice& device) const;
  // Whether a removal that names `name` took the known device away: the broadcast names
  // it, or its node is gone.
  bool RemovalIsKnownDevice(const std::wstring& name) const;
  // Devices gone so far: removals of the known device and ends of the adapter's link. A
  // road notes the count when it begins (RoadBinding).
  std::atomic<int> m_iDeviceRemovals{0};
  // The running road's device (RoadBinding.h): bound on the UI thread when the road's
  // first worker begins; its serial number noted by the upload worker once it has read
  // the records (NoteRoadIdentity), before it reports.
  RoadBinding m_road;
  // The device the steps after the last upload work on: the road's, taken when they
  // begin. Set before the steps' workers start, which only read it.
  RoadBinding m_afterUpload;
  // New roads asked for so far: a device found or linked, a retry, the user's upload (UI
  // thread). A road notes the count when it begins (RoadBinding).
  int m_iRoadsAsked = 0;
  // The road whose success notice was posted last, by its count (UI thread): the notice
  // shows only while no other road has been asked for since.
  int m_iNoticeRoad = 0;
  // Posts the success notice of the road the steps after the upload worked on.
  void PostSuccessNotice();
  // A step found another device, or none, where the road's was: the steps end.
  std::atomic<bool> m_bAfterUploadEnded{false};
  // The steps after the last upload ended, or its device went by a removal or a link's
  // end since they began (no look at the present devices).
  bool AfterUploadEnded() const {
    return m_bAfterUploadEnded || m_iDeviceRemovals.load() != m_afterUpload.gone;
  }
  // Where the known device is plugged now, and the count of devices gone (UI thread).
  RoadBinding CurrentRoadBinding() const;
  // Whether the device a road was bound to is still the known one: no device went since,
  // and the known port or HID path is the road's (UI thread).
  bool RoadStillBound(const RoadBinding& road) const;
  // The serial number of the device at the road's place, read by its route; false when
  // it gave none. Device talk on the calling thread.
  bool ReadRoadIdentity(const RoadBinding& road, std::string& serial);
  // The upload worker, once the records are read: who the road read.
  void NoteRoadIdentity();
  // The device the steps after the last upload work on went or changed since they began
  // (a removal or link end arrived, its node is gone, or a step found another device
  // there): a failure of theirs is its absence, shown to nobody. Any thread.
  bool AfterUploadDeviceGone() const;
  // Before each write of the steps after an upload: the road's device is still where it
  // was and still gives the road's serial number. Otherwise the steps end (logged) and
  // nothing is written. Device talk on the calling thread.
  bool MayWriteAfterUpload();
  // Every start of a road worker (identification, pre-upload, upload) goes here (UI
  // thread): it is made at once when no road worker runs and the road is not held, else
  // recorded and made when the running worker's end arrives (RoadStarts.h). A new road
  // binds the device there when its worker begins; a further step of the running road
  // is dropped (logged) when its device went or changed meanwhile. False when the
  // program ends, or the start made at once failed.
  bool StartRoadWorker(Worker kind, bool newRoad = false);
  // The device the known port or HID path names now.
  RoadDevice CurrentRoadDevice() const;
  // While an object of this class lives, no road worker starts (UI thread).
  class RoadHold {
   public:
    explicit RoadHold(CTrelm_NewDlg& w);
    ~RoadHold();
    RoadHold(const RoadHold&) = delete;
    RoadHold& operator=(const RoadHold&) = delete;

   private:
    CTrelm_NewDlg& w_;
  };
  CRoadStarts m_roadStarts;

  // --- The steps after an upload (AfterUpload.cpp) ----------------------------------
  // UploadFinished begins them; a step that needs a worker starts it and returns, and
  // the worker's end begins the next step (UI thread). The road is held meanwhile.
  enum class AfterUploadStep { None, Periods, Rules, Prescriptions, ScaleUsers, Clock, Firmware, Upgrade };
  // The step whose worker runs (None: no step waits).
  AfterUploadStep m_afterUploadStep = AfterUploadStep::None;
  std::optional<RoadHold> m_afterUploadHold;
  // What the prescription worker does, decided once the rules have come.
  // What the upgrade's worker did: ended with the device's departure, installed the
  // assessed prescription (the service told), or did not.
  enum class Upgrade { Ended, Installed, NotInstalled };
  struct AfterUploadPrescriptions {
    bool syncSwitch = false;
    bool restore = false;
    // The device held the service's next prescription, and the service refused to be
    // told so again (RestorePrescription).
    bool nextRefused = false;
    Upgrade upgrade = Upgrade::NotInstalled;
  } m_afterUploadPrescriptions;
  // The scale's users came (the worker of ScaleUsers).
  bool m_bAfterUploadScaleUsers = false;
  // The departure of the steps' device has been logged.
  std::atomic<bool> m_bAfterUploadGoneLogged{false};
  // The steps' device went or changed (logged once): the steps that use it end quietly.
  // Any thread.
  bool AfterUploadGone();
  // Starts the worker of `step`; false (logged, the steps ended) when it does not start.
  bool AwaitAfterUpload(AfterUploadStep step);
  // A worker's end: the next step when a step waited for it.
  void AfterUploadWorkerEnded(Worker kind);
  // The device clock, then the last steps; false when its worker did not start.
  bool AfterUploadClock();
  // The success notice, the page and the offers, then AfterUploadEnd unless the
  // prescription upgrade's worker runs.
  void AfterUploadLast();
  // The offer of a newly assessed prescription, then AfterUploadEnd unless its upgrade's
  // worker runs.
  void AfterUploadPrescriptionOffer();
  // The upgrade's outcome shown (UI thread).
  void PrescriptionUpgradeEnded(Upgrade outcome);
  // The log upload; the steps end.
  void AfterUploadEnd();
  // The steps end, and the road starts held meanwhile run.
  void EndAfterUpload();
  // Whether the PC is online (the probe pages, else a default route).
  virtual bool IsNetworkConnected();
  static int IsNewGenerationPedometer(MachineInfo info);
  int DistinguishPedometerType();
  // The identity of the HID device in m_HidDevicePath into m_MachineInfo.
  enum class HidIdentity { Identified, ReadFailed, NoFactory, Unsupported };
  HidIdentity ReadHidIdentity();
  int ReadPedometerBaseInfo();
  bool BindDeviceToUser();
  bool CheckDeviceOwner();
  void AskBindAfterLogin();
  int ReadPedometerData(int* dayPacket, int* hourPacket, int* dayCount, int* hourCount, int* presRead);
  int ReadPedometerDayData(int port, int* dayPacket, int* hourPacket, int* third, int* newDay, int* newHour,
                           int* dayCount, int index);
  int ReadPedometerHourData(int port, int newHour, int dayCount, int* dayPacket, int* hourPacket, int* hourCount,
                            int index);
  int ReadRx442DayData(int port, int* dayPacket, int* hourPacket, int* newDay, int* newHour, int* dayCount);
  int ReadRx442HourData(int port, int newHour, int dayCount, int* dayPacket, int* hourPacket, int* hourCount);
  int ReadBluetoothDayAndHourData(int port, int* dayCount, int* hourCount, int* dayPacket, int* hourPacket);
  int ReadPrescriptionResults(int port, int startPacket);
  static int MergePrescriptionResults(int count, PresEveryData* records);
  int AccordingNumSetGix(int mode, int port, CommHosuInitInfo current);
  static bool CheckDataTime(const char* lastUpload, const char* serverTime, int dayFlag, int* currentPacket,
                            const CommhosuInfo* records, int count, const GixBaseDataBlue* blocks, int blockCount);
  void ReverseGloOrder();
  void StartSecondProgressPhase();
  // Day distances of the first `count` day records: steps times the service's stride.
  void ComputeDayDistances(int count);

  // --- After the upload: settings, prescriptions, clock, version and log ----------
  // The configuration record the service's settings and periods make for a pedometer.
  GixConfigInfo ConfigFromService() const;
  // Equal task counts, and every task's time, lowest pace and hours equal.
  static bool SamePrescription(const PrescriptionInfo& a, const PrescriptionInfo& b);
  // The prescription the road read from the pedometer is the service's next one (its id
  // and tasks): written by a client whose report the service never took.
  bool DeviceHoldsNextPrescription() const;
  // The whole clock and time-zone step (the worker's body).
  void TimeZoneInfoSetting();
  // 1 when the updater path was taken (or the address could not be written), 0 when the
  // log is to be sent.
  int CheckClientVersion();
  static int WriteUpdateURL(const CString& folder, const CString& address);
  // The gathered block of the rolling logs, secrets masked; 0, or -1 when nothing could
  // be gathered. The gathering stays open until LogDelivered: the rolling files are cut
  // only by what the service took.
  int GetLogData(std::string& text);
  // The service's answer to the block GetLogData gave (`text`): taken, the block joins
  // the merged log and its lines are cut from the rolling files; otherwise they stay
  // there for the next gathering.
  void LogDelivered(const std::string& text, bool accepted);
  static int AddNewLogToTheWholeLog(const CString& path, const std::string& block);

  // --- The Bluetooth adapter ---------------------------------------------------------
  // The names of a scan reply (second byte 0x80), at most 8: in each frame of the reply
  // (10 80 n check, read by its length n), each device's strength byte, then its name up
  // to a zero. A name is the device's identity (who the user let go, what the log shows),
  // so the strength is left out, and an entry without a name is no device. False for
  // another reply.
  static bool ParseBlueToothDeviceNames(const unsigned char* reply, int length, char (*names)[64], int* count);
  // The 0-based index of the device with the strongest signal (the smallest strength
  // byte; the first of equals); the first device for one device or an adapter version
  // up to "1.0.06".
  static int ChooseBlueToothDevice(const unsigned char* reply, int length, int count, const char* version);
  // The place in the adapter's own reply (0-based, nameless entries counted) of the device
  // the names and the choice number `index`: the place the link order names. -1 when the
  // reply has no such device.
  static int BlueToothDevicePlace(const unsigned char* reply, int length, int index);
  // Drops the link; the client back to idle when it went. False when it stays.
  bool DisconnectAndReset();
  // The device linked now was let go by the user (the disconnect button, a declined
  // upload) or the idle timer: the scan links it again only once a scan has found it out
  // of reach, or the user asks for an upload (ForgetReleasedBlueTooth). Any thread.
  void ReleaseLinkedBlueTooth();
  // The user asks for an upload: the device let go may be linked again. True when there
  // was one.
  bool ForgetReleasedBlueTooth();
  // The scan's choice among the names in reach: false when it is the device let go,
  // which stays unlinked; a scan without it forgets it. The scan tells devices apart by
  // name only: two of one model look alike, and both stay unlinked while one of that
  // name is in reach. Scan thread.
  bool MayLinkBlueTooth(const char (*names)[64], int count, int chosen);
  // The scan linked the device of this name.
  void NoteLinkedBlueTooth(const char* name);
  // The read records in the log.
  void PrintDayAndHourLog(const CommhosuInfo* days, const CommhosuInfo* hours, int dayCount, int hourCount);
  void PrintGloDataLog(const GloData* records, int count);
  int PrintWeightDataLog(const WeightData* records, const int* counts);
  void PrintUserInfoLog(const PHUserData* users);
  void PrintBloodDataLog(const BloodData* user1, int count1, const BloodData* user2, int count2);
  void PrintPresDataLog(int count, const PresEveryData* records);

  // --- Drawing, caption and helpers ------------------------------------------------
  bool LoadSkin();
  // A skin picture, decoded at its first use.
  const CImage& SkinPicture(CImage& image, UINT id);
  void PaintHeader(CDC* dc);
  void ClosePopupWindows();
  // The exit: every notice and tool window of the program, on any thread, is asked to
  // close.
  void CloseEveryPopup();
  void LogOut();
  bool IsBluetoothIdle() const;
  void ResetIdleCounter();
  void StopHomeBlink();
  void RedrawCaption();
  void UpDateUserInfo(const CString& text);
  CString UserNameText() const;
  CString LoginLinkText() const;
  bool ShowLoginDialog(int mode);
  bool OnLoginLinkClicked();
  void SendAbnormalReport(const wchar_t* catchTime, const wchar_t* report, int userId, const wchar_t* userName);

  // --- Adverts (AdvertCache.cpp, ThreadUpdatePictures.cpp) -------------------------
  // Shows what the cache holds; true when a picture (advert or built-in) is shown. UI
  // thread only: the carousel's state is the UI thread's.
  bool LoadAdverts();
  // The cache file and its pictures as a set (files only; any thread).
  std::unique_ptr<AdvertSet> ReadAdvertCache();
  // Puts a set into the carousel (UI thread); true when a picture is shown.
  bool ApplyAdverts(std::unique_ptr<AdvertSet> set);
  bool LinksFileExists() const;
  // mode 0 update the entry of the record's name, 1 add it, 2 remove it and its picture.
  void EditLinksFile(const AdvertInfo& record, int mode);
  bool ParseCommercialInfoFromPHP(const std::string& reply);
  // Brings the cache file up to date with m_vecNewAdverts: written new when there is
  // none, else entry by entry against the adverts of the start (files only).
  void StoreAdvertList();
  void DownloadAdvertPicture(const AdvertInfo& record);
  static bool ListFolderFiles(const CString& folder, std::vector<CString>& files);

  // --- Pages, portal requests, manual upload (WebPages.cpp, PortalRequests.cpp,
  // ManualUpload.cpp) ------------------------------------------------------------------
  void OnBnClickedButtonHome();
  void OnBnClickedButtonData();
  void OnBnClickedButtonAssessment();
  void OnBnClickedButtonActivity();
  void OnBnClickedButtonSetting();
  void OnBnClickedButtonHelp();
  void OnBnClickedButtonUpload();
  // The device identified anew by a road worker of its own (the reads wait for the
  // device), for the upload button or the retry the identification error's notice offers;
  // its end goes on with the pre-upload step. Set by the UI thread before the start.
  enum class IdentifyAgainFor { UploadWhileIdle, UploadGlucose, Retry };
  IdentifyAgainFor m_identifyAgainFor = IdentifyAgainFor::UploadWhileIdle;
  void IdentifyAgain(IdentifyAgainFor why);
  // The worker's outcome (UI thread): the pre-upload step goes on, or the road ends.
  enum class IdentifiedAgain { Yes, Failed, Nothing };
  void IdentifiedAgainEnded(IdentifyAgainFor why, IdentifiedAgain outcome);
  void OpenPageAfterUpload();
  // type 1: the bound devices of the user *value into `devices`; type 2: the advert list
  // into m_vecNewAdverts.
  bool SendRequest(int type, int* value, std::vector<MachineBindInfo>* devices = nullptr);
  bool DealAllBindInfo(const std::string& reply, const int* userId, const MachineInfo& machine,
                       std::vector<MachineBindInfo>& devices);
  int SelectBoundUser();
  void ApplySelectedUser();
  // The user selection dialog with the four names; its answer.
  virtual INT_PTR RunSelectUser(const CString (&names)[4]);
  // Hand-over of what a worker fetched (WM_HANDOVER): 1 when the window took it.
  afx_msg LRESULT OnHandOver(WPARAM kind, LPARAM data);
  static constexpr UINT WM_HANDOVER = WM_APP + 0x51;
  enum HandOver : WPARAM { kHandOverAdverts = 1, kHandOverBindInfo = 2 };

  // --- Run-time factories --------------------------------------------------------
  // The blood-pressure library keeps one live object, which a new one replaces: it is
  // replaced only while nobody holds it (WithBloodObject).
  int CreateBloodObject(int model);
  int CreateGloObject(int model);
  // Runs `use` with the blood-pressure library's current object (null without one),
  // which stays while `use` runs, with the conversation with the devices held: its
  // orders (the scan's pass, a disconnect's) are one group. `use` must not wait for
  // another thread. The UI thread takes no hold of the conversation: it reads what the
  // last use left (BloodLinkAnswered).
  template <class Use>
  auto WithBloodObject(Use use) {
    const plat::dev::Conversation::Hold talk(m_deviceConversation);
    std::unique_lock lock(m_bloodLock);
    const auto blood = m_pBloodComOperation.Hold();  // the object as it is under the lock
    const LinkAnswerCopy copy{blood.Get(), m_bBloodLinkAnswered};
    return use(blood.Get());
  }
  // Whether the adapter's last link answer, as the blood-pressure library's current object
  // holds it, tells of a health device (its CheckConnectAnswer), as the last use of the
  // object or its replacement left it.
  bool BloodLinkAnswered() const { return m_bBloodLinkAnswered; }

  // --- Workers -------------------------------------------------------------------
  // Starts a worker of this kind with this object as its argument and keeps its handle
  // in the kind's member and among the workers the exit stops; its end reaches the UI
  // thread as WM_WORKER_ENDED. Null when it could not start or the program ends. Any
  // thread; road workers start through StartRoadWorker.
  HANDLE StartWorker(Worker kind);
  // The thread of a started worker (tests record the starts).
  virtual HANDLE LaunchWorker(Worker kind);
  // The worker's body, on its own thread (tests run scripted ones).
  virtual DWORD RunWorker(Worker kind);
  // RunWorker, within the client's stop for the kinds that end with it.
  DWORD RunStoppable(Worker kind);
  // The last started worker of a kind (null for none).
  HANDLE WorkerHandle(Worker kind) const;
  // Runs `step` on the UI thread once no worker of this kind runs: at once when none does,
  // else when the running one's end arrives (a worker started meanwhile is waited for too).
  // The UI thread never waits for it: it goes on answering. Steps for one kind run in the
  // order asked; the program's end drops them.
  void AfterWorker(Worker kind, std::function<void()> step);
  // A worker of this kind was started whose end has not reached the UI thread yet.
  bool WorkerEndPending(Worker kind) const;
  // A call the UI thread must not wait for (a service call behind a button, a device's
  // read): `work` runs on a worker of its own, and `then` on the UI thread once the work is
  // done, unless the program ends first. `work` touches no window and takes what it
  // needs as copies; its service calls end at once when the program does. False (logged)
  // when no worker could start: then neither runs.
  bool RunOffUiThread(std::function<void()> work, std::function<void()> then);
  // The calls handed over and not yet taken by their workers.
  plat::Lock m_tasksLock;
  std::deque<std::pair<std::function<void()>, std::function<void()>>> m_tasks;
  // Raised when the program ends: the service calls and device orders of the workers
  // that end with the client end (EndsWithClient).
  plat::net::AbortFlag m_stopWorkers;
  static bool IsRunning(HANDLE thread);
  // The records a worker sends (machine information, login, port): on a worker the copy
  // taken when it was started, on the UI thread the current ones.
  WorkerRecords StartRecords() const;
  // The program ends: no worker starts any more, every wait of the UI thread for a
  // worker ends, the waiting road starts are dropped, and the workers see Stopping().
  void BeginStop();
  // Stops every worker this window started (BeginStop) and waits up to `ms` while
  // serving sent messages, after a flash under way, which it waits for however long it
  // takes (it ends on its own time-outs). False when some still run.
  bool StopWorkers(DWORD ms);
  bool Stopping() const { return m_bStopping.load(); }
  afx_msg LRESULT OnWorkerEnded(WPARAM kind, LPARAM);
  afx_msg LRESULT OnUiSteps(WPARAM, LPARAM);
  static constexpr UINT WM_WORKER_ENDED = WM_APP + 0x52;
  static constexpr UINT WM_UI_STEPS = WM_APP + 0x53;
  // The clock step finds the PC in another zone than the user's (sent by its worker):
  // brings the client forward and, while the account is ready, offers the time-zone
  // window (code 1536, posted). Answers 1 when the device's clock is set all the same:
  // the window offered before has been closed since (m_bTimeZoneSame clear), as the flag
  // stands before this offer's window sets it.
  afx_msg LRESULT OnTimeZoneOffer(WPARAM, LPARAM);
  static constexpr UINT WM_TIME_ZONE_OFFER = WM_APP + 0x54;

  // --- Seams: steps of the device road and the dialogs ----------------------------
  // Each is a step of its own; the window calls them by name.
  virtual bool ScanForHidDevice();
  virtual void RegisterDeviceNotify();
  virtual void UnregisterDeviceNotify();
  virtual bool IsSerialNumberValid(MachineInfo info);
  virtual bool DisconnectBlueTooth();
  virtual void SyncPrescriptionSwitch();
  virtual void RestorePrescription();
  virtual void CheckPrescriptionUpdate();
  // After an upload with an RX442: the portal is asked for newer firmware by a worker of
  // the steps (AfterUploadStep::Firmware), whose end offers it (OfferFirmwareUpdate) and
  // goes on. False when nothing is asked (another model, updates off, no worker).
  virtual bool CheckFirmwareUpdate();
  // The offer of what the check found (UI thread); true when the update started.
  bool OfferFirmwareUpdate();
  // What the check's worker found, read once its end has arrived.
  // The success notice waits for the check's end (AfterUploadLast).
  bool m_bNoticeWithFirmwareOffer = false;
  struct FirmwareCheckAnswer {
    bool answered = false;
    char url[256] = {};
    char version[256] = {};
  } m_firmwareCheck;
  // Prepares the folder, downloads the image and starts the writer (after the offer), for
  // the device the steps after the upload worked on. False, after a notice, while a
  // firmware update runs (another window's, or this window's writer still ending its last
  // try).
  bool OnBnClickedUpdateFirmWare();
  // The device the main window's update is for: the road whose check offered it, taken
  // when the update starts (UI thread), read by the writer.
  RoadBinding m_firmwareRoad;
  // Device talk on the calling thread (a writer's), just before a boot order: no device
  // went since the road began, the road's device is still plugged in where it was and
  // still gives the road's serial number. Logged when not.
  bool FirmwareDeviceStillThere(const RoadBinding& road);
  // A recorded flash is finished on its boot loader, when that is present: at the start
  // and when a serial port comes, by a worker, one at a time (UI thread).
  void FinishRecordedFlash();
  bool m_bFirmwareFinishAgain = false;
  virtual void LogScaleUsers();
  virtual CString CurrentAdvertLink();
  virtual void OpenHelpPage();
  virtual void OnPageButton(UINT id);
  virtual INT_PTR RunSettingsDialog(int value, int mode);
  virtual INT_PTR RunPresUpdateMsgBox();
  virtual INT_PTR RunHealthToolbox();
  virtual INT_PTR RunDeviceInfo();
  virtual INT_PTR RunProxySettings();
  virtual INT_PTR RunSuggestions(const AbnormalReportInfo& info);
  virtual INT_PTR RunLoginDialog(int mode);
  virtual INT_PTR RunIdentifyError(const CString& text);
  virtual INT_PTR RunAbnormalNotice(int kind);
  // Starts one of the client's own programs ("trelmUpdate.exe", "DriverAid.exe").
  virtual bool StartProgram(const char* name);

  // --- Window and drawing -------------------------------------------------------
  HICON m_hIcon = nullptr;
  CShadow* m_pShadow = nullptr;
  int m_iEdge = 0;
  CRect m_rcClose{768, 1, 797, 28};
  CRect m_rcMin{706 + 31, 1, 735 + 31, 28};
  CRect m_rcMenu{706, 1, 735, 28};
  CRect m_rcLogo{14, 10, 128, 64};
  CRect m_rcLogin{630, 1, 680, 28};
  CRect m_rcAdvert{17, 60, 783, 230};
  CRect m_rcHeader{0, 0, 800, 240};
  CRect m_rcLeftArrow;
  CRect m_rcRightArrow;
  std::vector<CRect> m_rcDots;

  // Skin: normal, hover and pressed pictures of the three caption buttons.
  enum CaptionButton { kMenu, kMin, kClose, kCaptionButtons };
  CImage m_imgLogo;
  CImage m_imgCaption[kCaptionButtons][3];
  int m_iCaptionState[kCaptionButtons] = {};  // the current image: 0 normal, 1 hover, 2 pressed
  CImage m_imgArrowLeft, m_imgArrowRight, m_imgDotCurrent, m_imgDotOther;
  CImage m_imgHeader;
  CBitmap m_bmpBackground;
  HBITMAP m_hAdvert[11] = {};  // 1 to 10: the advert pictures

  CPictureEx m_StatusGif;
  std::atomic<UINT> m_iStatusPicture{0};
  CGdipButton m_btnHome, m_btnHealth, m_btnAssess, m_btnActivity, m_btnSettings, m_btnUpload;
  CImageList m_imagesDevice, m_imagesPlain;
  CCustomMenu m_menuDevice;  // menu 295
  CCustomMenu m_menuPlain;   // menu 305
  std::atomic<int> m_bDeviceMenu{0};
  std::vector<CStatic*> m_labels;
  CZolviTransparentDlg* m_pTransparentDlg = nullptr;
  CTopButtonDlg* m_pTopButtonDlg = nullptr;
  std::atomic<int> m_bProgressShown{0};
  bool m_bMouseTracked = false;
  bool m_bAdvertTimer = false;
  std::atomic<int> m_iIdleCount{0};
  // Program time up to which timer 7 has counted idle seconds (UI thread): a tick counts
  // every whole second since, so ticks a busy UI thread never got still count.
  ULONGLONG m_idleCountedTo = 0;
  int m_bExistHealthServe = 0;

  // --- Service objects ------------------------------------------------------------
  CZolviControl m_ZolviControl;
  CZolviBloodCtrl m_ZolviBloodCtrl;
  CZolviGloCtrl m_ZolviGloCtrl;
  CZolviWeightCtrl m_ZolviWeightCtrl;
  CZolviPublicCtrl m_ZolviPublicCtrl;

  // --- Device objects (each library keeps its one live object) --------------------
  // Every order to them goes through the one conversation (DeviceObject.h).
  plat::dev::Conversation m_deviceConversation;
  DeviceObject<IComOperation> m_pComOperation{m_deviceConversation};
  DeviceObject<IBloodComOperation> m_pBloodComOperation{m_deviceConversation};
  HMODULE m_hBloodDll = nullptr;
  DeviceObject<IGloComOperation> m_pGloComOperation{m_deviceConversation};
  HMODULE m_hGloDll = nullptr;
  int m_iGloLinkMode = 0;  // the glucose meter's route: 0 serial, 1 HID, 2 Bluetooth adapter
  DeviceObject<IWeightComOperation> m_pWeightComOperation{m_deviceConversation};
  HMODULE m_hWeightDll = nullptr;

  // --- Device identity and detection ------------------------------------------------
  MachineInfo m_MachineInfo{};
  int m_iDeviceType = 0;
  HDEVNOTIFY m_hDevNotify = nullptr;
  GUID m_HidGuid{};
  HidDevicePath m_HidDevicePath{};
  // The paths of every HID scan and their narrow copies. A worker may still hold an
  // earlier path when a scan finds a new one, so they stay until the window goes.
  std::deque<std::wstring> m_hidPaths;
  std::deque<std::string> m_hidNarrowPaths;
  std::atomic<int> m_bIsZolviHidDevice{0};
  std::atomic<int> m_IsBlueBoothDevice{0};
  std::atomic<int> m_bFirmwareUpdating{0};
  std::atomic<int> m_bFirmwareWatchdogFired{0};
  std::atomic<int> m_bFirmwareDownloaded{0};
  std::atomic<int> m_bFirmwareWriterDone{0};
  CString m_strFirmwareFile;
  // The offer an update started with, and the image bytes that passed their checks.
  firmware::ImageOffer m_firmwareOffer;
  firmware::CheckedImage m_firmwareImage;
  char m_szFirmwareUrl[256] = {};
  char m_szFirmwareVersion[256] = {};
  char m_szAdapterModel[64] = {};
  char m_szAdapterId[64] = {};
  char m_szAdapterVersion[64] = {};
  char m_BlueToothDeviceNames[8][64] = {};
  plat::Lock m_blueNamesLock;     // the two names below
  std::string m_linkedBlueTooth;  // the device linked by the last scan
  std::string m_releasedBlueTooth;  // the device let go, not linked again while in reach
  std::atomic<int> m_iBlueToothDeviceCount{0};
  std::atomic<int> m_iBlueToothDeviceIndex{-1};
  // Program time before which the scan asks the adapter nothing: it settles once a link
  // was lost.
  std::atomic<std::uint64_t> m_blueScanNotBefore{0};
  std::atomic<int> m_bCheckAfterUpload{1};
  char m_szDeviceDate[64] = {};    // clock of a Bluetooth pedometer
  char m_szDeviceTime[64] = {};

  // --- User and login ----------------------------------------------------------
  int m_iUserId = 0;
  char m_szAccessToken[64] = {};
  UserLoginInfo m_LoginInfo{};
  std::map<int, GixBindQueryInfo> m_mapUsers;
  std::vector<MachineBindInfo> m_vecBindInfo;
  char m_szPageUrl[128] = {};
  char m_szHmsUrl[128] = {};
  int m_iTimeZone = 8;
  int m_bTimeZoneSame = 1;

  // --- Data blocks --------------------------------------------------------------
  GixAllData m_GixAllData;
  BloodAllData m_BloodAllData;
  GloAllData m_GloAllData;
  WeightAllData m_WeightAllData;

  // --- Flags shared with the workers ------------------------------------------------
  std::atomic<int> m_bNetConnected{1};
  std::atomic<int> m_bDataReading{0};
  std::atomic<int> m_bUploadStarted{0};
  std::atomic<int> m_bDataUploaded{0};   // scale: the after-upload order went out
  std::atomic<int> m_bEarlyProgress{1};  // a first hour read runs (the progress range)
  int m_aiScaleNewRecords[4] = {-1, -1, -1, -1};
  int m_iScaleUsersWithNew = 0;
  char m_szResultUrl1[128] = {};  // the upload answer's page addresses
  char m_szResultUrl2[128] = {};

  // --- Worker threads -------------------------------------------------------------
  HANDLE m_hThreadOperationBegin = nullptr;
  HANDLE m_hThreadPreDataUpload = nullptr;
  HANDLE m_hThreadDataUploading = nullptr;
  HANDLE m_hThreadDataReadingProgress = nullptr;
  HANDLE m_hThreadNetMonitor = nullptr;
  HANDLE m_hThreadProGetRule = nullptr;
  HANDLE m_hThreadPrescriptionSync = nullptr;
  HANDLE m_hThreadPrescriptionUpgrade = nullptr;
  HANDLE m_hThreadScaleUsers = nullptr;
  HANDLE m_hThreadGetD3N4 = nullptr;
  HANDLE m_hThreadTimeZoneInfoSet = nullptr;
  HANDLE m_hThreadBackUploaded = nullptr;
  HANDLE m_hBackUploadedEvent = nullptr;
  // The log upload's worker runs, until its end arrives; another start came meanwhile.
  bool m_bLogUploadRunning = false;
  bool m_bLogUploadAgain = false;
  // The rolling log files a log upload gathered, until the service has answered.
  CLogGathering m_logGathering;
  HANDLE m_hThreadUpdatePictures = nullptr;
  HANDLE m_hUpdatePicturesEvent = nullptr;
  HANDLE m_hThreadScanBlueTooth = nullptr;
  HANDLE m_hThreadDropBlueTooth = nullptr;
  // The failed step a drop worker lets the link go for; empty: the user or the idle timer
  // asked. Set by the UI thread before it starts the worker, read once by the worker.
  std::string m_dropLinkFor;
  // Whether the last drop worker let the link go; written by it before its end.
  std::atomic<bool> m_bLinkDropped{false};
  HANDLE m_hThreadGetAllBindInfo = nullptr;
  HANDLE m_hThreadBindDevice = nullptr;
  HANDLE m_hThreadTask = nullptr;  // the last of them: several may run
  HANDLE m_hThreadFirmwareCheck = nullptr;
  HANDLE m_hThreadIdentifyAgain = nullptr;
  HANDLE m_hThreadDownLoadFirmware = nullptr;
  HANDLE m_hThreadFirmwareUpdate = nullptr;
  HANDLE m_hThreadFirmwareFinish = nullptr;

  // --- Other ------------------------------------------------------------------------
  CClientUtil m_ClientUtil;
  CString m_strHomePage;
  CStringA m_strLinksFile;
  CString m_strPicturesDir;

  // --- Adverts --------------------------------------------------------------------------
  // The portal's list (ThreadUpdatePictures only).
  std::vector<std::unique_ptr<AdvertInfo>> m_vecNewAdverts;
  // The cached adverts shown (slots m_pAdverts) and the ones whose picture loaded, in
  // carousel order. Replaced on the UI thread only; the worker compares against the
  // set of the start, which nothing replaces before the worker hands its own over.
  std::unique_ptr<AdvertSet> m_adverts;
  std::vector<const AdvertInfo*> m_vecShownAdverts;
  std::atomic<int> m_bAdvertsChanged{0};
  int m_bDefaultAdvert = 0;
  // The settings button waits for the bound devices (not the UI thread: their worker's
  // end or the timer opens the settings); a list that comes later is dropped.
  bool m_bWaitingBindInfo = false;
  int m_iBindInfoForRemovals = 0;  // m_iDeviceRemovals at the click
  static constexpr UINT_PTR kTimerBindInfo = 14;
  void OpenSettingsAfterBindInfo();

 protected:
  afx_msg void OnSysCommand(UINT id, LPARAM lp);
  afx_msg void OnPaint();
  afx_msg HCURSOR OnQueryDragIcon();
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnSetCursor(CWnd* wnd, UINT hit, UINT message);
  afx_msg void OnMouseMove(UINT flags, CPoint point);
  afx_msg void OnMouseLeave();
  afx_msg void OnLButtonDown(UINT flags, CPoint point);
  afx_msg BOOL OnEraseBkgnd(CDC* dc);
  afx_msg void OnMove(int x, int y);
  afx_msg void OnActivate(UINT state, CWnd* other, BOOL minimized);
  afx_msg HBRUSH OnCtlColor(CDC* dc, CWnd* wnd, UINT ctlColor);
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT dis);
  afx_msg void OnMeasureItem(int id, LPMEASUREITEMSTRUCT mis);
  afx_msg BOOL OnDeviceChange(UINT event, DWORD_PTR data);
  afx_msg void OnDestroy();
  afx_msg void OnPageCommand(UINT id);
  afx_msg void OnMenuToolbox();
  afx_msg void OnMenuDriverAid();
  afx_msg void OnMenuDeviceInfo();
  afx_msg void OnMenuProxy();
  afx_msg void OnMenuHelp();
  afx_msg void OnMenuFeedback();
  DECLARE_MESSAGE_MAP()

 private:
  void CreatePopups();
  void PlaceButtons();
  void PlacePopups();
  int InitialScan();
  void StartPictureUpdate();
  // What OnInitDialog left for AfterShown, in order.
  std::vector<std::function<void()>> m_afterShown;
  void LoadMenus();
  void OpenPullDownMenu();
  void ShrinkStep();
  void StepAdvert(int delta);
  void OnHeaderClick(CPoint point);
  void OpenAdvertLink(const CString& link);
  void SetCaptionImage(int button, int state);
  void ReleaseAdvertPictures();
  HANDLE& HandleSlot(Worker kind);  // under m_workersLock
  static DWORD WINAPI WorkerEntry(LPVOID launch);
  // Makes the waiting road starts that may run now; the kind of a start that failed.
  std::optional<Worker> RunWaitingRoadStarts();
  bool BeginRoadWorker(const RoadStart& start);
  void BeginLogUpload(LRESULT* failure);
  // The status picture, the progress popup and its text, on the UI thread.
  void ApplyStatusPicture(UINT id, bool always);
  void ApplyProgressText(const CString& text);
  void ApplyProgressShown(bool shown);
  // The highest percentage the popup showed since it last appeared (UI thread): the
  // road's steps count from different starts, and what a user sees never goes back.
  int m_iProgressShownHighest = -1;
  void RunUiSteps();

  mutable plat::Lock m_captionLock;  // the caption texts, set from login threads too
  CString m_strUserName = L"当前无用户";
  CString m_strLoginText = L"登录";
  // The steps waiting for a kind's workers to end (AfterWorker), UI thread.
  std::map<Worker, std::deque<std::function<void()>>> m_afterWorker;
  void RunAfterWorker(Worker kind);
  // Workers of each kind started whose end has not reached the UI thread yet (under
  // m_workersLock): a thread that posted its end may still be returning.
  int m_workersUnended[static_cast<int>(Worker::Count)] = {};
  void HandleWorkerEnd(Worker kind);
  mutable plat::Lock m_workersLock;       // the handles and the start of a worker
  std::vector<HANDLE> m_startedWorkers;  // the workers the exit stops
  std::atomic<bool> m_bStopping{false};
  HANDLE m_hStopEvent = nullptr;  // set when the program ends
  plat::Lock m_bloodLock;  // the blood-pressure object while in use
  // CreateBloodObject where nobody else can hold the object: under m_bloodLock, or at the
  // window's start, before its first worker (the UI thread takes no lock the workers hold
  // across their orders).
  int MakeBloodObject(int model);
  std::atomic<bool> m_bBloodLinkAnswered{false};
  // Copies the object's link answer when a use of it ends (the object asked sends no order).
  struct LinkAnswerCopy {
    IBloodComOperation* object;
    std::atomic<bool>& answered;
    ~LinkAnswerCopy() { answered = object && object->CheckConnectAnswer(0); }
  };
  plat::Lock m_uiStepsLock;
  HWND m_hSelf = nullptr;  // this window while it stands, for the workers' posts
  std::vector<std::function<void()>> m_uiSteps;  // asked by workers, not yet run
  bool m_bUiStepsPosted = false;
  DWORD m_uiThread = 0;
};

// Whether the window works with a pedometer (serial or HID) rather than a health device.
inline bool IsPedometer(const CTrelm_NewDlg& w) { return w.m_iDeviceType == 1 || w.m_iDeviceType == 2; }

// The number of a port name ("COM12" -> 12); 0 for none.
int PortNumberOf(const CString& portName);

// The advert carousel: how many adverts, the lowest index and the one shown.
extern int g_iAdvertCount;
extern int g_iAdvertFirst;
extern int g_iAdvertCurrent;
