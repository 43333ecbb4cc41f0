#include "DataBlocks.h"

void ResetHosuRecord(CommhosuInfo& record) {
  record = CommhosuInfo{};
  for (HosuPaceBlock& block : record.paceBlocks) block.packetNumber = -1;
}

void GixAllData::Reset() {
  m_iGixType = GIX_TYPEERROR;
  m_MachineInfo = {};
  m_InitInfo = {};
  m_BindQueryInfo = {};
  m_BindQueryInfo.lastdayid = -1;
  m_BindQueryInfo.lasthourid = -1;
  m_szWarrantyDate[0] = '\0';
  m_Day3Night4 = {};
  m_TimeZoneData = {};
  m_szTimeZoneText[0] = '\0';
  m_vecPeriods.clear();
  for (CommhosuInfo& r : m_HourData) ResetHosuRecord(r);
  for (CommhosuInfo& r : m_DayData) ResetHosuRecord(r);
  m_iNumHour = 0;
  m_iNumDay = 0;
  for (PresEveryData& r : m_PresData) r = {};
  m_iNumPres = 0;
  m_DevicePrescription.Reset();
  m_CurrentPrescription.Reset();
  m_NextPrescription.Reset();
  m_DeviceConfig = {};
  m_iDevicePresSwitch = 0;
  m_iUploadedHourCount = 0;
}

void BloodAllData::Reset() {
  m_MachineInfo = {};
  for (auto& v : m_vecReadings) v.clear();
  for (auto& b : m_BindInfo) b.Init();
  m_iBindCount = 0;
  for (auto& r : m_BloodData1) r = {};
  for (auto& r : m_BloodData2) r = {};
  m_iCount1 = 0;
  m_iCount2 = 0;
}

void GloAllData::Reset() {
  m_MachineInfo = {};
  m_BindInfo.Reset();
  m_vecReadings.clear();
  for (auto& r : m_GloData) r = {};
  m_iGloCount = 0;
}

void WeightAllData::Reset() {
  m_MachineInfo = {};
  for (auto& b : m_BindInfo) b.Init();
  m_iBindCount = 0;
  for (auto& u : m_Users) u = {};
  for (auto& r : m_WeightData) r = {};
  for (int& c : m_aiWeightCount) c = 0;
}
