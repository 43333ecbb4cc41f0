/*
 * Declares the state numbers of the pedometer upload and the control object that client code
 * calls. A state-bound operation loads the object in m_pState and forwards its arguments to it;
 * all but the device search also pass the control itself, so the state object can reach its
 * members. ChangeState is what swaps that object and the number reported beside it. State objects
 * and the HTTP client are shared between controls, while each control has its own current state.
 */
#pragma once
#include <atomic>
#include <string>
#include <vector>

#include "GixRecords.h"
#include "GixType.h"
#include "ServiceRecords.h"
#include "TrelmExport.h"

// States of the pedometer upload road. The client passes and reads them as numbers.
enum CTRL_STATE : int {
  CTRL_IDLE = 0,
  CTRL_DEVICE_DISTINGUISH = 1,
  CTRL_BIND_QUERY = 2,
  CTRL_DATA_UPLOADING = 3,
  CTRL_UPLOADED = 4,
  CTRL_READY = 5,
  CTRL_REGISTERING = 6,
  // A state added here also needs a case in ZolviStateObject; without one that function returns
  // null and ChangeState uses the idle object. Existing values must keep their numbers, since the
  // client works with them as plain integers.
  CTRL_NO_USER = 7,
};

// Forward declarations are enough because the class holds only pointers to these two types.
class IZolviState;
class CHttpClient;

// The pedometer side of the service client. Operations bound to a state go through the
// current process-wide state object; the others work in every state. Server texts are
// copied into caller buffers of the capacities in ServiceRecords.h.
class TRELM_EXPORT CZolviControl {
 public:
  CZolviControl();
  // Written by hand because std::atomic members cannot be copied. The copy starts in the same
  // state and shares the HTTP client, but a later ChangeState on one control leaves the other
  // where it was. State object and number are loaded separately, so they are sure to match only
  // while no other thread changes the source's state.
  CZolviControl(const CZolviControl& other);
  CZolviControl& operator=(const CZolviControl& other);
  // Frees neither the state object nor the HTTP client, as other controls may still be using both.
  virtual ~CZolviControl();

  // A number outside the enum is stored as given while the idle object does the work: after a
  // change to 9, GetCurrentState returns 9 and operations behave as in CTRL_IDLE.
  void ChangeState(CTRL_STATE state);
  CTRL_STATE GetCurrentState() const;

  // State-bound operations.
  bool SerchDeviceSomething(MachineInfo& info, GIXTYPE& type);
  // The state object is picked once, on entry; a ChangeState made during the call affects only
  // later operations.
  bool BindQuery(wchar_t* text, MachineInfo info, GixBindQueryInfo& result, char* message, int& code);
  bool DataUpload(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                  const int& dayPackage, const int& hourPackage, int& dayCount, int& hourCount, CommhosuInfo* days,
                  CommhosuInfo* hours, PresEveryData* prescriptions, char* pageUrl, char* hmsUrl, char* message,
                  int& code);
  bool RegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province, wchar_t* city,
                 MachineInfo info, CommHosuInitInfo initInfo, char* initDate, char* message, int& code);
  bool BindUsr(wchar_t* userName, wchar_t* password, MachineInfo info, CommHosuInitInfo initInfo, char* initDate,
               char* bindFlag, int bindType, char* message, int& code);

  // Login, time zone, settings, prescription report and log (SOAP).
  bool AutoLogOn(const char* accessToken, const MachineInfo& info, const char* pageView, char* loginUrl,
                 char* message, int& code);
  bool GetTimeZone(const MachineInfo& info, const int& zone, const char* text, CTimeZoneData& data, char* message,
                   int& code);
  bool BasicInfoSync(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo, char* message, int& code);
  bool SyncRecipe(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                  PrescriptionInfo prescription, char* message, int& code);
  bool LogUpload(const MachineInfo& info, char* logText, char* message, int& code);

  // Walking periods (JSON).
  bool GetDay3Night4Indb(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo,
                         GixBindQueryInfo& bindInfo, DAY3NIGHT4& periods, char* message, int& code);
  bool GixDay3Night4Serialization(const char* accessToken, MachineInfo info, CommHosuInitInfo initInfo,
                                  DAY3NIGHT4 periods, std::string& body, int& unused);
  bool GixDay3Night4DeSerialization(std::string answer, GixBindQueryInfo& bindInfo, DAY3NIGHT4& periods,
                                    char* message, int& code);
  bool ChangeSoftVersionFormat(const char* version, char* out);

  // Prescriptions (JSON).
  bool GetRecipesIndb(const char* accessToken, int* recipeStatus, const MachineInfo& info,
                      PrescriptionInfo* current, PrescriptionInfo* next, char* message, int* code);
  bool GixRecipesSerialization(const char* accessToken, const MachineInfo& info, std::string& body, int& unused);
  bool GixRecipesDeSerialization(int& recipeStatus, PrescriptionInfo* current, PrescriptionInfo* next,
                                 std::string answer, char* message, int& code);
  bool EightTask2Pre(PreTaskInfo* tasks, PrescriptionInfo& prescription, int count);

  // Record conversions before an upload.
  int Convert2PreDay(const char* date, char* out);
  void RemoveDayDataByLastUptime(CommhosuInfo* days, int& count, const char* lastUploadDate, int guard);
  void SortArrayByType(CommhosuInfo* records, int count, int type);
  void FreshLastID(MachineInfo info, int lastDayId, int lastHourId, int& newDayId, int& newHourId);
  void GixBaseDayAndHourDataToCommon(GixBaseDataBlue* dayBlocks, int dayCount, GixBaseDataBlue* hourBlocks,
                                     int hourCount, CommhosuInfo* days, CommhosuInfo* hours,
                                     PresEveryData* prescriptions, int stride, int& prescriptionCount,
                                     int statusByte);

  // Device search.
  int SerchDeviceswithoutHWND(char* portName, int size);
  std::vector<std::string> splitEx(const std::string& text, std::string delimiter);

  // The client reads these directly, from the UI thread and the workers alike.
  std::atomic<IZolviState*> m_pState;
  std::atomic<CTRL_STATE> m_eState;
  // Not owned by this object: copying and assignment hand on the same pointer.
  CHttpClient* m_pHttpClient;
};
