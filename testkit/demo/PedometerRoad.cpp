/*
 * Drives a serial pedometer from the port search to the upload of its records in one pass,
 * printing what happens to a stream and gathering results in a RoadReport. One Road object holds
 * the run: the steps are bool methods that Run chains, so the first that fails ends the run with
 * its reason in report.failure. Later steps lean on what earlier ones left behind: the port
 * number, the device's identity, the library object for its model, the service's bind answer, then
 * the record buffers with their counts. RunPedometerRoad blanks the report before the run and
 * releases the pedometer library after it, whatever the outcome.
 */
#include "PedometerRoad.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "FactoryOperation.h"
#include "IBloodComOperation.h"
#include "ZolviControl.h"
#include "platform/win/CodePage.h"
#include "platform/win/Windows.h"

namespace demo {
namespace {

// Room for a whole hour ring (744 slots) and the slot the upload may use beyond.
constexpr std::size_t kRecordRoom = 1024;
constexpr std::size_t kPrescriptionRoom = 40;
// Counts the calls in all, not the repeats after a first one: the third failure gives up.
constexpr int kReadAttempts = 3;

// Texts from a device or the service: GBK, maybe without a terminator.
template <std::size_t N>
std::string Text(const char (&field)[N]) {
  // strnlen stops at the field's end, so a field filled to its last byte is read whole and not
  // beyond: a char[4] holding four letters and no zero gives all four.
  return plat::GbkToUtf8(std::string_view(field, strnlen(field, N)));
}

// Returns false in every case, so a step can note its reason and leave in one statement.
bool Fail(RoadReport& report, std::FILE* out, const std::string& why) {
  report.failure = why;
  std::fprintf(out, "    FAILED: %s\n", why.c_str());
  return false;
}

// The state machine of the service client runs beside the device work.
void Enter(CZolviControl& control, CTRL_STATE state, std::FILE* out) {
  control.ChangeState(state);
  std::fprintf(out, "    service-client state %d\n", static_cast<int>(state));
}

// The steps use members set by earlier ones without checking them, so they must run in Run's
// order: Identify needs portNumber_ from FindPort, and the steps that call op_ need the object
// Identify made.
class Road {
 public:
  Road(std::FILE* out, RoadReport& report, const std::string& libraryFolder)
      : out_(out), report_(report), libraryFolder_(libraryFolder) {}
  ~Road() {
    if (bloodLibrary_) FreeLibrary(bloodLibrary_);
  }
  // A copy would free the monitor library a second time.
  Road(const Road&) = delete;
  Road& operator=(const Road&) = delete;

  bool Run() {
    // SyncWalkingPeriods returns true on every path, so once the upload is done the run counts as
    // a success even when the device refuses the new periods.
    return FindPort() && Identify() && ReadBaseInformation() && AskBinding() && ReadRecords() && Upload() &&
           SyncWalkingPeriods();
  }

 private:
  bool FindPort() {
    std::fprintf(out_, "[2] device search (SerchDeviceswithoutHWND)\n");
    char port[64] = {};
    if (control_.SerchDeviceswithoutHWND(port, sizeof port) != 1)
      return Fail(report_, out_, "no COM port with a supported cable's name");
    report_.port = port;
    // Skips the three letters of "COM": "COM12" gives 12.
    portNumber_ = std::atoi(port + 3);
    std::fprintf(out_, "    found %s\n", port);
    return true;
  }

