#pragma once
// The data blocks of the main window: what the readers fill and the uploaders send, one
// block per device kind. Workers write a block before they report by message; the UI
// thread reads it after the message, so a block is never shared at the same time.
#include <cstring>
#include <map>
#include <vector>

#include "GixRecords.h"
#include "GixType.h"
#include "HealthBindRecords.h"
#include "HealthReadings.h"
#include "HealthRecords.h"
#include "RecordArray.h"
#include "RecordCapacities.h"
#include "ServiceRecords.h"

// A pedometer record as the client clears it: empty texts, and pace blocks that name
// no packet (-1) with nothing counted.
void ResetHosuRecord(CommhosuInfo& record);

// The morning and evening walking periods, their hour texts and goals, from one record
// to another: the service's periods, a device's configuration, the settings page's copy.
template <class To, class From>
void CopyWalkingPeriods(To& to, const From& from) {
  static_assert(sizeof to.morningBegin == sizeof from.morningBegin && sizeof to.morningEnd == sizeof from.morningEnd &&
                sizeof to.eveningBegin == sizeof from.eveningBegin && sizeof to.eveningEnd == sizeof from.eveningEnd);
  std::memcpy(to.morningBegin, from.morningBegin, sizeof to.morningBegin);
  std::memcpy(to.morningEnd, from.morningEnd, sizeof to.morningEnd);
  std::memcpy(to.eveningBegin, from.eveningBegin, sizeof to.eveningBegin);
  std::memcpy(to.eveningEnd, from.eveningEnd, sizeof to.eveningEnd);
  to.morningStepNum = from.morningStepNum;
  to.eveningStepNum = from.eveningStepNum;
}

struct GixAllData {
  GIXTYPE m_iGixType = GIX_TYPEERROR;
  MachineInfo m_MachineInfo{};
  CommHosuInitInfo m_InitInfo{};
  GixBindQueryInfo m_BindQueryInfo{};
  char m_szWarrantyDate[64] = {};
  DAY3NIGHT4 m_Day3Night4{};
  CTimeZoneData m_TimeZoneData{};
  char m_szTimeZoneText[64] = {};
  std::vector<DAY3NIGHT4> m_vecPeriods;
  RecordArray<CommhosuInfo, kPedometerReadCapacity, ResetHosuRecord> m_HourData;
  RecordArray<CommhosuInfo, kPedometerReadCapacity, ResetHosuRecord> m_DayData;
  int m_iNumHour = 0;
  int m_iNumDay = 0;
  RecordArray<PresEveryData, kPedometerReadCapacity> m_PresData;
  int m_iNumPres = 0;
  PrescriptionInfo m_DevicePrescription{};
  PrescriptionInfo m_CurrentPrescription{};
  PrescriptionInfo m_NextPrescription{};
  GixConfigInfo m_DeviceConfig{};
  int m_iDevicePresSwitch = 0;
  int m_iUploadedHourCount = 0;

  GixAllData() { Reset(); }
  // Everything back to the state before a device was read; the bind reply's packet ids
  // become unknown (-1).
  void Reset();
};

struct BloodAllData {
  MachineInfo m_MachineInfo{};
  std::vector<BloodData> m_vecReadings[3];
  BloodBindQueryInfo m_BindInfo[zolvi::kBloodBindEntries];
  int m_iBindCount = 0;
  RecordArray<BloodData, kBloodRecordsPerUser> m_BloodData1;
  RecordArray<BloodData, kBloodRecordsPerUser> m_BloodData2;
  int m_iCount1 = 0;
  int m_iCount2 = 0;

  BloodAllData() { Reset(); }
  void Reset();
};

struct GloAllData {
  MachineInfo m_MachineInfo{};
  GloBindQueryInfo m_BindInfo{};
  std::vector<GloData> m_vecReadings;
  RecordArray<GloData, kGloRecordCapacity> m_GloData;
  int m_iGloCount = 0;

  GloAllData() { Reset(); }
  void Reset();
};

struct WeightAllData {
  MachineInfo m_MachineInfo{};
  WeghtBindQueryInfo m_BindInfo[zolvi::kWeightBindEntries];
  int m_iBindCount = 0;
  PHUserData m_Users[kWeightUsers]{};
  RecordArray<WeightData, kWeightUsers * kWeightRecordsPerUser> m_WeightData;
  int m_aiWeightCount[kWeightUsers] = {};

  WeightAllData() { Reset(); }
  void Reset();
};
