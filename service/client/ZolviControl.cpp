#include "ZolviControl.h"

#include "HttpClient.h"
#include "ZolviState.h"

namespace {

// One object per state class, made on first selection; function-local statics make the
// first selection safe when two threads race for it. Never destroyed.
template <class State>
IZolviState* Instance() {
  static State* const state = new State();
  return state;
}

}  // namespace

IZolviState* ZolviStateObject(CTRL_STATE state) {
  switch (state) {
    case CTRL_IDLE: return Instance<CZolviIdleState>();
    case CTRL_DEVICE_DISTINGUISH: return Instance<CDeviceDistinguishState>();
    case CTRL_BIND_QUERY: return Instance<CBindQueryState>();
    case CTRL_DATA_UPLOADING: return Instance<CDataUploadingState>();
    case CTRL_UPLOADED: return Instance<CUploadedState>();
    case CTRL_READY: return Instance<CReadyState>();
    case CTRL_REGISTERING: return Instance<CRegisteringState>();
    case CTRL_NO_USER: return Instance<CNoUserState>();
  }
  return nullptr;
}

// The HTTP client is shared by copies and lives until the process ends.
CZolviControl::CZolviControl()
    : m_pState(ZolviStateObject(CTRL_IDLE)), m_eState(CTRL_IDLE), m_pHttpClient(NewProcessHttpClient()) {}

CZolviControl::CZolviControl(const CZolviControl& other)
    : m_pState(other.m_pState.load()), m_eState(other.m_eState.load()), m_pHttpClient(other.m_pHttpClient) {}

CZolviControl& CZolviControl::operator=(const CZolviControl& other) {
  m_pState = other.m_pState.load();
  m_eState = other.m_eState.load();
  m_pHttpClient = other.m_pHttpClient;
  return *this;
}

CZolviControl::~CZolviControl() = default;

void CZolviControl::ChangeState(CTRL_STATE state) {
  // A value outside the table keeps the idle behaviour: no operation works in it. The
  // object goes first: a reader that sees the new number finds its object.
  IZolviState* object = ZolviStateObject(state);
  m_pState = object ? object : ZolviStateObject(CTRL_IDLE);
  m_eState = state;
}

CTRL_STATE CZolviControl::GetCurrentState() const { return m_eState; }

bool CZolviControl::SerchDeviceSomething(MachineInfo& info, GIXTYPE& type) {
  return m_pState.load()->SerchDeviceSomething(info, type);
}

bool CZolviControl::BindQuery(wchar_t* text, MachineInfo info, GixBindQueryInfo& result, char* message, int& code) {
  return m_pState.load()->BindQuery(text, info, result, message, code, this);
}

bool CZolviControl::DataUpload(const char* accessToken, const MachineInfo& info, const CommHosuInitInfo& initInfo,
                               const int& dayPackage, const int& hourPackage, int& dayCount, int& hourCount,
                               CommhosuInfo* days, CommhosuInfo* hours, PresEveryData* prescriptions, char* pageUrl,
                               char* hmsUrl, char* message, int& code) {
  return m_pState.load()->DataUpload(accessToken, info, initInfo, dayPackage, hourPackage, dayCount, hourCount, days, hours,
                              prescriptions, pageUrl, hmsUrl, message, code, this);
}

bool CZolviControl::RegistUsr(wchar_t* userName, wchar_t* mobile, wchar_t* authCode, wchar_t* province,
                              wchar_t* city, MachineInfo info, CommHosuInitInfo initInfo, char* initDate,
                              char* message, int& code) {
  return m_pState.load()->RegistUsr(userName, mobile, authCode, province, city, info, initInfo, initDate, message, code,
                             this);
}

bool CZolviControl::BindUsr(wchar_t* userName, wchar_t* password, MachineInfo info, CommHosuInitInfo initInfo,
                            char* initDate, char* bindFlag, int bindType, char* message, int& code) {
  return m_pState.load()->BindUsr(userName, password, info, initInfo, initDate, bindFlag, bindType, message, code, this);
}