  bool Identify() {
    std::fprintf(out_, "[3] identification (SPHYG100 GetMachineInfo, SerchDeviceSomething, CFactoryOperation)\n");
    MachineInfo& info = report_.identity;
    // Every serial device is asked who it is through the monitor library's reader, as
    // the client does: the protocol-2.0 reader first, then the base reader.
    const std::string name = libraryFolder_.empty() ? "SPHYG100.dll" : libraryFolder_ + "/SPHYG100.dll";
    bloodLibrary_ = LoadLibraryA(name.c_str());
    if (!bloodLibrary_) return Fail(report_, out_, "cannot load " + name + ": " + plat::LastLoadError());
    auto create = reinterpret_cast<BloodFactory>(GetProcAddress(bloodLibrary_, "DynamicCreateInstance"));
    if (!create) return Fail(report_, out_, "SPHYG100 has no DynamicCreateInstance");
    bool answered = false;
    // The first reader that answers ends the loop; a model the library makes no object for is
    // passed over.
    for (unsigned model : {3u, 0u}) {
      IBloodComOperation* reader = create(model);
      if (!reader) continue;
      // Cleared for each reader, so one that fails halfway leaves nothing behind in the identity
      // the next one fills.
      info = MachineInfo{};
      if ((answered = reader->GetMachineInfo(&portNumber_, &info))) break;
    }
    if (!answered) return Fail(report_, out_, "the device on " + report_.port + " does not answer its identity");
    std::fprintf(out_, "    kind %s, model %s, firmware %s, made %s, serial %s\n", Text(info.deviceKind).c_str(),
                 Text(info.model).c_str(), Text(info.firmwareVersion).c_str(), Text(info.productionDate).c_str(),
                 Text(info.serialNumber).c_str());
    // A device of another kind ends the run here, before a pedometer object is made for it.
    if (Text(info.deviceKind) != "PEDO")
      return Fail(report_, out_, "the device is a \"" + Text(info.deviceKind) + "\", not a pedometer");

    Enter(control_, CTRL_DEVICE_DISTINGUISH, out_);
    // Starts as the error value, so a call that succeeds without naming a type is still refused
    // below.
    GIXTYPE type = GIX_TYPEERROR;
    if (!control_.SerchDeviceSomething(info, type) || type == GIX_TYPEERROR)
      return Fail(report_, out_, "the model \"" + Text(info.model) + "\" is not a pedometer this client knows");
    report_.gixType = type;
    // Road does not delete this object; RunPedometerRoad ends its use with
    // CFactoryOperation::Release.
    op_ = CFactoryOperation::CreateInstance(type);
    if (!op_) return Fail(report_, out_, "the pedometer library made no object for GIXTYPE " + std::to_string(type));
    PrescriptionInfo prescription{};
    // A false answer does not end the run: it marks the pedometer as ordinary. What the call
    // writes into prescription is not used.
    report_.prescriptionPedometer = op_->GetPrescription(portNumber_, &prescription);
    std::fprintf(out_, "    GIXTYPE %d (%s), %s pedometer\n", static_cast<int>(type), Text(info.model).c_str(),
                 report_.prescriptionPedometer ? "prescription" : "ordinary");
    return true;
  }

  bool ReadBaseInformation() {
    std::fprintf(out_, "[4] base information (GetInitData, GetWarrantyDate, GetDay3Night4, GetPresSwitchStat)\n");
    CommHosuInitInfo& init = report_.initInfo;
    if (!op_->GetInitData(portNumber_, &init)) return Fail(report_, out_, "the device's settings cannot be read");
    // A warranty date that cannot be read does not end the run; this one takes its place, and the
    // value is only printed.
    if (!op_->GetWarrantyDate(portNumber_, warranty_)) std::strcpy(warranty_, "2010/01/01");
    const int type = report_.gixType;
    // For the two types named here || stops before the call, so they count as read and periods_
    // stays zeroed.
    bool read = type == GIX_ZE400 || type == GIX_RX450 || op_->GetDay3Night4(portNumber_, &periods_);
    // The device is asked only when it is a prescription pedometer of a type other than GIX_RX484.
    // GIX_RX484 gets 1 below without being asked, and an ordinary pedometer of another type keeps
    // 0. ReadRecords uses the value to choose whether prescription results are read.
    if (read && report_.prescriptionPedometer && type != GIX_RX484)
      read = op_->GetPresSwitchStat(&portNumber_, &presSwitch_);
    if (type == GIX_RX484) presSwitch_ = 1;
    if (!read) return Fail(report_, out_, "the device's walking periods or prescription switch cannot be read");
    std::fprintf(out_, "    clock %s %s, weight %d, stride %d, goal %d, warranty %s, prescription switch %d\n",
                 Text(init.initDate).c_str(), Text(init.initTime).c_str(), init.weight, init.stepwith,
                 init.goalStepNum, Text(warranty_).c_str(), presSwitch_);
    if (init.weight <= 0 || init.stepwith <= 0 || init.goalStepNum <= 0)
      std::fprintf(out_, "    note: the device holds an unusable weight, stride or goal (the client warns and goes on)\n");
    return true;
  }

