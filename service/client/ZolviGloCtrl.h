/*
 * Declares the glucose meter's service calls, each paired with a private function that turns its
 * arguments into the request text. A public call takes the device record and the caller's data,
 * sends the text its serializer returns, and reports through the bool, the message buffer and the
 * code. The bind query alone has an answer reader declared beside its serializer. With no member
 * fields, no call depends on an earlier one through this object.
 */
#pragma once
#include <string>

#include "GixRecords.h"
#include "HealthBindRecords.h"
#include "HealthReadings.h"
#include "TrelmExport.h"

// The glucose service's client for the glucose meter. Every call builds its own proxy;
// the object holds nothing. Buffers as for CZolviBloodCtrl.
class TRELM_EXPORT CZolviGloCtrl {
 public:
  CZolviGloCtrl() = default;
  ~CZolviGloCtrl() = default;
  // There is no field to copy, so the body only returns the object. A field added later would be
  // left out of assignments until this operator copies it, while the implicit copy constructor
  // would pick it up at once.
  CZolviGloCtrl& operator=(const CZolviGloCtrl&) { return *this; }

  bool R_GlucoseBindQuery(const MachineInfo& info, GloBindQueryInfo& result, char* message, int& code);
  // True only when the service took the readings (result code 0).
  bool R_GlucoseUploadData(const char* accessToken, const MachineInfo& info, const GloData* const records,
                           int recordCount, char* url, char* hmsUrl, char* message, int& code);
  bool R_GlucoseBind(wchar_t* userName, wchar_t* password, int bindType, MachineInfo info, char* reserved,
                     char* message, int& code);
  bool R_GloRegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                      const MachineInfo& info, char* initDate, char* message, int& code);
  bool R_GlucoseAutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView, char* loginUrl,
                          char* message, int& code);

 private:
  std::wstring R_GlucoseBindQuerySerialization(const MachineInfo& info);
  bool R_GlucoseBindQueryDeSerialization(std::wstring answer, GloBindQueryInfo& result, char* message, int& code);
  std::wstring R_GlucoseUploadDataSerialization(const char* accessToken, const MachineInfo& info,
                                                const GloData* records, int recordCount);
  std::wstring R_GlucoseBindSerialization(const MachineInfo* info, wchar_t* userName, wchar_t* password, int bindType);
  std::wstring R_GloRegistUsrSerialization(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                                           wchar_t* city, const MachineInfo& info, char* initDate);
  std::wstring R_GlucoseAutoLogOnSerialization(const char* accessToken, const MachineInfo& info, const char* pageView);
};
