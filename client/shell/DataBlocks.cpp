/*
 * Puts the data blocks back to their empty state. The blocks' constructors call the same Reset, so
 * a new block and a reused one start alike, with the record arrays and their counts cleared
 * together.
 */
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
  // The -1 marks must follow the clearing of the whole record, which would set them back to 0.
  m_BindQueryInfo.lastdayid = -1;
  m_BindQueryInfo.lasthourid = -1;
  // Ending the text at its first byte is enough to make it empty; the later bytes keep their old
  // content.
  m_szWarrantyDate[0] = '\0';
  m_Day3Night4 = {};
  m_TimeZoneData = {};
  m_szTimeZoneText[0] = '\0';
  m_vecPeriods.clear();
  m_HourData.Reset();
  m_DayData.Reset();
  m_iNumHour = 0;
  m_iNumDay = 0;
  m_PresData.Reset();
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
  m_BloodData1.Reset();
  m_BloodData2.Reset();
  m_iCount1 = 0;
  m_iCount2 = 0;
}

void GloAllData::Reset() {
  m_MachineInfo = {};
  m_BindInfo.Reset();
  m_vecReadings.clear();
  m_GloData.Reset();
  m_iGloCount = 0;
}

void WeightAllData::Reset() {
  m_MachineInfo = {};
  for (auto& b : m_BindInfo) b.Init();
  m_iBindCount = 0;
  for (auto& u : m_Users) u = {};
  m_WeightData.Reset();
  for (int& c : m_aiWeightCount) c = 0;
}