  // The answer kept in report_.bind steers the rest of the run: its last upload time and ids
  // decide where reading starts, and its access token goes with the upload.
  bool AskBinding() {
    std::fprintf(out_, "    bind query (BindQuery)\n");
    Enter(control_, CTRL_BIND_QUERY, out_);
    std::wstring port = plat::GbkToWide(report_.port);
    char message[1024] = {};
    // Not 0, so an answer that sets no code is not taken for success.
    int code = -1;
    GixBindQueryInfo& bind = report_.bind;
    if (!control_.BindQuery(port.data(), report_.identity, bind, message, code))
      return Fail(report_, out_, "the service did not answer the bind query (code " + std::to_string(code) + ")");
    if (code == 2001)
      return Fail(report_, out_, "the device is bound to no account; bind it with the client first");
    if (code != 0)
      return Fail(report_, out_, "the service refused the bind query: code " + std::to_string(code) + " \"" +
                                     Text(bind.respMsg) + "\"");
    // No login window here: the account the service names stands in for the logged-in user.
    std::fprintf(out_, "    bound to user %d \"%s\"; last upload %s, server time %s, last day id %d, last hour id %d, "
                       "prescriptions %s\n",
                 bind.userid, Text(bind.nickname).c_str(), Text(bind.lastuploadTime).c_str(),
                 Text(bind.servertime).c_str(), bind.lastdayid, bind.lasthourid,
                 bind.clientrecipeStatus ? "on" : "off");
    return true;
  }

  // One serial read from `start`; a failed call is repeated, three in a row give up.
  bool ReadSteps(int kind, int start, std::vector<CommhosuInfo>& records, int& count) {
    for (int attempt = 0; attempt < kReadAttempts; ++attempt) {
      // Every attempt gets a zeroed buffer and a zero count, so records from a failed call cannot
      // mix with those of the next.
      records.assign(kRecordRoom, CommhosuInfo{});
      count = 0;
      // GetData takes an address, so it gets a copy: each repeat starts from the same packet
      // whatever the call writes back.
      int from = start;
      if (op_->GetData(portNumber_, records.data(), &count, kind, &from, report_.bind.lastuploadTime, "00:00:00",
                       report_.bind.servertime, report_.identity.firmwareVersion))
        return true;
    }
    return false;
  }

  // An incremental read first; nothing new reads the whole ring.
  bool ReadRing(int kind, int& start, std::vector<CommhosuInfo>& records, int& count) {
    // ReadRecords passes 1 for the day ring and 0 for the hour ring.
    const char* what = kind == 1 ? "day" : "hour";
    if (!ReadSteps(kind, start, records, count)) return false;
    std::fprintf(out_, "    %d %s records from packet %d\n", count, what, start);
    if (count > 0) return true;
    // start is a reference, so the caller sees the change: after an empty day read newDay is -1,
    // and the prescription results are then read from -1 too.
    start = -1;
    // With the id at -1 ReadRecords leaves out RemoveDayDataByLastUptime, which would otherwise
    // cut down the full set of days about to be read.
    if (kind == 1) report_.bind.lastdayid = -1;
    if (!ReadSteps(kind, start, records, count)) return false;
    std::fprintf(out_, "    nothing new: whole ring read, %d %s records\n", count, what);
    return true;
  }

