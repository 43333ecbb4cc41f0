#pragma once
#include <string>

#include "GixRecords.h"
#include "HealthBindRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// The weight service's client for the scale (users 1 to 4). Every call builds its own
// proxy and waits for the service at most the services' 30 s per phase; the object holds
// nothing. Buffers as for CZolviBloodCtrl; `infos` takes zolvi::kWeightBindEntries.
class TRELM_EXPORT CZolviWeightCtrl {
 public:
  CZolviWeightCtrl() = default;
  ~CZolviWeightCtrl() = default;
  CZolviWeightCtrl& operator=(const CZolviWeightCtrl&) { return *this; }

  bool WeightBindQuery(const MachineInfo& info, WeghtBindQueryInfo* const infos, int* count, char* message, int& code);
  // True only when the service took the readings (result code 0).
  bool WeightDataUpload(const char* accessToken, const MachineInfo& info, const WeightData* const user1Data,
                        int user1Count, const WeightData* const user2Data, int user2Count,
                        const WeightData* const user3Data, int user3Count, const WeightData* const user4Data,
                        int user4Count, char* url, char* hmsUrl, char* message, int& code);
  bool WeightBindUsr(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info, int userNum, char* reserved,
                     char* message, int& code);
  bool WeightRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                       int userNum, const MachineInfo& info, char* initDate, char* message, int& code);
  bool WeightAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView, char* loginUrl,
                       char* message, int& code);

 private:
  std::wstring WeightBindQuerySerialization(MachineInfo info);
  bool WeightBindQueryDeSerialization(std::wstring answer, WeghtBindQueryInfo* infos, int* count, char* message,
                                      int& code);
  std::wstring WeightDataUploadSerialization(const char* accessToken, const MachineInfo* info,
                                             const WeightData* const users[4], const int counts[4]);
  std::wstring WeightBindUsrSerialization(MachineInfo info, wchar_t* userName, wchar_t* password, int userNum,
                                          int bindType);
  std::wstring WeightRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                            wchar_t* city, const MachineInfo* info, char* initDate, int userNum);
  std::wstring WeightAutoLogOnSerialization(const char* accessToken, const MachineInfo* info, const char* pageView);
};
