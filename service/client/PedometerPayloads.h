/*
 * Declares the request and answer functions in pairs, one pair for each operation. The first of a
 * pair returns the complete XML document as wide text; the second takes the widened answer and
 * fills the caller's variables. None of them touches the network, so they can be run without a
 * proxy.
 */
#pragma once
// Payload builders and answer readers of the pedometer's single-text SOAP operations.
#include <string>

#include "GixRecords.h"
#include "ServiceRecords.h"

std::wstring RegistUsrSerialization(const wchar_t* userName, const wchar_t* mobile, const wchar_t* authCode,
                                    const wchar_t* province, const wchar_t* city, const MachineInfo& info,
                                    const CommHosuInitInfo& initInfo, const char* initDate);
// Like the other readers below, this takes no buffer size: the message needs kMessageCapacity
// bytes.
bool RegistUsrDeSerialization(std::wstring answer, char* message, int& code);
std::wstring BindUsrSerialization(const wchar_t* userName, const wchar_t* password, const MachineInfo& info,
                                  const CommHosuInitInfo& initInfo, const char* initDate, const char* bindFlag,
                                  int bindType);
bool BindUsrDeSerialization(std::wstring answer, char* message, int& code);

std::wstring AutoLogOnSerialization(const char* accessToken, const MachineInfo& info, const char* pageView);
// The login address needs a buffer of kPageAddressCapacity bytes.
bool AutoLogOnDeSerialization(std::wstring answer, char* loginUrl, char* message, int& code);
std::wstring TimeZoneSerialization(const MachineInfo& info, int zone, const char* text);
// Besides reading the fields, this stamps the record with the time of receipt, so call it as soon
// as the answer arrives.
bool TimeZoneDeSerialization(std::wstring answer, CTimeZoneData& data, char* message, int& code);
std::wstring BasicInfoSyncSerialization(const char* accessToken, const MachineInfo& info,
                                        const CommHosuInitInfo& initInfo);
bool BasicInfoSyncDeSerialization(std::wstring answer, char* message, int& code);
std::wstring SyncRecipeSerialization(const char* accessToken, const MachineInfo& info,
                                     const CommHosuInitInfo& initInfo, const PrescriptionInfo& prescription);
bool SyncRecipeDeSerialization(std::wstring answer, char* message, int& code);
std::wstring LogUploadSerialization(const MachineInfo& info, const char* logText);
bool LogUploadDeSerialization(std::wstring answer, char* message, int& code);