  bool ReadRecords() {
    std::fprintf(out_, "[5] reading (GetCurrentDayAndHourAddress, FreshLastID, GetData, GetPresEveryData)\n");
    Enter(control_, CTRL_DATA_UPLOADING, out_);
    int third = -1;
    // A failure here is only printed. Both packets start at -1 and go into the upload as this call
    // leaves them.
    if (!op_->GetCurrentDayAndHourAddress(portNumber_, &dayPacket_, &hourPacket_, &third))
      std::fprintf(out_, "    this firmware does not tell its current packets\n");
    else
      std::fprintf(out_, "    device stands at day packet %d, hour packet %d\n", dayPacket_, hourPacket_);
    GixBindQueryInfo& bind = report_.bind;
    int newDay = -1, newHour = -1;
    control_.FreshLastID(report_.identity, bind.lastdayid, bind.lasthourid, newDay, newHour);
    std::fprintf(out_, "    read from day packet %d, hour packet %d\n", newDay, newHour);

    if (!ReadRing(1, newDay, days_, dayCount_)) return Fail(report_, out_, "the day records cannot be read");
    // Noted before the cut and the sort below, so the report keeps the device's own count although
    // dayCount_ may change.
    report_.daysRead = dayCount_;
    // Negative when the service named no last day, or when ReadRing found nothing new and read the
    // whole ring.
    if (bind.lastdayid >= 0) {
      control_.RemoveDayDataByLastUptime(days_.data(), dayCount_, bind.lastuploadTime, bind.lastdayid);
      std::fprintf(out_, "    %d day records from the day before the last upload on (RemoveDayDataByLastUptime)\n",
                   dayCount_);
    }
    control_.SortArrayByType(days_.data(), dayCount_, 1);

    if (!ReadRing(0, newHour, hours_, hourCount_)) return Fail(report_, out_, "the hour records cannot be read");
    report_.hoursRead = hourCount_;
    control_.SortArrayByType(hours_.data(), hourCount_, 0);

    // For a prescription pedometer either side is enough: the switch on the device or the recipe
    // status at the service.
    if (report_.prescriptionPedometer && (presSwitch_ != 0 || bind.clientrecipeStatus != 0))
      return ReadPrescriptions(newDay);
    return true;
  }

  // Goes round again for two reasons: a failed call, or an empty answer from a packet other than
  // -1, which falls back to -1 once. With start at -1 an empty answer is accepted as a count of 0.
  // Failures are counted over both reads together: after two before the fallback, the next one
  // gives up.
  bool ReadPrescriptions(int start) {
    int calls = 0;
    for (;;) {
      prescriptions_.assign(kPrescriptionRoom, PresEveryData{});
      int count = 0;
      int from = start;
      if (!op_->GetPresEveryData(portNumber_, prescriptions_.data(), &count, &from, report_.bind.lastuploadTime, 0,
                                 report_.bind.servertime, 0)) {
        if (++calls == kReadAttempts) return Fail(report_, out_, "the prescription results cannot be read");
        continue;
      }
      std::fprintf(out_, "    %d prescription days from packet %d\n", count, start);
      if (count == 0 && start != -1) {
        start = -1;  // nothing new: read them all
        continue;
      }
      report_.prescriptionsRead = count;
      return true;
    }
  }

  bool Upload() {
    std::fprintf(out_, "    upload (DataUpload)\n");
    // Empty when no prescription results were read. DataUpload gets this array without a count, so
    // it is handed zeroed entries of the usual number rather than the data() of an empty vector,
    // which may be null.
    if (prescriptions_.empty()) prescriptions_.assign(kPrescriptionRoom, PresEveryData{});
    char pageUrl[256] = {}, hmsUrl[256] = {}, message[1024] = {};
    int code = -1;
    const bool answered = control_.DataUpload(report_.bind.accessToken, report_.identity, report_.initInfo,
                                              dayPacket_, hourPacket_, dayCount_, hourCount_, days_.data(),
                                              hours_.data(), prescriptions_.data(), pageUrl, hmsUrl, message, code);
    report_.uploadCode = code;
    // Read after the call, so the report shows the counts as the upload left them.
    report_.daysUploaded = dayCount_;
    report_.hoursUploaded = hourCount_;
    if (!answered)
      return Fail(report_, out_, "the upload got no usable answer (code " + std::to_string(code) + ")");
    // 6002 and 6003 pass like 0; the code stays in report_.uploadCode, where a caller can still
    // tell them apart.
    if (code != 0 && code != 6002 && code != 6003)
      return Fail(report_, out_, "the service refused the upload: code " + std::to_string(code) + " \"" +
                                     plat::GbkToUtf8(message) + "\"");
    Enter(control_, CTRL_UPLOADED, out_);
    std::fprintf(out_, "    uploaded %d day and %d hour records; service code %d, result page %s\n", dayCount_,
                 hourCount_, code, pageUrl[0] ? pageUrl : "(none)");
    return true;
  }

