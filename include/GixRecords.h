#pragma once
#include <cstddef>
#include <cstdint>
#include <type_traits>

// The pedometer records that the client, the pedometer library and the service client
// hand to each other by pointer and by value. Their byte layout is a contract between
// the three deliverables, so every field has a fixed width (the records date from a
// 32-bit platform whose `long` was 4 bytes) and the sizes and key offsets are pinned
// below. Texts are NUL-terminated narrow GBK strings kept in their fixed arrays.
//
// Every record value-initialises (`T rec{};`) to the state the client gives it before
// a device read, so `rec = T{};` is the way to clear one.

// Identity of a connected device.
struct MachineInfo {
  char deviceKind[64] = {};       // "PEDO", "GLUC", "WEIGHT", "SPHY", "VK50"
  char model[64] = {};            // five-character model code, e.g. "RX442"
  char firmwareVersion[64] = {};
  char productionDate[64] = {};
  char serialNumber[128] = {};
  char serialHex[196] = {};       // Bluetooth pedometers only
};

// The pedometer's initial settings and clock. Both texts empty leave the device
// clock unchanged when the record is written.
struct CommHosuInitInfo {
  char initDate[64] = {};         // "%04d/%02d/%02d"
  char initTime[64] = {};         // "%02d:%02d:%02d"
  std::int32_t weight = 0;
  std::int32_t stepwith = 0;      // step width
  std::int32_t goalStepNum = 0;   // daily step goal (thousands on the wire)
};

// Morning and evening walking periods with their step goals.
struct DAY3NIGHT4 {
  char morningBegin[64] = {};     // hour as decimal text
  char morningEnd[64] = {};
  std::int32_t morningStepNum = 0;
  char eveningBegin[64] = {};
  char eveningEnd[64] = {};
  std::int32_t eveningStepNum = 0;
  char reserved[256] = {};
};

// Device parameters of the HID and Bluetooth pedometers.
struct GixConfigInfo {
  std::int32_t weight = 0;
  std::int32_t goalStepNum = 0;
  std::int32_t stepwith = 0;
  std::int32_t presSwitch = 0;    // 0 when the device byte is 0x55, else 1
  char morningBegin[64] = {};
  char morningEnd[64] = {};
  std::int32_t morningStepNum = 0;
  char eveningBegin[64] = {};
  char eveningEnd[64] = {};
  std::int32_t eveningStepNum = 0;
  std::int32_t displayMode = 0;
};

// One pace class of an hour record. The totals are filled in the third block only.
struct HosuPaceBlock {
  std::int32_t packetNumber = 0;
  std::int32_t paceClass = 0;     // 0, 1 or 2: the block's position
  std::int32_t minutes = 0;
  std::int32_t steps = 0;
  std::int32_t totalMinutes = 0;
  std::int32_t totalSteps = 0;
};

// Morning and evening period results of a day record; the two texts are derived from
// the eight numbers (FillPeriodTexts, GixRecordText.h).
struct HosuPeriodResult {
  std::int32_t morningGoal = 0;
  std::int32_t morningBegin = 0;  // hour
  std::int32_t morningEnd = 0;    // hour
  std::int32_t morningSteps = 0;
  std::int32_t eveningGoal = 0;
  std::int32_t eveningBegin = 0;
  std::int32_t eveningEnd = 0;
  std::int32_t eveningSteps = 0;
  char zmrule[64] = {};           // e.g. "6,7,8#3000;18,19#2000"
  char zmstatus[16] = {};         // e.g. "10"
};

// One day record or one hour record of steps.
struct CommhosuInfo {
  char walkdate[64] = {};         // "%04d%02d%02d"
  char timeOfDay[64] = {};        // "00:00:00" for days, "%02d:00:00" for hours
  HosuPaceBlock paceBlocks[3] = {};  // hour records only
  std::int32_t packetNumber = 0;  // day records: the device packet that held it
  std::int32_t stepNumber = 0;
  std::int32_t walkDistance = 0;
  std::int32_t walkTime = 0;      // minutes
  double calorieConsumed = 0;
  double fatConsumed = 0;
  double exerciseAmount = 0;
  std::int32_t faststepnum = 0;
  std::int32_t remaineffectiveSteps = 0;
  std::int32_t extraCount1 = 0;
  std::int32_t extraCount2 = 0;
  HosuPeriodResult periods = {};
};

// One day of prescription results.
struct PresEveryData {
  std::int32_t packetNumber = 0;
  std::int32_t recipenumber = 0;
  std::int32_t taskBits = 0;      // bit i: task i done
  std::int32_t taskCount = 0;
  std::uint8_t taskState[8] = {}; // taskState[i] = bit i of taskBits
  char walkdate[64] = {};         // "%04d%02d%02d"
};

// One task of a walking prescription.
struct PreTaskInfo {
  std::int32_t tasknumber = 0;
  std::int32_t executedtime = 0;  // minutes
  std::int32_t minstrength = 90;
  std::int32_t maxstrength = 130;
  std::int32_t scopeStart = 22;
  std::int32_t scopeEnd = 23;
};

