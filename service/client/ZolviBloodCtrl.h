#pragma once
#include <string>

#include "GixRecords.h"
#include "HealthBindRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// The blood service's client for the blood-pressure monitor. Every call builds its own
// proxy; the object holds nothing. Message buffers take zolvi::kMessageCapacity bytes,
// the address buffers zolvi::kPageAddressCapacity, `infos` zolvi::kBloodBindEntries
// entries.
class TRELM_EXPORT CZolviBloodCtrl {
 public:
  CZolviBloodCtrl() = default;
  ~CZolviBloodCtrl() = default;
  CZolviBloodCtrl& operator=(const CZolviBloodCtrl&) { return *this; }

  bool BloodBindQuery(const MachineInfo& info, BloodBindQueryInfo* const infos, int* count, char* message, int& code);
  // True only when the service took the readings (result code 0).
  bool BloodDataUpload(const char* accessToken, const MachineInfo& info, const BloodData* const user1Data,
                       int user1Count, const BloodData* const user2Data, int user2Count, char* url, char* hmsUrl,
                       char* message, int& code);
  bool BloodBindUsr(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info, int bloodUserNum,
                    char* reserved, char* message, int& code);
  // initDate is not read: the device's production date goes out.
  bool BloodRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                      int bindFlag, const MachineInfo& info, char* initDate, char* message, int& code);
  bool BloodAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView, char* loginUrl,
                      char* message, int& code);

 private:
  std::wstring BloodBindQuerySerialization(MachineInfo info);
  bool BloodBindQueryDeSerialization(std::wstring answer, BloodBindQueryInfo* infos, int* count, char* message,
                                     int& code);
  std::wstring BloodDataUploadSerialization(const char* accessToken, const MachineInfo* info,
                                            const BloodData* user1Data, int user1Count, const BloodData* user2Data,
                                            int user2Count);
  bool BloodDataUploadDeSerialization(std::wstring answer, char* url, char* hmsUrl, char* message, int& code);
  std::wstring BloodBindUsrSerialization(MachineInfo info, wchar_t* userName, wchar_t* password, int bloodUserNum,
                                         int bindType);
  std::wstring BloodRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                           wchar_t* city, const MachineInfo* info, char* initDate, int bindFlag);
  std::wstring BloodAutoLogOnSerialization(const char* accessToken, const MachineInfo* info, const char* pageView);
};