  // Nothing here fails the run, as the records are already uploaded by now.
  bool SyncWalkingPeriods() {
    std::fprintf(out_, "[6] after the upload: walking periods (GetDay3Night4Indb, SetDay3Night4, SetInitData)\n");
    Enter(control_, CTRL_READY, out_);
    GixBindQueryInfo& bind = report_.bind;
    DAY3NIGHT4 periods{};
    char message[128] = {};
    int code = -1;
    if (!control_.GetDay3Night4Indb(bind.accessToken, report_.identity, report_.initInfo, bind, periods, message,
                                    code) ||
        code != 0) {
      std::fprintf(out_, "    the service gave no walking periods (code %d); the device keeps its own\n", code);
      return true;
    }
    std::fprintf(out_, "    service: morning %s-%s %d steps, evening %s-%s %d steps; goal %d, stride %d, weight %d\n",
                 Text(periods.morningBegin).c_str(), Text(periods.morningEnd).c_str(), periods.morningStepNum,
                 Text(periods.eveningBegin).c_str(), Text(periods.eveningEnd).c_str(), periods.eveningStepNum,
                 bind.goalStepNum, bind.stepwith, bind.weight);
    // Clears whatever the service call left in the reserved bytes before the struct goes to the
    // device.
    std::memset(periods.reserved, 0, sizeof periods.reserved);
    if (op_->SetDay3Night4(portNumber_, periods)) {
      // A copy with three values replaced: the other fields are written as report_.initInfo holds
      // them, and the report itself stays unchanged.
      CommHosuInitInfo settings = report_.initInfo;
      settings.weight = bind.weight;
      settings.stepwith = bind.stepwith;
      settings.goalStepNum = bind.goalStepNum;
      // Reached only after the periods were accepted, so periodsWritten is true only when both
      // writes succeed.
      report_.periodsWritten = op_->SetInitData(portNumber_, settings);
    }
    std::fprintf(out_, "    %s\n", report_.periodsWritten ? "written to the device" : "the device refused them");
    const int type = report_.gixType;
    int d1 = -1;
    // The flag is set only when it was read and is 0; starting d1 at -1 keeps a value the call did
    // not fill from counting as 0.
    if (type != GIX_ZE400 && type != GIX_RX450 && op_->GetMorvekD1(portNumber_, &d1) && d1 == 0)
      std::fprintf(out_, "    D1 flag %s\n", op_->SetMorvekD1(portNumber_, 1) ? "set" : "not set");
    std::fprintf(out_, "    the device clock is left as it is (the client sets it from the service's time-zone answer)\n");
    return true;
  }

  using BloodFactory = IBloodComOperation* (*)(unsigned model);

  std::FILE* out_;
  // Belongs to the caller and must outlive this object. The steps write into it as they go, so
  // after a failure it still holds what was read before.
  RoadReport& report_;
  const std::string libraryFolder_;
  HMODULE bloodLibrary_ = nullptr;
  CZolviControl control_;
  IComOperation* op_ = nullptr;
  int portNumber_ = 0;
  char warranty_[64] = {};
  DAY3NIGHT4 periods_{};
  int presSwitch_ = 0;
  int dayPacket_ = -1, hourPacket_ = -1;
  std::vector<CommhosuInfo> days_, hours_;
  std::vector<PresEveryData> prescriptions_;
  // The records in use. After a read the vectors are kRecordRoom long whatever the device sent, so
  // their size() is not the number of records.
  int dayCount_ = 0, hourCount_ = 0;
};

}  // namespace

bool RunPedometerRoad(std::FILE* out, RoadReport& report, const std::string& libraryFolder) {
  // A report used for an earlier run starts blank, with no old failure text or counts.
  report = RoadReport{};
  Road road(out, report, libraryFolder);
  const bool done = road.Run();
  // Runs after success and failure alike, while road still exists; the monitor library is freed
  // later, when road is destroyed at the return.
  CFactoryOperation::Release();  // closes the port
  return done;
}

}  // namespace demo