// A walking prescription of up to eight tasks. The fields from `state` on are carried
// by the pedometer library and filled by the service client's recipe download.
struct PrescriptionInfo {
  std::int32_t recipenumber = 10;
  PreTaskInfo tasks[8] = {};
  std::int32_t taskCount = 0;
  std::int32_t recipeParamA = 130;  // the service's "maxspeed"
  std::int32_t recipeParamB = 90;   // the service's "intervaltime"
  std::int32_t state = 0;           // 1 being executed, 2 next
  std::int32_t makedtime = 0;
  std::int32_t recipecyle = 0;
  char recipename[64] = {};
  char starttime[64] = {};
  char recipeurl[256] = {};

  // Every field back to its default, the texts emptied over their whole length.
  void Reset() { *this = PrescriptionInfo{}; }
};

// One raw day, hour or current-day record of the Bluetooth pedometers.
struct GixBaseDataBlue {
  std::int32_t count = 0;         // days: steps; hours: walking minutes
  std::int32_t walkMinutes = 0;
  double calories = 0;
  double exercise = 0;
  std::int32_t fastValue = 0;
  std::int32_t effectiveValue = 0;
  char date[64] = {};             // "%04d%02d%02d"
  char time[64] = {};
  std::int32_t morningGoal = 0;
  std::int32_t morningBegin = 0;
  std::int32_t morningEnd = 0;
  std::int32_t morningSteps = 0;
  std::int32_t eveningGoal = 0;
  std::int32_t eveningBegin = 0;
  std::int32_t eveningEnd = 0;
  std::int32_t eveningSteps = 0;
  std::int32_t recipenumber = 0;  // 0 when the day has no prescription data
  std::int32_t taskBits = 0;
  std::int32_t taskCount = 0;
  std::int32_t periodStatus = -1; // -1 until the device's byte is known
  std::int32_t packetNumber = -1;
};

namespace gix_records_layout {

template <class T>
constexpr bool kPlainRecord = std::is_standard_layout_v<T> && std::is_trivially_copyable_v<T> &&
                              !std::is_polymorphic_v<T>;

static_assert(kPlainRecord<MachineInfo> && kPlainRecord<CommHosuInitInfo> &&
              kPlainRecord<DAY3NIGHT4> && kPlainRecord<GixConfigInfo> &&
              kPlainRecord<CommhosuInfo> && kPlainRecord<PresEveryData> &&
              kPlainRecord<PrescriptionInfo> && kPlainRecord<GixBaseDataBlue>);

static_assert(sizeof(MachineInfo) == 580);
static_assert(offsetof(MachineInfo, serialNumber) == 256);
static_assert(offsetof(MachineInfo, serialHex) == 384);

static_assert(sizeof(CommHosuInitInfo) == 140);
static_assert(offsetof(CommHosuInitInfo, weight) == 128);

static_assert(sizeof(DAY3NIGHT4) == 520);
static_assert(offsetof(DAY3NIGHT4, morningStepNum) == 128);
static_assert(offsetof(DAY3NIGHT4, eveningStepNum) == 260);
static_assert(offsetof(DAY3NIGHT4, reserved) == 264);

static_assert(sizeof(GixConfigInfo) == 284);
static_assert(offsetof(GixConfigInfo, morningBegin) == 16);
static_assert(offsetof(GixConfigInfo, displayMode) == 280);

static_assert(sizeof(HosuPaceBlock) == 24);
static_assert(sizeof(HosuPeriodResult) == 112);
static_assert(offsetof(HosuPeriodResult, zmrule) == 32);
static_assert(offsetof(HosuPeriodResult, zmstatus) == 96);

static_assert(sizeof(CommhosuInfo) == 368);
static_assert(offsetof(CommhosuInfo, paceBlocks) == 128);
static_assert(offsetof(CommhosuInfo, packetNumber) == 200);
static_assert(offsetof(CommhosuInfo, calorieConsumed) == 216);
static_assert(offsetof(CommhosuInfo, faststepnum) == 240);
static_assert(offsetof(CommhosuInfo, extraCount1) == 248);
static_assert(offsetof(CommhosuInfo, periods) == 256);

static_assert(sizeof(PresEveryData) == 88);
static_assert(offsetof(PresEveryData, taskState) == 16);
static_assert(offsetof(PresEveryData, walkdate) == 24);

static_assert(sizeof(PreTaskInfo) == 24);
static_assert(sizeof(PrescriptionInfo) == 604);
static_assert(offsetof(PrescriptionInfo, taskCount) == 196);
static_assert(offsetof(PrescriptionInfo, recipename) == 220);
static_assert(offsetof(PrescriptionInfo, recipeurl) == 348);

static_assert(sizeof(GixBaseDataBlue) == 216);
static_assert(offsetof(GixBaseDataBlue, calories) == 8);
static_assert(offsetof(GixBaseDataBlue, date) == 32);
static_assert(offsetof(GixBaseDataBlue, morningGoal) == 160);
static_assert(offsetof(GixBaseDataBlue, recipenumber) == 192);
static_assert(offsetof(GixBaseDataBlue, packetNumber) == 208);

}  // namespace gix_records_layout
